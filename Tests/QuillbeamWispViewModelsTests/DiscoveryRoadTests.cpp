// One discovery on the simulated desktop: the real keyboard listing, HID capture, tap engine and
// signature file, from the switch to the table the next re-apply installs.

#include "QuillbeamWispViewModels/DiscoveryViewModel.hpp"

#include "../QuillbeamWispCoreTests/TemporaryDirectory.hpp"

#include "QuillbeamPlatform/ManualEventLoop.hpp"
#include "QuillbeamPlatform/Sim/SimWorld.hpp"
#include "QuillbeamWispCore/CGKeycodeMap.hpp"
#include "QuillbeamWispCore/MappingTable.hpp"
#include "QuillbeamWispEngine/IOKitDeviceEnumerator.hpp"
#include "QuillbeamWispEngine/IOKitHotplugWatcher.hpp"
#include "QuillbeamWispEngine/IOKitKeyCapturer.hpp"
#include "QuillbeamWispEngine/SenderResolver.hpp"
#include "QuillbeamWispEngine/TapEngine.hpp"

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

// "down k", "up z (own)": what reached the applications.
std::vector<std::string> describe(const std::vector<Event>& events) {
    std::vector<std::string> lines;
    for (const Event& event : events) {
        const bool own = event.integerField(EventField::sourceUserData) ==
                         static_cast<std::int64_t>(TapEngine::ownMarker);
        const auto name =
            CGKeycodeMap::name(static_cast<int>(event.integerField(EventField::keyboardKeycode))).value_or("?");
        const std::string what = event.type() == EventType::keyDown ? "down "
                                 : event.type() == EventType::keyUp ? "up "
                                                                      : "other ";
        lines.push_back(what + name + (own ? " (own)" : ""));
    }
    return lines;
}

Profile modeProfile(std::string name, std::vector<KeyMapping> mappings) {
    return Profile{Uuid::random(), std::move(name), std::move(mappings)};
}

class DiscoveryRoadTest : public ::testing::Test {
protected:
    DiscoveryRoadTest() {
        engine->startTap();
        loop.advance(1s);  // the watcher's first callback
    }

    std::vector<std::string> received() { return describe(world.takeDelivered()); }

    testing::TemporaryDirectory directory;
    ManualEventLoop loop;
    SimWorld world{loop};
    SimDeviceId board = world.plug(SimDeviceSpec::keyboard("Board"));
    SimDeviceId pad = world.plug(SimDeviceSpec::tryadBluetooth(padIdentity.vendorId, padIdentity.productId, "tryad-m"));
    std::shared_ptr<TapEngine> engine =
        TapEngine::create(world.platform(), std::make_shared<IOKitSenderResolver>(world.platform()),
                          std::make_shared<IOKitHotplugWatcher>(world.platform(), 300ms));
    DebugLog log{(directory.path() / "quillbeamwisp.log").string()};
    std::shared_ptr<SignatureStore> store = std::make_shared<SignatureStore>(directory.path());
};

TEST_F(DiscoveryRoadTest, ModeMIsFoundByNameCapturedWithThePadPausedAndStoredForTheNextTable) {
    // A table that remaps the pad's k to z, so a paused pad is told apart from a remapped one.
    const WispDevice padDevice{"Tryad", padIdentity.vendorId, padIdentity.productId,
                               KeyLayout{{PhysicalKey{1, 0, 0, KeySignature{{Key("k")}, false}, {}}}}};
    engine->apply(
        MappingSet{padDevice, modeProfile("Custom", {{1, Output::sequence({Key("z")}), std::nullopt}}), false});
    world.pressAndRelease(pad, SimUsage::letter('k'));
    ASSERT_EQ(received(), (std::vector<std::string>{"down z (own)", "up z (own)"}));

    DiscoveryViewModel wizard("M", engine, std::make_shared<IOKitKeyCapturer>(loop, world, log),
                              std::make_shared<IOKitDeviceEnumerator>(world, log), store, {1, 2, 3});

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

    wizard.save();
    EXPECT_EQ(wizard.step(), Step::done());
    ASSERT_TRUE(std::filesystem::exists(directory.path() / "signatures.json"));
    const std::vector<StoredDeviceSignatures> expected{
        {padIdentity.vendorId,
         padIdentity.productId,
         {{1, KeySignature{{Key("k")}, false}},
          {2, KeySignature{{Key("volume_increment", Key::Kind::consumerKeyCode)}, false}},
          {3, KeySignature{{Key("left_control"), Key("c")}, true}}},
         "M"}};
    const auto stored = SignatureStore(directory.path()).load();
    EXPECT_EQ(stored, expected);

    // The sets the mapping editor builds for the portable profile "M": one per non-USB identity of
    // the mode's transports and of the stored records of the mode.
    const Profile profileM = modeProfile("M", {{1, Output::chord({Modifier::command}, Key("c")), std::nullopt}});
    const auto mode = KnownDevices::all().front().mode("M").value();
    std::vector<MappingSet> sets;
    const auto addSet = [&](DeviceIdentity identity) {
        sets.push_back({WispDevice{"Tryad", identity.vendorId, identity.productId, mode.transports.front().layout},
                        profileM, true});
    };
    for (const auto& transport : mode.transports) {
        if (!transport.isUSB) addSet(transport.identity);
    }
    for (const auto& record : stored) {
        if (record.modeId == "M") addSet({record.vendorId, record.productId});
    }

    const MappingTable table = MappingTable::compile(sets);
    ASSERT_TRUE(table.identities.contains(padIdentity));
    const auto& entry = table.identities.at(padIdentity);
    EXPECT_TRUE(entry.chords.empty());
    EXPECT_TRUE(entry.singles.empty());
    EXPECT_EQ(entry.normalization, (std::map<std::string, std::string>{{"right_command", "left_command"}}));
    EXPECT_TRUE(table.identities.contains(registryModeM));
}

}  // namespace
}  // namespace quillbeam
