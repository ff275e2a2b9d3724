#include "EngineWorld.hpp"

namespace quillbeam::testing {
namespace {

// The pieces of the callback on their own: carrying out actions, rewriting, translating, building.
using TapEnginePartsTest = EngineWorld;

Event keyboardEvent(EventType type, std::int64_t keyCode, EventFlags flags = 0) {
    Event event(type);
    event.setIntegerField(EventField::keyboardKeycode, keyCode);
    event.setFlags(flags);
    return event;
}

TEST_F(TapEnginePartsTest, TheLastPassSuppressOrRewriteDecidesTheInterceptedEvent) {
    const auto e = TapAction::post(std::vector<TapEvent>{{0, TapEvent::Kind::keyDown, "x"}, {0, TapEvent::Kind::keyUp, "x"}});
    const auto h = TapAction::replay(std::vector<TapEvent>{{7, TapEvent::Kind::keyDown, "a"}});
    const auto pass = TapAction::pass();
    const auto suppress = TapAction::suppress();
    const struct {
        const char* what;
        std::vector<TapAction> actions;
        std::vector<std::string> posted;
        bool goesOn;
    } cases[] = {
        {"none", {}, {}, true},
        {"pass", {pass}, {}, true},
        {"suppress", {suppress}, {}, false},
        {"rewrite", {TapAction::rewrite("left_command")}, {}, true},
        {"post alone", {e}, {"down x (own)", "up x (own)"}, true},
        {"post, suppress", {e, suppress}, {"down x (own)", "up x (own)"}, false},
        {"replay, pass", {h, pass}, {"down a (own)"}, true},
        {"replay, suppress", {h, suppress}, {"down a (own)"}, false},
        {"suppress, pass", {suppress, pass}, {}, true},
        {"suppress, rewrite", {suppress, TapAction::rewrite("left_command")}, {}, true},
    };
    const Event intercepted = keyboardEvent(EventType::keyDown, 122);
    for (const auto& row : cases) {
        SCOPED_TRACE(row.what);
        const auto result = engine->carryOut(row.actions, intercepted);
        EXPECT_EQ(received(), row.posted);
        EXPECT_EQ(result.has_value(), row.goesOn);
        if (result) {
            EXPECT_EQ(*result, intercepted);
        }
    }
}

TEST_F(TapEnginePartsTest, RewritingChangesTheKeyCodeAndMovesTheSideBit) {
    const std::int64_t beyondInt = std::int64_t{1} << 32;
    const auto right = bitsOf("right_command");
    const auto left = bitsOf("left_command");
    const EventFlags shift = bitsOf("left_shift").generic | bitsOf("left_shift").device;
    const struct {
        const char* what;
        Event event;
        std::string target;
        std::int64_t keyCode;
        EventFlags flags;
    } cases[] = {
        {"right command held", keyboardEvent(EventType::flagsChanged, right.keyCode, right.generic | right.device | shift),
         "left_command", left.keyCode, left.generic | left.device | shift},
        {"right command released", keyboardEvent(EventType::flagsChanged, right.keyCode, shift), "left_command",
         left.keyCode, shift},
        {"target no modifier", keyboardEvent(EventType::flagsChanged, right.keyCode, right.generic | right.device), "a",
         right.keyCode, right.generic | right.device},
        {"key no modifier", keyboardEvent(EventType::keyDown, 0, right.device), "left_command", 0, right.device},
        // Not right command with the high bits cut off: a code no key has, so nothing to move.
        {"key code beyond an int", keyboardEvent(EventType::flagsChanged, beyondInt + right.keyCode, right.device),
         "left_command", beyondInt + right.keyCode, right.device},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.what);
        const std::vector<TapAction> actions{TapAction::rewrite(row.target)};
        const auto result = engine->carryOut(actions, row.event);
        ASSERT_TRUE(result.has_value());
        EXPECT_EQ(result->integerField(EventField::keyboardKeycode), row.keyCode);
        EXPECT_EQ(result->flags(), row.flags);
        EXPECT_EQ(result->type(), row.event.type());
    }
}

TEST_F(TapEnginePartsTest, TranslationNamesTheFourFamilies) {
    const std::int64_t beyondInt = std::int64_t{1} << 32;
    const auto right = bitsOf("right_command");
    const auto media = [](std::int16_t subtype, std::int64_t data1) {
        Event event(EventType::systemDefined);
        event.setSubtype(subtype);
        event.setData1(data1);
        return event;
    };
    const auto mouse = [](EventType type, std::int64_t button) {
        Event event(type);
        event.setIntegerField(EventField::mouseButtonNumber, button);
        return event;
    };
    using Kind = TapEvent::Kind;
    const struct {
        const char* what;
        Event event;
        std::optional<TapEvent> expected;
    } cases[] = {
        {"key down", keyboardEvent(EventType::keyDown, 122), TapEvent{5, Kind::keyDown, "f1"}},
        {"key up", keyboardEvent(EventType::keyUp, 0), TapEvent{5, Kind::keyUp, "a"}},
        {"key without a name", keyboardEvent(EventType::keyDown, 0x7F0), std::nullopt},
        // Fields are 64-bit: codes beyond an int are no key, not the key of their low bits.
        {"key code 2^32", keyboardEvent(EventType::keyDown, beyondInt), std::nullopt},
        {"key code 2^32 + f1", keyboardEvent(EventType::keyUp, beyondInt + 122), std::nullopt},
        {"negative key code", keyboardEvent(EventType::keyDown, -beyondInt), std::nullopt},
        {"modifier code beyond an int",
         keyboardEvent(EventType::flagsChanged, beyondInt + right.keyCode, right.generic | right.device), std::nullopt},
        {"modifier pressed", keyboardEvent(EventType::flagsChanged, right.keyCode, right.generic | right.device),
         TapEvent{5, Kind::keyDown, "right_command"}},
        {"modifier released, the other side held",
         keyboardEvent(EventType::flagsChanged, right.keyCode, right.generic | bitsOf("left_command").device),
         TapEvent{5, Kind::keyUp, "right_command"}},
        {"flags of no modifier", keyboardEvent(EventType::flagsChanged, 0, right.device), std::nullopt},
        {"media down", media(8, 0x70A00), TapEvent{5, Kind::consumerDown, "mute"}},
        {"media up", media(8, 0x70B00), TapEvent{5, Kind::consumerUp, "mute"}},
        {"media high bits beyond 32 ignored", media(8, (std::int64_t{1} << 40) | 0x10A00),
         TapEvent{5, Kind::consumerDown, "volume_decrement"}},
        {"another subtype", media(7, 0x70A00), std::nullopt},
        {"unknown media key", media(8, 0x630A00), std::nullopt},
        {"third button down", mouse(EventType::otherMouseDown, 2), TapEvent{5, Kind::pointingDown, "button3"}},
        {"fifth button up", mouse(EventType::otherMouseUp, 4), TapEvent{5, Kind::pointingUp, "button5"}},
        {"left button", mouse(EventType::leftMouseDown, 0), std::nullopt},
        {"button number beyond an int", mouse(EventType::otherMouseDown, beyondInt + 2), std::nullopt},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(TapEngine::translate(row.event, 5), row.expected);
    }
}

TEST_F(TapEnginePartsTest, BuiltKeyEventsCarryTheRunningModifierWord) {
    const auto shift = bitsOf("left_shift");
    const EventFlags both = shift.generic | shift.device;
    const std::vector<TapEvent> list{{0, TapEvent::Kind::keyDown, "left_shift"},
                                     {0, TapEvent::Kind::keyDown, "a"},
                                     {0, TapEvent::Kind::keyUp, "a"},
                                     {0, TapEvent::Kind::keyUp, "left_shift"}};
    for (int call = 0; call < 2; ++call) {  // each call starts again from 0
        const auto built = engine->buildEvents(list);
        EXPECT_EQ(describe(built), (std::vector<std::string>{"flags left_shift (own)", "down a (own)", "up a (own)",
                                                             "flags left_shift (own)"}));
        ASSERT_EQ(built.size(), 4u);
        EXPECT_EQ(built[0].flags(), both);
        EXPECT_EQ(built[1].flags(), both);
        EXPECT_EQ(built[2].flags(), both);
        EXPECT_EQ(built[3].flags(), 0u);
    }
}

TEST_F(TapEnginePartsTest, BuildingFollowsEachKeysFamily) {
    world.setPointerLocation(Point{40, 30});
    const auto option = bitsOf("left_option");
    const std::vector<TapEvent> list{{0, TapEvent::Kind::consumerDown, "volume_increment"},
                                     {0, TapEvent::Kind::consumerUp, "volume_increment"},
                                     {0, TapEvent::Kind::consumerDown, "left_option"},  // a modifier first
                                     {0, TapEvent::Kind::pointingDown, "button3"},
                                     {0, TapEvent::Kind::keyDown, "no_such_key"},  // skipped
                                     {0, TapEvent::Kind::pointingUp, "button3"}};
    const auto built = engine->buildEvents(list);
    ASSERT_EQ(built.size(), 5u);
    EXPECT_EQ(built[0].type(), EventType::systemDefined);
    EXPECT_EQ(built[0].data1(), 0xA00);
    EXPECT_EQ(built[0].data2(), -1);
    EXPECT_EQ(built[0].subtype(), mediaKeySubtype);
    EXPECT_EQ(built[0].flags(), 0u);
    EXPECT_EQ(built[1].data1(), 0xB00);
    EXPECT_EQ(built[2].type(), EventType::flagsChanged);
    EXPECT_EQ(built[2].integerField(EventField::keyboardKeycode), option.keyCode);
    EXPECT_EQ(built[2].flags(), option.generic | option.device);
    EXPECT_EQ(built[3].type(), EventType::otherMouseDown);
    EXPECT_EQ(built[3].integerField(EventField::mouseButtonNumber), 2);
    EXPECT_EQ(built[3].location(), (Point{40, 30}));
    EXPECT_EQ(built[4].type(), EventType::otherMouseUp);
    for (const Event& event : built) {
        EXPECT_TRUE(isOwn(event));
    }
}

TEST_F(TapEnginePartsTest, AnEventThatCannotBeMadeIsSkippedAndTheWordStillMoves) {
    const auto shift = bitsOf("left_shift");
    world.failNextEventCreations(1);
    const auto built = engine->buildEvents(
        {{0, TapEvent::Kind::keyDown, "left_shift"}, {0, TapEvent::Kind::keyDown, "a"}});
    ASSERT_EQ(describe(built), (std::vector<std::string>{"down a (own)"}));
    EXPECT_EQ(built[0].flags(), shift.generic | shift.device);
}

}  // namespace
}  // namespace quillbeam::testing
