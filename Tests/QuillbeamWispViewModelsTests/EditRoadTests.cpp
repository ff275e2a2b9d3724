// Edits taken the whole way on a simulated desktop: the real tap engine and HID capturer, the
// profile list and signature store on a temporary directory, and the virtual clock.

#include "SimDesktop.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

namespace quillbeam {
namespace {

using namespace std::chrono_literals;
using testing::keyEvents;
using testing::named;

constexpr HidUsagePair spacebar = SimUsage::key(0x2C);  // what key 1 of the paired pad sends in mode P

class EditRoadTest : public testing::SimDesktopTest {
protected:
    EditRoadTest() {
        loop.advance(1s);  // the watcher's first callback
        world.takeDelivered();
    }

    MappingViewModel::Completion counted() {
        return [this] { ++completions; };
    }

    // Command+Shift+Z on the keyboard, with the pad's key 1 pressed in the middle of it.
    void typeCommandShiftZWithThePadPressed() {
        const auto step = [this] { loop.advance(20ms); };
        world.press(board, SimUsage::leftCommand);
        step();
        world.press(board, SimUsage::leftShift);
        step();
        world.press(pairedPad, spacebar);
        step();
        world.press(board, SimUsage::letter('z'));
        step();
        world.release(board, SimUsage::letter('z'));
        world.release(pairedPad, spacebar);
        step();
        world.release(board, SimUsage::leftShift);
        world.release(board, SimUsage::leftCommand);
    }

    std::vector<Profile> savedProfiles() const { return ProfileStore(dir()).load(); }

    SimDeviceId pairedPad = world.plug(SimDeviceSpec::tryadBluetooth());
    SimDeviceId board = world.plug(SimDeviceSpec::keyboard());
    int completions = 0;
};

TEST_F(EditRoadTest, ARecordedChordIsSavedAndReachesTheEngine) {
    ASSERT_TRUE(model.hasSignature(1));
    model.select(1);
    model.record(counted());
    typeCommandShiftZWithThePadPressed();
    loop.advance(IOKitKeyCapturer::settleInterval);

    EXPECT_EQ(completions, 1);
    EXPECT_FALSE(model.isRecording());
    EXPECT_FALSE(model.lastError());
    const KeyMapping expected{1, Output::chord({Modifier::command, Modifier::shift}, Key("z")), std::nullopt};
    EXPECT_EQ(model.profile().mappings, std::vector<KeyMapping>{expected});

    const auto saved = named(savedProfiles(), "P");
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->mappings, std::vector<KeyMapping>{expected});
    EXPECT_EQ(saved->id, model.profile().id);

    // Both paired identities of mode P now normalise modifiers; the cable's identity is not there.
    EXPECT_EQ(engine->appliedIdentities(), (std::vector<DeviceIdentity>{{1256, 28705}, {1452, 556}}));
}

TEST_F(EditRoadTest, ThePairedPadsRightCommandArrivesAsLeftWhileTheCableGetsNoSet) {
    const SimDeviceId cablePad = world.plug(SimDeviceSpec::tryadUsb());
    loop.advance(1s);
    world.takeDelivered();

    model.select(1);
    model.assign(Output::chord({Modifier::command}, Key("c")));
    ASSERT_FALSE(model.lastError());

    world.press(pairedPad, SimUsage::rightCommand);
    world.release(pairedPad, SimUsage::rightCommand);
    EXPECT_EQ(keyEvents(world.takeDelivered()),
              (std::vector<std::string>{"flags left_command", "flags left_command"}));

    world.press(cablePad, SimUsage::rightCommand);
    world.release(cablePad, SimUsage::rightCommand);
    EXPECT_EQ(keyEvents(world.takeDelivered()),
              (std::vector<std::string>{"flags right_command", "flags right_command"}));
    const auto& applied = engine->appliedIdentities();
    EXPECT_EQ(std::count(applied.begin(), applied.end(), DeviceIdentity{19530, 16725}), 0);
}

TEST_F(EditRoadTest, AProfileSwitchDuringARecordingDropsItsResult) {
    const Profile modeM = named(profiles.profiles(), "M").value();
    const auto before = savedProfiles();
    model.select(1);
    model.record(counted());
    world.press(board, SimUsage::leftCommand);
    loop.advance(20ms);

    model.switchProfile(modeM);
    EXPECT_FALSE(model.isRecording());

    world.press(board, SimUsage::letter('z'));
    loop.advance(20ms);
    world.release(board, SimUsage::letter('z'));
    world.release(board, SimUsage::leftCommand);
    loop.advance(IOKitKeyCapturer::settleInterval);
    EXPECT_EQ(completions, 1);
    loop.advance(10s);
    EXPECT_EQ(completions, 1);

    EXPECT_EQ(model.profile(), modeM);
    EXPECT_EQ(savedProfiles(), before);
    EXPECT_TRUE(named(profiles.profiles(), "P")->mappings.empty());
    EXPECT_TRUE(engine->appliedIdentities().empty());
}

}  // namespace
}  // namespace quillbeam
