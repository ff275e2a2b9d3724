// Edits taken the whole way on a simulated desktop: the real tap engine and HID capturer, the
// profile list and signature store on a temporary directory, and the virtual clock.

#include "QuillbeamWispCoreTests/TemporaryDirectory.hpp"

#include "QuillbeamPlatform/ManualEventLoop.hpp"
#include "QuillbeamPlatform/Sim/SimWorld.hpp"
#include "QuillbeamWispCore/CGKeycodeMap.hpp"
#include "QuillbeamWispCore/KnownDevices.hpp"
#include "QuillbeamWispCore/ProfileStore.hpp"
#include "QuillbeamWispCore/SignatureStore.hpp"
#include "QuillbeamWispEngine/IOKitHotplugWatcher.hpp"
#include "QuillbeamWispEngine/IOKitKeyCapturer.hpp"
#include "QuillbeamWispEngine/SenderResolver.hpp"
#include "QuillbeamWispEngine/TapEngine.hpp"
#include "QuillbeamWispViewModels/MappingViewModel.hpp"
#include "QuillbeamWispViewModels/ProfileListViewModel.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace quillbeam {
namespace {

using namespace std::chrono_literals;

constexpr HidUsagePair spacebar = SimUsage::key(0x2C);  // what key 1 of the paired pad sends in mode P

// The key events the applications received, as "flags left_command" or "down z".
std::vector<std::string> keyEvents(const std::vector<Event>& events) {
    std::vector<std::string> lines;
    for (const Event& event : events) {
        const auto name =
            CGKeycodeMap::name(static_cast<int>(event.integerField(EventField::keyboardKeycode))).value_or("?");
        switch (event.type()) {
        case EventType::keyDown:
            lines.push_back("down " + name);
            break;
        case EventType::keyUp:
            lines.push_back("up " + name);
            break;
        case EventType::flagsChanged:
            lines.push_back("flags " + name);
            break;
        default:
            lines.push_back("other");
            break;
        }
    }
    return lines;
}

std::optional<Profile> named(const std::vector<Profile>& profiles, const std::string& name) {
    const auto found = std::find_if(profiles.begin(), profiles.end(), [&](const auto& p) { return p.name == name; });
    if (found == profiles.end()) return std::nullopt;
    return *found;
}

// The pad as the composition root describes it by default: mode P over its first paired identity.
WispDevice defaultPad() {
    const KnownTransport paired = KnownDevices::all().front().mode("P").value().transports.at(1);
    return WispDevice{"Tryad", paired.identity.vendorId, paired.identity.productId, paired.layout};
}

class EditRoadTest : public testing::TemporaryDirectoryTest {
protected:
    EditRoadTest() {
        engine->startTap();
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

    ManualEventLoop loop;
    SimWorld world{loop};
    SimDeviceId pairedPad = world.plug(SimDeviceSpec::tryadBluetooth());
    SimDeviceId board = world.plug(SimDeviceSpec::keyboard());

    std::shared_ptr<IOKitSenderResolver> resolver = std::make_shared<IOKitSenderResolver>(world.platform());
    std::shared_ptr<IOKitHotplugWatcher> watcher = std::make_shared<IOKitHotplugWatcher>(world.platform(), 300ms);
    std::shared_ptr<TapEngine> engine = TapEngine::create(world.platform(), resolver, watcher);
    std::shared_ptr<IOKitKeyCapturer> capturer =
        std::make_shared<IOKitKeyCapturer>(loop, world, DebugLog((dir() / "debug.log").string()));

    ProfileListViewModel profiles{ProfileStore(dir())};
    MappingViewModel model{defaultPad(),
                           named(profiles.profiles(), "P").value(),
                           engine,
                           capturer,
                           loop,
                           std::make_shared<SignatureStore>(dir()),
                           100ms,
                           8s,
                           [this] { return profiles.profiles(); },
                           [] {
                               std::set<std::string> modes;
                               for (const auto& device : KnownDevices::all()) {
                                   for (const auto& mode : device.modes) modes.insert(mode.id);
                               }
                               return modes;
                           },
                           [this](const Profile& profile) { profiles.update(profile); }};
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
