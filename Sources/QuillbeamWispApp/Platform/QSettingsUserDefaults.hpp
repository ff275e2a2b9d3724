#pragma once

#include "QuillbeamPlatform/UserDefaults.hpp"

#include <QString>

#include <filesystem>
#include <memory>
#include <optional>

class QSettings;

namespace quillbeam {

// The user's defaults in an INI file, through QSettings. An INI file keeps no types (a Boolean
// would read back as the text "true" after a restart), so each value sits in the group of its type,
// "text" or "boolean", and a key holds one value at a time: writing it as one type removes it from
// the other. Every write reaches the file at once, replacing it in one step. Keys are plain names
// (no "/"). Main thread.
//
// A file that cannot be read, or that holds anything QSettings cannot parse, is set aside under a
// new name and a new one started, so nothing in it is lost; when even that fails, values live in
// memory only and the file stays untouched. A write that fails is logged; the next one that works
// is not.
class QSettingsUserDefaults final : public UserDefaults {
public:
    // The standard place: "Quillbeam/Quillbeam.ini" in the user's configuration directory.
    QSettingsUserDefaults();
    explicit QSettingsUserDefaults(const QString& filePath);
    ~QSettingsUserDefaults() override;

    QSettingsUserDefaults(const QSettingsUserDefaults&) = delete;
    QSettingsUserDefaults& operator=(const QSettingsUserDefaults&) = delete;

    [[nodiscard]] std::optional<std::string> text(std::string_view key) const override;
    [[nodiscard]] std::optional<bool> boolean(std::string_view key) const override;
    void setText(std::string_view key, std::string value) override;
    void setBoolean(std::string_view key, bool value) override;

    [[nodiscard]] static QString standardFilePath();
    [[nodiscard]] const QString& filePath() const { return filePath_; }
    // Where an unreadable file found at start was moved.
    [[nodiscard]] const std::optional<std::filesystem::path>& setAsidePath() const { return setAsidePath_; }
    // True when the file could be neither read nor set aside, so nothing is written to it.
    [[nodiscard]] bool inMemoryOnly() const { return !settings_; }

private:
    void write(std::string_view key, const char* group, const char* otherGroup, const QVariant& value);

    QString filePath_;
    std::unique_ptr<QSettings> settings_;
    std::optional<std::filesystem::path> setAsidePath_;
    bool failed_ = false;  // the last write did not reach the file
    InMemoryUserDefaults memory_;
};

}  // namespace quillbeam
