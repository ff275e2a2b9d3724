// The demonstration world's own pieces: the pad's modes as the registry has them, the names of the
// events that reached the applications, and where the onboarding's settings links go.

#include "QuillbeamPlatform/Desktop.hpp"
#include "QuillbeamPlatform/ManualBackgroundWork.hpp"
#include "QuillbeamPlatform/ManualEventLoop.hpp"
#include "QuillbeamWispApp/Demo/DemoWindow.hpp"
#include "QuillbeamWispApp/Demo/DemoWorld.hpp"
#include "QuillbeamWispApp/Screens/Onboarding/OnboardingScreen.hpp"
#include "QuillbeamWispCore/KnownDevices.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace quillbeam {
namespace {

struct ExpectedMode {
    std::string id;
    std::int64_t usbProduct;
    std::int64_t bluetoothVendor;
    std::int64_t bluetoothProduct;
    std::vector<HidUsagePair> usbKey1;
    std::vector<HidUsagePair> bluetoothKey1;
};

TEST(DemoPadModes, EveryRegistryModeWithItsIdentitiesAndCodes) {
    const std::vector<ExpectedMode> expected{
        // The cable's control+c, modifier first; paired, the registry's space bar.
        {"P", 16725, 1256, 28705, {SimUsage::leftControl, SimUsage::letter('c')}, {SimUsage::key(0x2C)}},
        // No codes in the registry: the demonstration's media keys; the cable stays the same.
        {"M", 16725, 1452, 544, {SimUsage::playPause}, {SimUsage::playPause}},
        // No transport at all: an identity of its own, known to the registry by name.
        {"R", 16725, 1256, 28706, {SimUsage::key(0x1E)}, {SimUsage::key(0x1E)}},
    };
    const std::vector<SimPadMode> modes = demoPadModes();
    ASSERT_EQ(modes.size(), expected.size());
    for (std::size_t i = 0; i < modes.size(); ++i) {
        const SimPadMode& mode = modes[i];
        const ExpectedMode& want = expected[i];
        EXPECT_EQ(mode.id, want.id);
        ASSERT_TRUE(mode.usb && mode.bluetooth) << mode.id;
        EXPECT_EQ(mode.usb->device.vendorId, 19530);
        EXPECT_EQ(mode.usb->device.productId, want.usbProduct);
        EXPECT_EQ(mode.usb->device.product, "Tryad");
        EXPECT_EQ(mode.usb->device.transport, SimTransport::usb);
        EXPECT_EQ(mode.bluetooth->device.vendorId, want.bluetoothVendor) << mode.id;
        EXPECT_EQ(mode.bluetooth->device.productId, want.bluetoothProduct) << mode.id;
        EXPECT_EQ(mode.bluetooth->device.product, "Tryad-" + mode.id);
        EXPECT_EQ(mode.bluetooth->device.transport, SimTransport::bluetooth);
        EXPECT_EQ(mode.usb->keys.at(1).usages, want.usbKey1) << mode.id;
        EXPECT_EQ(mode.bluetooth->keys.at(1).usages, want.bluetoothKey1) << mode.id;
        EXPECT_EQ(mode.usb->keys.size(), 3u);
        EXPECT_EQ(mode.bluetooth->keys.size(), 3u);
        // The registry places each Bluetooth identity in its mode.
        const auto resolved = KnownDevices::resolve(static_cast<int>(want.bluetoothVendor),
                                                    static_cast<int>(want.bluetoothProduct), "Tryad-" + mode.id);
        ASSERT_TRUE(resolved) << mode.id;
        EXPECT_EQ(resolved->modeId, mode.id);
    }
    EXPECT_TRUE(modes[0].usb->keys.at(1).chord);
}

class DemoWorldTest : public ::testing::Test {
protected:
    ManualEventLoop loop;
    ManualBackgroundWork background;
    DemoWorld demo{loop, background};
};

TEST_F(DemoWorldTest, ItStartsWithThePadOnBothLinksInModePAndBothPermissionsMissing) {
    SimTryad& pad = demo.pad();
    EXPECT_EQ(pad.mode().id, "P");
    EXPECT_TRUE(pad.device(SimTransport::usb));
    EXPECT_TRUE(pad.device(SimTransport::bluetooth));
    EXPECT_FALSE(demo.isGranted(DemoPermission::accessibility));
    EXPECT_FALSE(demo.isGranted(DemoPermission::inputMonitoring));
    EXPECT_FALSE(demo.world().isAccessibilityTrusted(AccessibilityPrompt::noPrompt));
    EXPECT_EQ(demo.world().checkListenEventAccess(), ListenEventAccess::denied);
    // The firmware's port is registered under the pad's USB vendor.
    ASSERT_EQ(demo.world().matchingServices("IOSerialBSDClient").size(), 1u);
    EXPECT_TRUE(demo.world().isPlugged(demo.builtInKeyboard()));
}

TEST_F(DemoWorldTest, DeliveredEventsAreNamedWithTheirDirectionAndSender) {
    int changes = 0;
    const Subscription watching = demo.subscribe([&changes] { ++changes; });
    SimWorld& world = demo.world();
    world.pressAndRelease(demo.builtInKeyboard(), SimUsage::rightCommand);
    world.pressAndRelease(demo.builtInKeyboard(), SimUsage::letter('q'));
    world.pressAndRelease(*demo.pad().device(SimTransport::bluetooth), SimUsage::volumeUp);
    world.pressAndRelease(*demo.pad().device(SimTransport::bluetooth), SimUsage::button(2));
    const std::vector<DeliveredKey> expected{
        {"right_command", true, "Built-in Keyboard"},  {"right_command", false, "Built-in Keyboard"},
        {"q", true, "Built-in Keyboard"},               {"q", false, "Built-in Keyboard"},
        {"volume_increment", true, "Tryad-P"},          {"volume_increment", false, "Tryad-P"},
        {"button2", true, "Tryad-P"},                   {"button2", false, "Tryad-P"},
    };
    EXPECT_EQ(demo.delivered(), expected);
    EXPECT_EQ(changes, 8);

    // Posted events carry no sender.
    if (auto posted = world.createKeyboardEvent(8, true)) world.postAtHidLevel(*posted);
    EXPECT_EQ(demo.delivered().back(), (DeliveredKey{"c", true, ""}));

    for (std::size_t i = 0; i < DemoWorld::deliveredLimit; ++i) world.pressAndRelease(demo.builtInKeyboard(), SimUsage::escape);
    EXPECT_EQ(demo.delivered().size(), DemoWorld::deliveredLimit);
    demo.clearDelivered();
    EXPECT_TRUE(demo.delivered().empty());
}

TEST_F(DemoWorldTest, TheSettingsLinksRevealTheirSwitchesAndEverythingElseGoesToTheDesktop) {
    RecordingUrlOpener desktop;
    DemoUrlOpener urls(desktop, demo);
    std::vector<DemoPermission> revealed;
    demo.setOnReveal([&revealed](DemoPermission permission) { revealed.push_back(permission); });

    EXPECT_TRUE(urls.open(OnboardingScreen::accessibilitySettingsUrl));
    EXPECT_TRUE(urls.open(OnboardingScreen::inputMonitoringSettingsUrl));
    EXPECT_EQ(revealed, (std::vector<DemoPermission>{DemoPermission::accessibility, DemoPermission::inputMonitoring}));
    // Another pane of that scheme has nothing to show here.
    EXPECT_FALSE(urls.open("x-apple.systempreferences:com.apple.preference.keyboard"));
    EXPECT_TRUE(urls.open("https://example.org/help"));
    EXPECT_EQ(desktop.opened(), (std::vector<std::string>{"https://example.org/help"}));
}

TEST(DemoWindowPlacement, BesideTheMainWindowWhereThereIsRoomElseInOppositeCorners) {
    const QSize demo(760, 600);
    struct Case {
        const char* name;
        QRect screen;
        QRect main;
        QPoint expected;
        std::optional<QPoint> mainMovesTo;
    };
    for (const Case& c : {
             // To the right, at the main window's top, 16 apart.
             Case{"right", QRect(0, 0, 1920, 1080), QRect(40, 30, 1000, 680), QPoint(1056, 30), std::nullopt},
             // No room on the right: on the left.
             Case{"left", QRect(0, 0, 1920, 1080), QRect(880, 30, 1000, 680), QPoint(104, 30), std::nullopt},
             // Neither side: below.
             Case{"below", QRect(0, 0, 1280, 1440), QRect(0, 0, 1000, 680), QPoint(0, 696), std::nullopt},
             // Nowhere beside it (xvfb-run's screen): the main window to the top right, this one to
             // the bottom left; they share only the main window's leading bottom corner.
             Case{"corners", QRect(0, 0, 1280, 1024), QRect(0, 0, 1000, 680), QPoint(0, 424), QPoint(280, 0)},
             Case{"cornersAlready", QRect(0, 0, 1280, 1024), QRect(280, 0, 1000, 680), QPoint(0, 424), std::nullopt},
             Case{"offsetScreen", QRect(1280, 40, 1280, 984), QRect(1400, 100, 1000, 680), QPoint(1280, 424),
                  QPoint(1560, 40)},
         }) {
        const DemoWindow::Placement placed = DemoWindow::placement(c.screen, c.main, demo);
        EXPECT_EQ(placed.window, c.expected) << c.name;
        EXPECT_EQ(placed.main, c.mainMovesTo) << c.name;
        EXPECT_TRUE(c.screen.contains(QRect(placed.window, demo))) << c.name;
        const QRect main(placed.main.value_or(c.main.topLeft()), c.main.size());
        EXPECT_TRUE(c.screen.contains(main)) << c.name;
        // The main window's trailing column stays clear.
        EXPECT_FALSE(QRect(placed.window, demo).intersects(QRect(main.right() - 500, main.top(), 500, main.height())))
            << c.name;
    }
}

TEST(DemoMacros, AMacroIsWrittenAsTheKeysItHoldsTogetherAndTapsApart) {
    using Step = EmulatedTryad::MacroStep;
    const auto down = [](const char* key) { return Step{Step::Kind::down, key, 0, 0}; };
    const auto up = [](const char* key) { return Step{Step::Kind::up, key, 0, 0}; };
    const Step wait{Step::Kind::wait, "", 0, 30};
    EXPECT_EQ(describeMacro({down("Meta"), wait, down("C"), wait, up("C"), wait, up("Meta")}), "Meta+C");
    EXPECT_EQ(describeMacro({down("A"), wait, up("A"), wait, down("B"), wait, up("B")}), "A, B");
    EXPECT_EQ(describeMacro({down("MetaRight"), wait, up("MetaRight")}), "MetaRight");
    EXPECT_EQ(describeMacro({}), "nothing");
}

}  // namespace
}  // namespace quillbeam
