#include "QuillbeamWispAppTests/Platform/PrivateSessionBus.hpp"
#include "QuillbeamWispApp/Platform/DesktopPortal.hpp"

#include <QDBusContext>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <QMap>
#include <QMutex>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>

namespace quillbeam {
namespace {

const QString service = QStringLiteral("org.freedesktop.portal.Desktop");
const QString path = QStringLiteral("/org/freedesktop/portal/desktop");
const QString interface = QStringLiteral("org.freedesktop.portal.Settings");
const QString appearance = QStringLiteral("org.freedesktop.appearance");
const QString colorScheme = QStringLiteral("color-scheme");
const QString gnomeInterface = QStringLiteral("org.gnome.desktop.interface");
const QString enableAnimations = QStringLiteral("enable-animations");

// The portal's Settings interface, answering from its own thread as a separate process would.
class FakePortal final : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")

public:
    // `wrapTwice` is how Read answers on real portals; ReadOne, of newer ones, wraps once.
    void set(const QString& settingsNamespace, const QString& key, const QVariant& value, bool wrapTwice = true) {
        const QMutexLocker lock(&mutex_);
        values_.insert(settingsNamespace + u'\n' + key, {value, wrapTwice});
    }
    void setSilent(bool silent) {
        const QMutexLocker lock(&mutex_);
        silent_ = silent;
    }

public slots:
    QDBusVariant Read(const QString& settingsNamespace, const QString& key) {
        const QMutexLocker lock(&mutex_);
        if (silent_) {
            setDelayedReply(true);  // and never answer
            return {};
        }
        const auto found = values_.constFind(settingsNamespace + u'\n' + key);
        if (found == values_.cend()) {
            sendErrorReply(QStringLiteral("org.freedesktop.portal.Error.NotFound"), QStringLiteral("no such setting"));
            return {};
        }
        return found->second ? QDBusVariant(QVariant::fromValue(QDBusVariant(found->first)))
                             : QDBusVariant(found->first);
    }

private:
    QMutex mutex_;
    QMap<QString, std::pair<QVariant, bool>> values_;
    bool silent_ = false;
};

class DesktopPortalTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!bus_.running()) {
            GTEST_SKIP() << "no dbus-daemon to run a private session bus";
        }
        client_ = bus_.connect();
        ASSERT_TRUE(client_.isConnected());
    }

    ~DesktopPortalTest() override {
        if (thread_.isRunning()) {
            portalSide_.unregisterObject(path);
            portalSide_.unregisterService(service);
            thread_.quit();
            thread_.wait();
        }
    }

    void startPortal() {
        portal_->moveToThread(&thread_);
        thread_.start();
        portalSide_ = bus_.connect();
        ASSERT_TRUE(portalSide_.registerObject(path, portal_.get(), QDBusConnection::ExportAllSlots));
        ASSERT_TRUE(portalSide_.registerService(service));
    }

    void announce(const QString& settingsNamespace, const QString& key, const QVariant& value) {
        QDBusMessage signal = QDBusMessage::createSignal(path, interface, QStringLiteral("SettingChanged"));
        signal << settingsNamespace << key << QVariant::fromValue(QDBusVariant(value));
        ASSERT_TRUE(portalSide_.send(signal));
    }

    PrivateSessionBus bus_;
    QDBusConnection client_{QString()};
    QDBusConnection portalSide_{QString()};
    std::unique_ptr<FakePortal> portal_ = std::make_unique<FakePortal>();
    QThread thread_;
};

TEST_F(DesktopPortalTest, TheColorSchemeIsDarkOnlyWhenThePortalPrefersDark) {
    struct Case {
        QVariant value;
        bool wrapTwice;
        ColorScheme expected;
    };
    const Case cases[] = {
        {QVariant::fromValue(1u), true, ColorScheme::dark},    {QVariant::fromValue(1u), false, ColorScheme::dark},
        {QVariant::fromValue(0u), true, ColorScheme::light},   {QVariant::fromValue(2u), true, ColorScheme::light},
        {QVariant::fromValue(7u), true, ColorScheme::light},   {QVariant(QStringLiteral("1")), true, ColorScheme::light},
        {QVariant(QStringLiteral("dark")), true, ColorScheme::light},
    };
    startPortal();
    for (const Case& c : cases) {
        portal_->set(appearance, colorScheme, c.value, c.wrapTwice);
        EXPECT_EQ(PortalColorScheme(client_).value(), c.expected) << c.value.toString().toStdString() << c.wrapTwice;
    }
}

