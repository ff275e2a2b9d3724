#include "QuillbeamPlatform/ManualEventLoop.hpp"
#include "QuillbeamPlatform/Sim/SimKeyTables.hpp"
#include "QuillbeamPlatform/Sim/SimWorld.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace quillbeam {
namespace {

class SimKeyPressTest : public ::testing::Test {
protected:
    Event only() {
        auto events = world.takeDelivered();
        EXPECT_EQ(events.size(), 1u);
        return events.empty() ? Event{} : events.front();
    }

    ManualEventLoop loop;
    SimWorld world{loop};
    SimDeviceId board = world.plug(SimDeviceSpec::keyboard());
    SimDeviceId pad = world.plug(SimDeviceSpec::tryadBluetooth());
};

TEST_F(SimKeyPressTest, KeysGiveKeyEventsWithTheirVirtualKeyCodeAndSender) {
    struct Case {
        HidUsagePair key;
        std::int64_t keyCode;
    };
    const std::vector<Case> cases{
        {SimUsage::letter('a'), 0},  {SimUsage::letter('c'), 8},   {SimUsage::letter('v'), 9},
        {SimUsage::letter('x'), 7},  {SimUsage::letter('z'), 6},   {SimUsage::key(0x1E), 18},
        {SimUsage::key(0x27), 29},   {SimUsage::returnKey, 36},    {SimUsage::escape, 53},
        {SimUsage::key(0x2A), 51},   {SimUsage::key(0x2B), 48},    {SimUsage::key(0x2C), 49},
        {SimUsage::f1, 122},         {SimUsage::key(0x45), 111},   {SimUsage::key(0x50), 123},
        {SimUsage::key(0x52), 126},
    };
    const auto sender = static_cast<std::int64_t>(world.senderIds(pad).front());
    for (const auto& testCase : cases) {
        world.press(pad, testCase.key);
        const Event down = only();
        EXPECT_EQ(down.type(), EventType::keyDown) << testCase.key.usage;
        EXPECT_EQ(down.integerField(EventField::keyboardKeycode), testCase.keyCode) << testCase.key.usage;
        EXPECT_EQ(down.integerField(EventField::sendingServiceId), sender);
        world.release(pad, testCase.key);
        EXPECT_EQ(only().type(), EventType::keyUp);
    }
}

TEST_F(SimKeyPressTest, ModifiersGiveFlagsChangedWithGenericAndSideBits) {
    struct Case {
        HidUsagePair key;
        std::int64_t keyCode;
        EventFlags flags;
    };
    const std::vector<Case> cases{
        {SimUsage::leftCommand, 55, 0x100000 | 0x8}, {SimUsage::rightCommand, 54, 0x100000 | 0x10},
        {SimUsage::leftShift, 56, 0x20000 | 0x2},    {SimUsage::rightShift, 60, 0x20000 | 0x4},
        {SimUsage::leftControl, 59, 0x40000 | 0x1},  {SimUsage::rightControl, 62, 0x40000 | 0x2000},
        {SimUsage::leftOption, 58, 0x80000 | 0x20},  {SimUsage::rightOption, 61, 0x80000 | 0x40},
    };
    for (const auto& testCase : cases) {
        world.press(board, testCase.key);
        const Event down = only();
        EXPECT_EQ(down.type(), EventType::flagsChanged) << testCase.keyCode;
        EXPECT_EQ(down.integerField(EventField::keyboardKeycode), testCase.keyCode);
        EXPECT_EQ(down.flags(), testCase.flags) << testCase.keyCode;
        world.release(board, testCase.key);
        const Event up = only();
        EXPECT_EQ(up.type(), EventType::flagsChanged);
        EXPECT_EQ(up.integerField(EventField::keyboardKeycode), testCase.keyCode);
        EXPECT_EQ(up.flags(), 0u);
    }
}

TEST_F(SimKeyPressTest, HeldModifiersMakeARunningFlagWordAcrossDevices) {
    world.press(board, SimUsage::leftShift);
    world.press(pad, SimUsage::rightShift);
    world.press(pad, SimUsage::leftControl);
    world.press(board, SimUsage::letter('a'));
    world.release(board, SimUsage::leftShift);
    world.unplug(pad);
    world.release(board, SimUsage::letter('a'));

    const auto events = world.takeDelivered();
    ASSERT_EQ(events.size(), 6u);
    EXPECT_EQ(events[0].flags(), 0x20002u);
    EXPECT_EQ(events[1].flags(), 0x20006u);
    EXPECT_EQ(events[2].flags(), 0x60007u);
    EXPECT_EQ(events[3].flags(), 0x60007u);  // the key carries the held modifiers
    EXPECT_EQ(events[4].flags(), 0x60005u);  // the right shift still holds the generic bit
    EXPECT_EQ(events[5].flags(), 0u);        // the pad's modifiers went with it
}

TEST_F(SimKeyPressTest, MediaKeysGiveSystemDefinedEventsWithTheirKeyType) {
    struct Case {
        HidUsagePair key;
        std::int64_t keyType;
    };
    const std::vector<Case> cases{
        {SimUsage::volumeUp, 0},     {SimUsage::volumeDown, 1},   {SimUsage::mute, 7},
        {SimUsage::playPause, 16},   {SimUsage::fastForward, 19}, {SimUsage::rewind, 20},
        {SimUsage::consumer(0xB5), 17}, {SimUsage::consumer(0xB6), 18},
    };
    const auto sender = static_cast<std::int64_t>(world.senderIds(pad)[1]);
    for (const auto& testCase : cases) {
        world.press(pad, testCase.key);
        const Event down = only();
        EXPECT_EQ(down.type(), EventType::systemDefined);
        EXPECT_EQ(down.subtype(), mediaKeySubtype);
        EXPECT_EQ(down.data1(), (testCase.keyType << 16) | 0xA00) << testCase.key.usage;
        EXPECT_EQ(down.data2(), -1);
        EXPECT_EQ(down.integerField(EventField::sendingServiceId), sender);
        world.release(pad, testCase.key);
        EXPECT_EQ(only().data1(), (testCase.keyType << 16) | 0xB00) << testCase.key.usage;
    }
}

TEST_F(SimKeyPressTest, MouseButtonsGiveLeftRightOrOtherMouseEvents) {
    struct Case {
        std::int64_t usage;
        EventType down;
        EventType up;
        std::int64_t buttonNumber;
    };
    const std::vector<Case> cases{
        {1, EventType::leftMouseDown, EventType::leftMouseUp, 0},
        {2, EventType::rightMouseDown, EventType::rightMouseUp, 1},
        {3, EventType::otherMouseDown, EventType::otherMouseUp, 2},
        {5, EventType::otherMouseDown, EventType::otherMouseUp, 4},
    };
    world.setPointerLocation({10, 20});
    const auto sender = static_cast<std::int64_t>(world.senderIds(pad)[2]);
    for (const auto& testCase : cases) {
        world.pressAndRelease(pad, SimUsage::button(testCase.usage));
        const auto events = world.takeDelivered();
        ASSERT_EQ(events.size(), 2u);
        EXPECT_EQ(events[0].type(), testCase.down);
        EXPECT_EQ(events[1].type(), testCase.up);
        EXPECT_EQ(events[0].integerField(EventField::mouseButtonNumber), testCase.buttonNumber);
        EXPECT_EQ(events[0].integerField(EventField::sendingServiceId), sender);
        EXPECT_EQ(events[0].location(), (Point{10, 20}));
    }
}

TEST_F(SimKeyPressTest, UsagesWithoutADesktopMeaningGiveNoSessionEvent) {
    SimDeviceSpec spec = SimDeviceSpec::keyboard();
    spec.interfaces.push_back(SimInterfaceSpec::digitizer());
    const SimDeviceId tablet = world.plug(spec);
    world.pressAndRelease(tablet, SimUsage::key(0x68));  // F13
    world.pressAndRelease(tablet, SimUsage::key(0x00));
    world.pressAndRelease(tablet, SimUsage::consumer(0x30));
    world.pressAndRelease(tablet, SimUsage::digitizer(0x42));
    EXPECT_TRUE(world.delivered().empty());
    EXPECT_EQ(simVirtualKeyCode(0), std::nullopt);
}

TEST_F(SimKeyPressTest, PressingAnUnknownDeviceOrInterfaceThrows) {
    EXPECT_THROW(world.press(board + 999, SimUsage::escape), std::invalid_argument);
    EXPECT_THROW(world.press(board, 3, SimUsage::escape), std::invalid_argument);
    world.unplug(board);
    EXPECT_THROW(world.press(board, SimUsage::escape), std::invalid_argument);
}

}  // namespace
}  // namespace quillbeam
