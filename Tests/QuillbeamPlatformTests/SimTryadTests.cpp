// The simulated pad plays what its firmware holds: macros over Bluetooth, factory codes otherwise
// and always over the cable; its mode switch, cable and radio plug the identities of each mode.

#include "QuillbeamPlatform/FileDescriptor.hpp"
#include "QuillbeamPlatform/ManualEventLoop.hpp"
#include "QuillbeamPlatform/Sim/EmulatedTryad.hpp"
#include "QuillbeamPlatform/Sim/SimKeyTables.hpp"
#include "QuillbeamPlatform/Sim/SimTryad.hpp"
#include "QuillbeamPlatform/Sim/SimWorld.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace quillbeam {
namespace {

using namespace std::chrono_literals;
using Step = EmulatedTryad::MacroStep;

constexpr auto ioBound = 5s;

// What reached the applications, as (virtual key code, down) pairs; flags-changed events count as
// down while their side bit is set.
struct Stroke {
    std::int64_t keyCode;
    bool down;
    bool operator==(const Stroke&) const = default;
};

std::vector<Stroke> strokes(const std::vector<Event>& events) {
    std::vector<Stroke> result;
    for (const Event& event : events) {
        const std::int64_t code = event.integerField(EventField::keyboardKeycode);
        switch (event.type()) {
            case EventType::keyDown: result.push_back({code, true}); break;
            case EventType::keyUp: result.push_back({code, false}); break;
            case EventType::flagsChanged: {
                // Left command 55 (bit 0x8), left shift 56 (0x2), left control 59 (0x1), right command 54 (0x10).
                const EventFlags side = code == 55 ? 0x8 : code == 56 ? 0x2 : code == 59 ? 0x1 : code == 54 ? 0x10 : 0;
                result.push_back({code, (event.flags() & side) != 0});
                break;
            }
            default: result.push_back({-1, false});
        }
    }
    return result;
}

// Sends a command to the firmware the way the serial link frames it, and waits for it to arrive.
void send(EmulatedTryad& firmware, const std::string& command) {
    const FileDescriptor port(::open(firmware.portPath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC));
    ASSERT_TRUE(port.valid());
    const std::size_t before = firmware.commands().size();
    std::vector<std::string> frames;
    if (command.size() <= 63) {
        frames.push_back(command);
    } else {
        const std::size_t count = (command.size() + 54) / 55;
        for (std::size_t i = 0; i < count; ++i) {
            frames.push_back("S1[" + std::to_string(i + 1) + "/" + std::to_string(count) + "]" +
                             command.substr(i * 55, 55));
        }
    }
    for (const std::string& frame : frames) {
        ASSERT_EQ(::write(port.get(), frame.data(), frame.size()), static_cast<ssize_t>(frame.size()));
    }
    ASSERT_TRUE(firmware.waitForCommands(before + 1, ioBound));
}

const std::string commandC =
    R"({"o":"set","k":1,"m":"keyboard","e":"click","v":[{"t":"down","k":"Meta","c":91},{"t":"wait","ms":30},)"
    R"({"t":"down","k":"C","c":67},{"t":"wait","ms":30},{"t":"up","k":"C","c":67},{"t":"wait","ms":30},)"
    R"({"t":"up","k":"Meta","c":91}],"r":1,"s":"P"})";

SimPadMode mode(std::string id, SimDeviceSpec bluetooth, std::map<int, SimPadKeyCodes> keys) {
    return SimPadMode{id, SimPadLink{SimDeviceSpec::tryadUsb(), keys}, SimPadLink{std::move(bluetooth), keys}};
}

class SimTryadTest : public ::testing::Test {
protected:
    SimTryadTest() {
        pad.setUsbConnected(true);
        pad.setBluetoothOn(true);
        world.takeDelivered();
    }

    std::vector<Stroke> take() { return strokes(world.takeDelivered()); }