TEST_F(DesktopPortalTest, ReduceMotionIsOnOnlyWhenTheDesktopDisablesAnimations) {
    startPortal();
    EXPECT_FALSE(PortalReduceMotion(client_).value());  // the setting is not there
    portal_->set(gnomeInterface, enableAnimations, false);
    EXPECT_TRUE(PortalReduceMotion(client_).value());
    portal_->set(gnomeInterface, enableAnimations, true, false);
    EXPECT_FALSE(PortalReduceMotion(client_).value());
    portal_->set(gnomeInterface, enableAnimations, QVariant::fromValue(0u));
    EXPECT_FALSE(PortalReduceMotion(client_).value());
}

TEST_F(DesktopPortalTest, WithoutAPortalOrABusTheDefaultsHold) {
    // A bus on which nobody offers the portal answers at once.
    EXPECT_EQ(PortalColorScheme(client_).value(), ColorScheme::light);
    EXPECT_FALSE(PortalReduceMotion(client_).value());

    const QDBusConnection nowhere =
        QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/bus"), QStringLiteral("quillbeam-nowhere"));
    ASSERT_FALSE(nowhere.isConnected());
    EXPECT_EQ(PortalColorScheme(nowhere).value(), ColorScheme::light);
    EXPECT_FALSE(PortalReduceMotion(nowhere).value());
    QDBusConnection::disconnectFromBus(QStringLiteral("quillbeam-nowhere"));
}

TEST_F(DesktopPortalTest, APortalThatDoesNotAnswerCostsOnlyTheTimeout) {
    portal_->set(appearance, colorScheme, QVariant::fromValue(1u));
    portal_->setSilent(true);
    startPortal();
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(PortalColorScheme(client_, std::chrono::milliseconds(30)).value(), ColorScheme::light);
    EXPECT_LT(clock.elapsed(), 2000);
}

TEST_F(DesktopPortalTest, AChangeOfTheSettingIsFollowedAndReportedOnce) {
    portal_->set(appearance, colorScheme, QVariant::fromValue(0u));
    portal_->set(gnomeInterface, enableAnimations, true);
    startPortal();
    PortalColorScheme scheme(client_);
    PortalReduceMotion motion(client_);
    int schemeChanges = 0;
    int motionChanges = 0;
    const Subscription schemeListening = scheme.subscribe([&] { ++schemeChanges; });
    const Subscription motionListening = motion.subscribe([&] { ++motionChanges; });
    ASSERT_EQ(scheme.value(), ColorScheme::light);

    // Signals arrive in the order sent: once the last has come, the others have been handled.
    announce(QStringLiteral("org.freedesktop.other"), colorScheme, QVariant::fromValue(1u));
    announce(appearance, QStringLiteral("accent-color"), QVariant::fromValue(1u));
    announce(appearance, colorScheme, QVariant::fromValue(1u));
    ASSERT_TRUE(QTest::qWaitFor([&] { return schemeChanges > 0; }, 5000));
    EXPECT_EQ(scheme.value(), ColorScheme::dark);
    EXPECT_EQ(schemeChanges, 1);

    announce(appearance, colorScheme, QVariant::fromValue(1u));  // the same again: no news
    announce(appearance, colorScheme, QVariant::fromValue(2u));
    announce(gnomeInterface, enableAnimations, false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return motionChanges > 0; }, 5000));
    EXPECT_EQ(scheme.value(), ColorScheme::light);
    EXPECT_EQ(schemeChanges, 2);
    EXPECT_TRUE(motion.value());
    EXPECT_EQ(motionChanges, 1);
}

}  // namespace
}  // namespace quillbeam

#include "DesktopPortalTests.moc"
