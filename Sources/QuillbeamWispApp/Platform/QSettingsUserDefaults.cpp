#include "QuillbeamWispApp/Platform/QSettingsUserDefaults.hpp"

#include "QuillbeamWispCore/FileIO.hpp"

#include <QSettings>
#include <QStandardPaths>
#include <QtGlobal>

namespace quillbeam {
namespace {

constexpr const char* textGroup = "text";
constexpr const char* booleanGroup = "boolean";

QString entry(const char* group, std::string_view key) {
    return QString::fromLatin1(group) + u'/' + QString::fromUtf8(key.data(), static_cast<qsizetype>(key.size()));
}

std::unique_ptr<QSettings> openSettings(const QString& path) {
    return std::make_unique<QSettings>(path, QSettings::IniFormat);
}

}  // namespace

QSettingsUserDefaults::QSettingsUserDefaults() : QSettingsUserDefaults(standardFilePath()) {}

QSettingsUserDefaults::QSettingsUserDefaults(const QString& filePath)
    : filePath_(filePath), settings_(openSettings(filePath)) {
    // QSettings parses a section only when a key of it is first asked for, and reports what it
    // could not parse only then: every key is asked for before the status is believed.
    static_cast<void>(settings_->allKeys());
    if (settings_->status() == QSettings::NoError) {
        return;
    }
    // QSettings would write its own reading of a file it could not parse over it on the next sync.
    settings_.reset();
    try {
        setAsidePath_ = file_io::setAside(std::filesystem::path(filePath.toStdString()));
        qWarning("user defaults: could not read %s; set it aside as %s and started afresh",
                 qUtf8Printable(filePath), setAsidePath_->c_str());
        settings_ = openSettings(filePath);
    } catch (const FileError& error) {
        qWarning("user defaults: could not read %s nor set it aside (%s); settings are kept in memory only",
                 qUtf8Printable(filePath), error.what());
    }
}

QSettingsUserDefaults::~QSettingsUserDefaults() = default;

QString QSettingsUserDefaults::standardFilePath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/Quillbeam/Quillbeam.ini");
}

std::optional<std::string> QSettingsUserDefaults::text(std::string_view key) const {
    if (!settings_) {
        return memory_.text(key);
    }
    const QVariant value = settings_->value(entry(textGroup, key));
    // An unquoted list or a tagged value in a hand-edited file is not a text.
    if (value.metaType().id() != QMetaType::QString) {
        return std::nullopt;
    }
    return value.toString().toStdString();
}

std::optional<bool> QSettingsUserDefaults::boolean(std::string_view key) const {
    if (!settings_) {
        return memory_.boolean(key);
    }
    const QVariant value = settings_->value(entry(booleanGroup, key));
    if (value.metaType().id() == QMetaType::Bool) {
        return value.toBool();
    }
    // What a Boolean reads back as from the file.
    if (value.metaType().id() == QMetaType::QString) {
        const QString word = value.toString();
        if (word == QLatin1String("true")) {
            return true;
        }
        if (word == QLatin1String("false")) {
            return false;
        }
    }
    return std::nullopt;
}

void QSettingsUserDefaults::setText(std::string_view key, std::string value) {
    if (!settings_) {
        memory_.setText(key, std::move(value));
        return;
    }
    write(key, textGroup, booleanGroup, QVariant(QString::fromStdString(value)));
}

void QSettingsUserDefaults::setBoolean(std::string_view key, bool value) {
    if (!settings_) {
        memory_.setBoolean(key, value);
        return;
    }
    write(key, booleanGroup, textGroup, QVariant(value));
}

void QSettingsUserDefaults::write(std::string_view key, const char* group, const char* otherGroup,
                                  const QVariant& value) {
    if (failed_) {
        // A QSettings keeps its first error for good. A fresh one over the same file starts clean,
        // so this write reports only its own outcome; built before the old one goes, it shares the
        // old one's view of the file, with the values still waiting to be written.
        settings_ = openSettings(filePath_);
        failed_ = false;
    }
    settings_->remove(entry(otherGroup, key));
    settings_->setValue(entry(group, key), value);
    settings_->sync();
    if (settings_->status() == QSettings::NoError) {
        return;
    }
    qWarning("user defaults: could not write %s", qUtf8Printable(filePath_));
    failed_ = true;
}

}  // namespace quillbeam
