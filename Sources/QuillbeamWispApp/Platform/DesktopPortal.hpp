#pragma once

// Desktop settings from the XDG desktop portal's Settings interface over D-Bus, for desktops where
// Qt has no hint of its own: read once at start with a short time-out, then followed through the
// portal's SettingChanged signal. Without a session bus or a portal that answers in time, each
// setting keeps its default.

#include "QuillbeamPlatform/Desktop.hpp"

#include <QDBusConnection>
#include <QDBusVariant>
#include <QObject>
#include <QString>
#include <QVariant>

#include <chrono>
#include <functional>
#include <optional>

namespace quillbeam {

// One (namespace, key) of the portal's settings.
class PortalSetting final : public QObject {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds defaultTimeout{250};

    // Reads the setting now, blocking for at most `timeout`.
    PortalSetting(QDBusConnection bus, QString settingsNamespace, QString key,
                  std::chrono::milliseconds timeout = defaultTimeout);
    ~PortalSetting() override;

    // The last value the portal gave, unwrapped from its D-Bus variants; absent while it gave none.
    [[nodiscard]] const std::optional<QVariant>& value() const { return value_; }
    // Called after SettingChanged brought a new value for this setting; one handler, its owner's.
    void setOnChanged(std::function<void()> handler) { onChanged_ = std::move(handler); }

private slots:
    void settingChanged(const QString& settingsNamespace, const QString& key, const QDBusVariant& value);

private:
    QDBusConnection bus_;
    QString namespace_;
    QString key_;
    std::optional<QVariant> value_;
    std::function<void()> onChanged_;
};

// A desktop setting derived from one portal setting, followed as it changes.
template <class Value>
class PortalDesktopSetting : public DesktopSetting<Value> {
public:
    using Derive = Value (*)(const std::optional<QVariant>&);

    PortalDesktopSetting(QDBusConnection bus, const QString& settingsNamespace, const QString& key, Derive derive,
                         std::chrono::milliseconds timeout);

    [[nodiscard]] Value value() const override { return value_; }

private:
    PortalSetting setting_;
    Derive derive_;
    Value value_;
};

// The appearance namespace's "color-scheme": 1 asks for dark; 0 (no preference), 2 (light) and
// anything else give light.
class PortalColorScheme final : public PortalDesktopSetting<ColorScheme> {
public:
    explicit PortalColorScheme(QDBusConnection bus = QDBusConnection::sessionBus(),
                               std::chrono::milliseconds timeout = PortalSetting::defaultTimeout);
};

// Reduce Motion is on when GNOME's "enable-animations" (in "org.gnome.desktop.interface", which the
// GNOME and GTK portals pass through) is false; off when it is true or the desktop does not say.
class PortalReduceMotion final : public PortalDesktopSetting<bool> {
public:
    explicit PortalReduceMotion(QDBusConnection bus = QDBusConnection::sessionBus(),
                                std::chrono::milliseconds timeout = PortalSetting::defaultTimeout);
};

}  // namespace quillbeam
