#include "QuillbeamPlatform/ManualEventLoop.hpp"
#include "QuillbeamPlatform/Sim/SimWorld.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace quillbeam {
namespace {

// The engine's mask: key down/up, flags changed, system defined, other mouse down/up.
constexpr EventMask engineMask = 0x6005C00;
constexpr std::int64_t ownMarker = 0x5142;

std::int64_t keyCodeOf(const Event& event) {
    return event.integerField(EventField::keyboardKeycode);
}

class SimEventStreamTest : public ::testing::Test {
protected:
    std::unique_ptr<EventTap> tap(EventTap::Callback callback, EventMask mask = engineMask,
                                  TapPlacement placement = TapPlacement::headInsert) {
        auto created = events.createSessionTap(placement, mask, std::move(callback));
        EXPECT_NE(created, nullptr);
        return created;
    }

    std::vector<std::int64_t> deliveredKeyCodes() const {
        std::vector<std::int64_t> codes;
        for (const auto& event : world.delivered()) {
            codes.push_back(keyCodeOf(event));
        }
        return codes;
    }

    ManualEventLoop loop;
    SimWorld world{loop};
    EventSystem& events = world;
    SimDeviceId board = world.plug(SimDeviceSpec::keyboard());
};

TEST_F(SimEventStreamTest, TapsPassChangeOrSwallowEvents) {
    auto remapper = tap([](Event event) -> std::optional<Event> {
        switch (keyCodeOf(event)) {
        case 0:  // a: swallowed
            return std::nullopt;
        case 11:  // b: becomes c
            event.setIntegerField(EventField::keyboardKeycode, 8);
            return event;
        default:
            return event;
        }
    });
    world.press(board, SimUsage::letter('a'));
    world.press(board, SimUsage::letter('b'));
    world.press(board, SimUsage::letter('d'));

    EXPECT_EQ(deliveredKeyCodes(), (std::vector<std::int64_t>{8, 2}));
    EXPECT_EQ(world.delivered()[0].integerField(EventField::sendingServiceId),
              static_cast<std::int64_t>(world.senderIds(board).front()));
}

TEST_F(SimEventStreamTest, TheNewestHeadTapSeesEventsFirstAndATailTapLast) {
    std::vector<std::string> order;
    const auto noting = [&order](std::string name) {
        return [&order, name](Event event) -> std::optional<Event> {
            order.push_back(name);
            return event;
        };
    };
    auto older = tap(noting("older"));
    auto tail = tap(noting("tail"), engineMask, TapPlacement::tailAppend);
    auto newer = tap(noting("newer"));
    EXPECT_EQ(world.tapCount(), 3u);

    world.press(board, SimUsage::escape);
    EXPECT_EQ(order, (std::vector<std::string>{"newer", "older", "tail"}));

    newer.reset();
    order.clear();
    world.press(board, SimUsage::escape);
    EXPECT_EQ(order, (std::vector<std::string>{"older", "tail"}));
    EXPECT_EQ(world.tapCount(), 2u);
}

TEST_F(SimEventStreamTest, ASwallowingTapHidesTheEventFromTapsBehindIt) {
    int behind = 0;
    auto back = tap([&](Event event) -> std::optional<Event> {
        ++behind;
        return event;
    });
    auto front = tap([](Event) -> std::optional<Event> { return std::nullopt; });
    world.press(board, SimUsage::escape);
    EXPECT_EQ(behind, 0);
    EXPECT_TRUE(world.delivered().empty());
}

TEST_F(SimEventStreamTest, PostedEventsReenterTheTapAfterTheCurrentEventIsThrough) {
    std::vector<std::int64_t> seen;
    auto remapper = tap([&](Event event) -> std::optional<Event> {
        seen.push_back(keyCodeOf(event));
        if (event.integerField(EventField::sourceUserData) == ownMarker) {
            return event;
        }
        if (keyCodeOf(event) == 0) {  // a: replaced by x down, x up
            for (const bool down : {true, false}) {
                auto synthetic = events.createKeyboardEvent(7, down);
                synthetic->setIntegerField(EventField::sourceUserData, ownMarker);
                events.postAtHidLevel(*synthetic);
            }
            EXPECT_TRUE(world.delivered().empty());  // nothing re-enters mid-callback
            return std::nullopt;
        }
        return event;
    });
    world.press(board, SimUsage::letter('a'));

    EXPECT_EQ(seen, (std::vector<std::int64_t>{0, 7, 7}));
    ASSERT_EQ(world.delivered().size(), 2u);
    EXPECT_EQ(world.delivered()[0].type(), EventType::keyDown);
    EXPECT_EQ(world.delivered()[1].type(), EventType::keyUp);
    EXPECT_EQ(world.delivered()[0].integerField(EventField::sendingServiceId), 0);
}

TEST_F(SimEventStreamTest, EventsPostedFromOutsideATapPassTheTapsAtOnce) {
    int seen = 0;
    auto observer = tap([&](Event event) -> std::optional<Event> {
        ++seen;
        return event;
    });
    events.postAtHidLevel(*events.createKeyboardEvent(49, true));
    EXPECT_EQ(seen, 1);
    EXPECT_EQ(world.takeDelivered().size(), 1u);
    EXPECT_TRUE(world.delivered().empty());
}

TEST_F(SimEventStreamTest, MaskAndDisabledTapsLetEventsBy) {
    int seen = 0;
    auto counting = tap([&](Event) -> std::optional<Event> {
        ++seen;
        return std::nullopt;
    });
    const SimDeviceId mouse = world.plug(SimDeviceSpec::mouse());
    world.press(mouse, SimUsage::button(1));  // left and right buttons are not in the mask
    world.press(mouse, SimUsage::button(2));
    EXPECT_EQ(seen, 0);
    EXPECT_EQ(world.delivered().size(), 2u);

    counting->setEnabled(false);
    EXPECT_FALSE(counting->isEnabled());
    world.press(board, SimUsage::escape);
    EXPECT_EQ(seen, 0);
    EXPECT_EQ(world.delivered().size(), 3u);
}

TEST_F(SimEventStreamTest, ADisabledTapHearsWhyWithItsNextEventAndMayReenableItself) {
    struct Case {
        TapDisableReason reason;
        EventType notification;
    };
    for (const Case testCase : {Case{TapDisableReason::timeout, EventType::tapDisabledByTimeout},
                                Case{TapDisableReason::userInput, EventType::tapDisabledByUserInput}}) {
        std::vector<EventType> seen;
        EventTap* self = nullptr;
        auto remapper = tap([&](Event event) -> std::optional<Event> {
            seen.push_back(event.type());
            if (event.type() == testCase.notification) {
                self->setEnabled(true);
                return event;
            }
            return std::nullopt;
        });
        self = remapper.get();

        world.disableTaps(testCase.reason);
        EXPECT_FALSE(remapper->isEnabled());
        world.press(board, SimUsage::escape);
        EXPECT_EQ(seen, (std::vector<EventType>{testCase.notification, EventType::keyDown}));
        EXPECT_TRUE(world.takeDelivered().empty());
    }
}

TEST_F(SimEventStreamTest, ATapLeftDisabledMissesTheEventAfterItsNotification) {
    std::vector<EventType> seen;
    auto passive = tap([&](Event event) -> std::optional<Event> {
        seen.push_back(event.type());
        return std::nullopt;
    });
    world.disableTaps(TapDisableReason::timeout);
    world.press(board, SimUsage::escape);
    world.release(board, SimUsage::escape);
    EXPECT_EQ(seen, (std::vector<EventType>{EventType::tapDisabledByTimeout}));
    EXPECT_EQ(world.delivered().size(), 2u);
}

TEST_F(SimEventStreamTest, TapsNeedAccessibility) {
    world.setAccessibilityGranted(false);
    EXPECT_FALSE(world.isAccessibilityTrusted(AccessibilityPrompt::noPrompt));
    EXPECT_EQ(events.createSessionTap(TapPlacement::headInsert, engineMask,
                                      [](Event event) -> std::optional<Event> { return event; }),
              nullptr);
    EXPECT_FALSE(world.isAccessibilityTrusted(AccessibilityPrompt::promptIfNotTrusted));
    EXPECT_EQ(world.accessibilityPromptRequests(), 1);

    world.setAccessibilityGranted(true);
    EXPECT_TRUE(world.isAccessibilityTrusted(AccessibilityPrompt::noPrompt));
    EXPECT_EQ(world.accessibilityPromptRequests(), 1);
    EXPECT_NE(events.createSessionTap(TapPlacement::headInsert, engineMask,
                                      [](Event event) -> std::optional<Event> { return event; }),
              nullptr);
}

TEST_F(SimEventStreamTest, CreatedEventsCarryWhatTheyWereMadeWith) {
    world.setPointerLocation({120, 45});
    EXPECT_EQ(events.pointerLocation(), (Point{120, 45}));

    const auto key = events.createKeyboardEvent(54, false).value();
    EXPECT_EQ(key.type(), EventType::keyUp);
    EXPECT_EQ(keyCodeOf(key), 54);
    EXPECT_EQ(key.flags(), 0u);

    const auto mouse = events.createMouseEvent(EventType::otherMouseDown, {3, 4}, 2).value();
    EXPECT_EQ(mouse.integerField(EventField::mouseButtonNumber), 2);
    EXPECT_EQ(mouse.location(), (Point{3, 4}));

    const auto media = events.createSystemDefinedEvent({}, 0, mediaKeySubtype, 0xA00, -1).value();
    EXPECT_EQ(media.type(), EventType::systemDefined);
    EXPECT_EQ(media.subtype(), 8);
    EXPECT_EQ(media.data1(), 0xA00);
    EXPECT_EQ(media.data2(), -1);
}

TEST_F(SimEventStreamTest, EventCreationFailsForTheNextNCreations) {
    world.failNextEventCreations(2);
    EXPECT_EQ(events.createKeyboardEvent(0, true), std::nullopt);
    EXPECT_EQ(events.createSystemDefinedEvent({}, 0, mediaKeySubtype, 0, -1), std::nullopt);
    EXPECT_NE(events.createMouseEvent(EventType::otherMouseUp, {}, 3), std::nullopt);
}

TEST(EventTest, FieldsWrittenAsZeroCompareEqualToFieldsNeverWritten) {
    Event written(EventType::keyDown);
    written.setIntegerField(EventField::sourceUserData, 7);
    written.setIntegerField(EventField::sourceUserData, 0);
    EXPECT_EQ(written, Event(EventType::keyDown));
    EXPECT_EQ(eventMaskBit(EventType::tapDisabledByTimeout), 0u);
    EXPECT_EQ(eventMaskBit(EventType::keyDown) | eventMaskBit(EventType::keyUp) |
                  eventMaskBit(EventType::flagsChanged) | eventMaskBit(EventType::systemDefined) |
                  eventMaskBit(EventType::otherMouseDown) | eventMaskBit(EventType::otherMouseUp),
              engineMask);
}

TEST(EventTest, IntegerFieldsKeepAll64BitsAndCompareWhatReads) {
    const std::int64_t beyondInt = std::int64_t{1} << 32;
    Event event(EventType::keyDown);
    event.setIntegerField(EventField::sendingServiceId, beyondInt + 0xA03);
    event.setIntegerField(EventField::keyboardKeycode, beyondInt);
    event.setIntegerField(EventField::mouseButtonNumber, -1);
    EXPECT_EQ(event.integerField(EventField::keyboardKeycode), beyondInt);
    EXPECT_EQ(event.integerField(EventField::sendingServiceId), beyondInt + 0xA03);
    EXPECT_EQ(event.integerField(EventField::mouseButtonNumber), -1);
    EXPECT_EQ(event.integerField(EventField::sourceUserData), 0);

    // The same fields written in another order, one of them twice and one cleared on the way.
    Event other(EventType::keyDown);
    other.setIntegerField(EventField::mouseButtonNumber, -1);
    other.setIntegerField(EventField::sourceUserData, 5);
    other.setIntegerField(EventField::keyboardKeycode, 3);
    other.setIntegerField(EventField::sendingServiceId, beyondInt + 0xA03);
    other.setIntegerField(EventField::keyboardKeycode, beyondInt);
    EXPECT_NE(other, event);
    other.setIntegerField(EventField::sourceUserData, 0);
    EXPECT_EQ(other, event);
    other.setIntegerField(EventField::keyboardKeycode, beyondInt + 1);
    EXPECT_NE(other, event);

    // Fields beyond the named ones are kept too, up to the capacity.
    Event wide;
    for (std::uint32_t number = 1; number <= Event::fieldCapacity; ++number) {
        wide.setIntegerField(static_cast<EventField>(100 - number), number);
    }
    for (std::uint32_t number = 1; number <= Event::fieldCapacity; ++number) {
        EXPECT_EQ(wide.integerField(static_cast<EventField>(100 - number)), number);
    }
    EXPECT_THROW(wide.setIntegerField(static_cast<EventField>(1), 1), std::length_error);
    wide.setIntegerField(static_cast<EventField>(99), 0);
    wide.setIntegerField(static_cast<EventField>(1), 1);
    EXPECT_EQ(wide.integerField(static_cast<EventField>(1)), 1);
    EXPECT_EQ(wide.integerField(static_cast<EventField>(99)), 0);
}

}  // namespace
}  // namespace quillbeam
