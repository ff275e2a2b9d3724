#include "QuillbeamWispApp/Platform/DesktopPortal.hpp"

#include <QDBusMessage>

namespace quillbeam {
namespace {

const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString settingsInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString changedSignal = QStringLiteral("SettingChanged");

// Read wraps the value in one variant more than its signature says (ReadOne, of newer portals, does
// not); take off as many as there are.
QVariant unwrapped(QVariant value) {
    while (value.metaType() == QMetaType::fromType<QDBusVariant>()) {
        value = value.value<QDBusVariant>().variant();
    }
    return value;
}

ColorScheme schemeOf(const std::optional<QVariant>& value) {
    const bool isNumber = value && (value->typeId() == QMetaType::UInt || value->typeId() == QMetaType::Int);
    return isNumber && value->toInt() == 1 ? ColorScheme::dark : ColorScheme::light;
}

bool reduceMotionOf(const std::optional<QVariant>& value) {
    return value && value->typeId() == QMetaType::Bool && !value->toBool();
}

}  // namespace

PortalSetting::PortalSetting(QDBusConnection bus, QString settingsNamespace, QString key,
                             std::chrono::milliseconds timeout)
    : bus_(std::move(bus)), namespace_(std::move(settingsNamespace)), key_(std::move(key)) {
    if (!bus_.isConnected()) {
        return;
    }
    // The slot's signature names QDBusVariant, which D-Bus can only match once the type is known.
    qRegisterMetaType<QDBusVariant>();
    // Listening first, so a change that comes while the read is on its way is not lost.
    if (!bus_.connect(portalService, portalPath, settingsInterface, changedSignal, this,
                      SLOT(settingChanged(QString, QString, QDBusVariant)))) {
        qWarning("desktop portal: cannot follow changes of %s %s", qUtf8Printable(namespace_), qUtf8Printable(key_));
    }
    QDBusMessage read = QDBusMessage::createMethodCall(portalService, portalPath, settingsInterface,
                                                       QStringLiteral("Read"));
    read << namespace_ << key_;
    const QDBusMessage reply = bus_.call(read, QDBus::Block, static_cast<int>(timeout.count()));
    if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()) {
        value_ = unwrapped(reply.arguments().constFirst());
    }
}

PortalSetting::~PortalSetting() {
    if (bus_.isConnected()) {
        bus_.disconnect(portalService, portalPath, settingsInterface, changedSignal, this,
                        SLOT(settingChanged(QString, QString, QDBusVariant)));
    }
}

void PortalSetting::settingChanged(const QString& settingsNamespace, const QString& key, const QDBusVariant& value) {
    if (settingsNamespace != namespace_ || key != key_) {
        return;
    }
    value_ = unwrapped(value.variant());
    if (onChanged_) {
        onChanged_();
    }
}

template <class Value>
PortalDesktopSetting<Value>::PortalDesktopSetting(QDBusConnection bus, const QString& settingsNamespace,
                                                  const QString& key, Derive derive, std::chrono::milliseconds timeout)
    : setting_(std::move(bus), settingsNamespace, key, timeout), derive_(derive), value_(derive(setting_.value())) {
    setting_.setOnChanged([this] {
        const Value next = derive_(setting_.value());
        if (next != value_) {
            value_ = next;
            this->notifyChanged();
        }
    });
}

template class PortalDesktopSetting<ColorScheme>;
template class PortalDesktopSetting<bool>;

PortalColorScheme::PortalColorScheme(QDBusConnection bus, std::chrono::milliseconds timeout)
    : PortalDesktopSetting(std::move(bus), QStringLiteral("org.freedesktop.appearance"), QStringLiteral("color-scheme"),
                           &schemeOf, timeout) {}

PortalReduceMotion::PortalReduceMotion(QDBusConnection bus, std::chrono::milliseconds timeout)
    : PortalDesktopSetting(std::move(bus), QStringLiteral("org.gnome.desktop.interface"),
                           QStringLiteral("enable-animations"), &reduceMotionOf, timeout) {}

}  // namespace quillbeam
