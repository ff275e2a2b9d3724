#include "QuillbeamWispApp/Shell/AppSettings.hpp"

#include "QuillbeamWispApp/Platform/QSettingsUserDefaults.hpp"
#include "QuillbeamWispApp/Platform/QtPreferredLanguages.hpp"
#include "QuillbeamWispViewModels/SettingsStore.hpp"

#include <memory>
#include <mutex>

namespace quillbeam {

UserDefaults& appUserDefaults() {
    static QSettingsUserDefaults defaults;
    return defaults;
}

PreferredLanguages& appPreferredLanguages() {
    static QtPreferredLanguages languages;
    return languages;
}

SettingsStore& appSettings() {
    static std::once_flag created;
    std::call_once(created, [] {
        SettingsStore::installShared(std::make_unique<SettingsStore>(appUserDefaults(), appPreferredLanguages()));
    });
    return SettingsStore::shared();
}

}  // namespace quillbeam