    ManualEventLoop loop;
    SimWorld world{loop};
    EmulatedTryad firmware{world};
    // Mode P: key 1 the chord control+c, key 2 space; mode M: key 1 the letters a then b.
    SimTryad pad{world, firmware,
                 {mode("P", SimDeviceSpec::tryadBluetooth(),
                       {{1, {{SimUsage::leftControl, SimUsage::letter('c')}, true}}, {2, {{SimUsage::key(0x2C)}, false}}}),
                  mode("M", SimDeviceSpec::tryadBluetooth(1452, 544, "Tryad-M"),
                       {{1, {{SimUsage::letter('a'), SimUsage::letter('b')}, false}}})}};
};

TEST(SimFirmwareKeys, FirmwareCodesPressTheirKeyboardUsages) {
    struct Case {
        std::int64_t code;
        std::optional<std::int64_t> usage;
    };
    const std::vector<Case> cases{
        {65, 0x04},  {67, 0x06},  {90, 0x1D},  {48, 0x27},  {49, 0x1E},  {57, 0x26},  {32, 0x2C},
        {13, 0x28},  {9, 0x2B},   {27, 0x29},  {8, 0x2A},   {37, 0x50},  {38, 0x52},  {39, 0x4F},
        {40, 0x51},  {91, 0xE3},  {92, 0xE7},  {16, 0xE1},  {17, 0xE0},  {18, 0xE2},  {160, 0xE1},
        {161, 0xE5}, {162, 0xE0}, {163, 0xE4}, {164, 0xE2}, {165, 0xE6}, {112, std::nullopt},
        {64, std::nullopt}, {0, std::nullopt},
    };
    for (const Case& c : cases) {
        const auto usage = simFirmwareKeyUsage(c.code);
        EXPECT_EQ(usage.has_value(), c.usage.has_value()) << c.code;
        if (usage && c.usage) {
            EXPECT_EQ(*usage, SimUsage::key(*c.usage)) << c.code;
        }
    }
}

TEST_F(SimTryadTest, TheFirmwareReadsAStoredMacroAsSteps) {
    EXPECT_FALSE(firmware.macroSteps("P", 1));
    send(firmware, commandC);
    const std::vector<Step> expected{
        {Step::Kind::down, "Meta", 91, 0}, {Step::Kind::wait, "", 0, 30}, {Step::Kind::down, "C", 67, 0},
        {Step::Kind::wait, "", 0, 30},     {Step::Kind::up, "C", 67, 0},  {Step::Kind::wait, "", 0, 30},
        {Step::Kind::up, "Meta", 91, 0},
    };
    EXPECT_EQ(firmware.macroSteps("P", 1), expected);
    EXPECT_FALSE(firmware.macroSteps("M", 1));
    EXPECT_EQ(firmware.macroKeys(), (std::vector<std::pair<std::string, std::int64_t>>{{"P", 1}}));

    // A step the firmware does not know makes the macro unreadable, not half played.
    send(firmware, R"({"o":"set","k":2,"m":"keyboard","e":"click","v":[{"t":"hop"}],"r":1,"s":"P"})");
    EXPECT_FALSE(firmware.macroSteps("P", 2));
}

TEST_F(SimTryadTest, OverBluetoothAStoredMacroPlaysWithItsWaitsOnTheLoopsClock) {
    send(firmware, commandC);
    pad.keyDown(1, SimTransport::bluetooth);
    EXPECT_EQ(take(), (std::vector<Stroke>{{55, true}}));
    loop.advance(30ms);
    EXPECT_EQ(take(), (std::vector<Stroke>{{8, true}}));
    loop.advance(30ms);
    EXPECT_EQ(take(), (std::vector<Stroke>{{8, false}}));
    pad.keyUp(1, SimTransport::bluetooth);
    loop.advance(30ms);
    EXPECT_EQ(take(), (std::vector<Stroke>{{55, false}}));

    // Sent by the Bluetooth identity.
    pad.keyDown(1, SimTransport::bluetooth);
    const auto sender = world.takeDelivered().front().integerField(EventField::sendingServiceId);
    EXPECT_EQ(sender, static_cast<std::int64_t>(world.senderIds(*pad.device(SimTransport::bluetooth)).front()));
}

TEST_F(SimTryadTest, TheCableAndKeysWithoutAMacroSendTheFactoryCodesHeldWhileTheKeyIsDown) {
    send(firmware, commandC);
    // Over the cable the stored macro plays no part: control+c held until the key comes up.
    pad.keyDown(1, SimTransport::usb);
    EXPECT_EQ(take(), (std::vector<Stroke>{{59, true}, {8, true}}));
    EXPECT_TRUE(pad.isDown(1, SimTransport::usb));
    loop.advance(1s);
    EXPECT_TRUE(take().empty());
    pad.keyUp(1, SimTransport::usb);
    EXPECT_EQ(take(), (std::vector<Stroke>{{8, false}, {59, false}}));

    // Over Bluetooth a key without a macro sends its factory code.
    pad.keyDown(2, SimTransport::bluetooth);
    pad.keyDown(2, SimTransport::bluetooth);  // already down: nothing more
    pad.keyUp(2, SimTransport::bluetooth);
    EXPECT_EQ(take(), (std::vector<Stroke>{{49, true}, {49, false}}));

    // A factory sequence taps all but its last code, which the key holds.
    pad.setMode("M");
    world.takeDelivered();
    pad.keyDown(1, SimTransport::bluetooth);
    EXPECT_EQ(take(), (std::vector<Stroke>{{0, true}, {0, false}, {11, true}}));
    pad.keyUp(1, SimTransport::bluetooth);
    EXPECT_EQ(take(), (std::vector<Stroke>{{11, false}}));
    // The macro stored for mode P does not play in mode M.
    EXPECT_TRUE(take().empty());
}

TEST_F(SimTryadTest, TheModeSwitchReplugsTheIdentitiesThatDiffer) {
    const SimDeviceId cable = *pad.device(SimTransport::usb);
    const SimDeviceId paired = *pad.device(SimTransport::bluetooth);
    pad.setMode("M");
    EXPECT_EQ(pad.mode().id, "M");
    // The cable's identity is the same in both modes: it stays plugged.
    EXPECT_EQ(pad.device(SimTransport::usb), cable);
    ASSERT_TRUE(pad.device(SimTransport::bluetooth));
    EXPECT_NE(*pad.device(SimTransport::bluetooth), paired);
    EXPECT_FALSE(world.isPlugged(paired));
    const HidDeviceRef device = world.hidDevice(*pad.device(SimTransport::bluetooth), 0);
    EXPECT_EQ(integerProperty(device->properties(), HidKey::productId), 544);
    EXPECT_EQ(textProperty(device->properties(), HidKey::product), "Tryad-M");
    EXPECT_THROW(pad.setMode("Q"), std::invalid_argument);
}

TEST_F(SimTryadTest, PullingTheCableTakesThePortAwayAndTheRadioItsDevice) {
    EXPECT_EQ(world.matchingServices("IOSerialBSDClient").size(), 1u);
    int changes = 0;
    pad.setOnChanged([&changes] { ++changes; });

    pad.keyDown(1, SimTransport::usb);
    world.takeDelivered();
    pad.setUsbConnected(false);
    // What the key held goes up before the device goes, so nothing stays stuck down.
    EXPECT_EQ(take(), (std::vector<Stroke>{{8, false}, {59, false}}));
    EXPECT_EQ(changes, 1);
    EXPECT_FALSE(pad.device(SimTransport::usb));
    EXPECT_TRUE(world.matchingServices("IOSerialBSDClient").empty());
    // A key down over a transport that is gone sends nothing.
    pad.keyUp(1, SimTransport::usb);
    pad.keyDown(2, SimTransport::usb);
    EXPECT_TRUE(world.takeDelivered().empty());

    pad.setUsbConnected(true);
    EXPECT_EQ(world.matchingServices("IOSerialBSDClient").size(), 1u);

    // A macro stops where the radio went off.
    send(firmware, commandC);
    pad.keyDown(1, SimTransport::bluetooth);
    pad.setBluetoothOn(false);
    EXPECT_FALSE(pad.device(SimTransport::bluetooth));
    world.takeDelivered();
    loop.advance(1s);
    EXPECT_TRUE(world.takeDelivered().empty());
    EXPECT_EQ(changes, 3);
}

}  // namespace
}  // namespace quillbeam
