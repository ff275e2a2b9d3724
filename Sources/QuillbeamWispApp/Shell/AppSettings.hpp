#pragma once

// The process-wide settings: one store over the user's standard defaults, created on first use
// (which also sets the text table's language) and kept until the process ends. Main thread, once
// the QApplication exists.

namespace quillbeam {

class PreferredLanguages;
class SettingsStore;
class UserDefaults;

// The standard defaults (QSettings) and the desktop's preferred languages the store reads.
UserDefaults& appUserDefaults();
PreferredLanguages& appPreferredLanguages();

// Created once, however many callers come first; also installed as SettingsStore::shared().
SettingsStore& appSettings();

}  // namespace quillbeam
