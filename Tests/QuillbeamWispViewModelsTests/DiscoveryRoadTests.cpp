// One discovery on the simulated desktop: the real keyboard listing, HID capture, tap engine and
// signature file, from the switch to the table the mapping editor's next rebuild installs.

#include "QuillbeamWispViewModels/DiscoveryViewModel.hpp"

#include "SimDesktop.hpp"

#include "QuillbeamWispEngine/IOKitDeviceEnumerator.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace quillbeam {
namespace {

using namespace std::chrono_literals;
using Step = DiscoveryViewModel::Step;

// The pad over Bluetooth under an identity the registry does not list, so only its name places it.
constexpr DeviceIdentity padIdentity{0x1234, 0x5678};
constexpr DeviceIdentity registryModeM{1452, 544};

class DiscoveryRoadTest : public testing::SimDesktopTest {
protected:
    DiscoveryRoadTest() {
        loop.advance(1s);  // the watcher's first callback
    }

    // Right Command pressed and released on the pad.
    std::vector<std::string> padRightCommand() {
        world.press(pad, SimUsage::rightCommand);
        world.release(pad, SimUsage::rightCommand);
        return received();
    }

    SimDeviceId board = world.plug(SimDeviceSpec::keyboard("Board"));
    SimDeviceId pad = world.plug(SimDeviceSpec::tryadBluetooth(padIdentity.vendorId, padIdentity.productId, "tryad-m"));
};

TEST_F(DiscoveryRoadTest, ModeMIsFoundByNameCapturedWithThePadPausedAndStoredForTheNextTable) {
    // A table that remaps the pad's k to z, so a paused pad is told apart from a remapped one.
    const WispDevice padDevice{"Tryad", padIdentity.vendorId, padIdentity.productId,
                               KeyLayout{{PhysicalKey{1, 0, 0, KeySignature{{Key("k")}, false}, {}}}}};
    engine->apply(MappingSet{
        padDevice, Profile{Uuid::random(), "Custom", {{1, Output::sequence({Key("z")}), std::nullopt}}}, false});
    world.pressAndRelease(pad, SimUsage::letter('k'));
    ASSERT_EQ(received(), (std::vector<std::string>{"down z (own)", "up z (own)"}));

    DiscoveryViewModel wizard("M", engine, capturer, std::make_shared<IOKitDeviceEnumerator>(world, log), signatures,
                              {1, 2, 3});

    // The registry's identity of mode M is not connected; the enumerated name finds the pad.
    wizard.checkPresence();
    ASSERT_TRUE(wizard.presenceConfirmed());
    EXPECT_EQ(wizard.deviceIdentity(), padIdentity);
    EXPECT_EQ(wizard.step(), Step::pressKey(1));

    wizard.captureKey(1);
    EXPECT_TRUE(wizard.isCapturing());
    world.pressAndRelease(board, SimUsage::letter('q'));  // another keyboard is not the pad
    world.pressAndRelease(pad, SimUsage::letter('k'));
    // Paused: the pad's key reaches the applications as it is.
    EXPECT_EQ(received(), (std::vector<std::string>{"down q", "up q", "down k", "up k"}));
    loop.advance(1s);
    EXPECT_FALSE(wizard.isCapturing());
    EXPECT_EQ(wizard.step(), Step::pressKey(2));

    wizard.captureKey(2);
    world.pressAndRelease(pad, SimUsage::volumeUp);
    loop.advance(1s);
    EXPECT_EQ(wizard.step(), Step::pressKey(3));

    wizard.captureKey(3);
    world.press(pad, SimUsage::leftControl);
    world.pressAndRelease(pad, SimUsage::letter('c'));
    world.release(pad, SimUsage::leftControl);
    loop.advance(1s);
    ASSERT_EQ(wizard.step(), Step::review());
    world.takeDelivered();

    EXPECT_EQ(wizard.label(1), "K");
    EXPECT_EQ(wizard.label(2), "Volume Up");
    EXPECT_EQ(wizard.label(3), "Left Control");

    // Resumed once the captures are over.
    world.pressAndRelease(pad, SimUsage::letter('k'));
    EXPECT_EQ(received(), (std::vector<std::string>{"down z (own)", "up z (own)"}));

    // Profile "M" gets a binding that uses left Command, so its portable sets normalise right
    // Command. Before the save only the registry's identity of mode M has one.
    model.switchProfile(testing::named(profiles.profiles(), "M").value());
    model.select(1);
    model.assign(Output::chord({Modifier::command}, Key("c")));
    ASSERT_FALSE(model.lastError());
    EXPECT_EQ(engine->appliedIdentities(), std::vector<DeviceIdentity>{registryModeM});
    EXPECT_EQ(padRightCommand(), (std::vector<std::string>{"flags right_command", "flags right_command"}));

    wizard.save();
    EXPECT_EQ(wizard.step(), Step::done());
    ASSERT_TRUE(std::filesystem::exists(dir() / "signatures.json"));
    const std::vector<StoredDeviceSignatures> expected{
        {padIdentity.vendorId,
         padIdentity.productId,
         {{1, KeySignature{{Key("k")}, false}},
          {2, KeySignature{{Key("volume_increment", Key::Kind::consumerKeyCode)}, false}},
          {3, KeySignature{{Key("left_control"), Key("c")}, true}}},
         "M"}};
    EXPECT_EQ(SignatureStore(dir()).load(), expected);

    // The editor's next rebuild reads the new record: mode M now has a portable set for the pad.
    model.reapply();
    EXPECT_EQ(engine->appliedIdentities(), (std::vector<DeviceIdentity>{registryModeM, padIdentity}));
    EXPECT_EQ(padRightCommand(), (std::vector<std::string>{"flags left_command", "flags left_command"}));
}

}  // namespace
}  // namespace quillbeam
