#include "QuillbeamWispCore/TapProcessor.hpp"

#include "QuillbeamWispCoreTests/TapStream.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace quillbeam {
namespace {

using namespace std::chrono_literals;
using tapstream::at;

const DeviceIdentity kPad{100, 200};
const DeviceIdentity kOther{300, 400};

// events: [left_command down, c down, c up, left_command up]
const Output kCopy = Output::chord({Modifier::command}, Key("c"));
// events: [left_shift down, left_shift up]
const Output kShift = Output::modifiers({Modifier::shift});
// events: [volume_increment down, volume_increment up]
const Output kLouder = Output::sequence({Key("volume_increment", Key::Kind::consumerKeyCode)});

using Entry = MappingTable::CompiledIdentity;

Entry chordsAS() {
    Entry e;
    e.chords.push_back({{"a", "s"}, kCopy});
    return e;
}

Entry withSingleF1(Entry e) {
    e.singles.insert_or_assign("f1", MappingTable::SingleAction::fire(kCopy));
    return e;
}

Entry withSwallowZ(Entry e) {
    e.singles.insert_or_assign("z", MappingTable::SingleAction::swallow());
    return e;
}

Entry withRightCommand(Entry e) {
    e.normalization["right_command"] = "left_command";
    return e;
}

struct StreamCase {
    const char* name;
    Entry entry;
    const char* script;
};

void PrintTo(const StreamCase& c, std::ostream* os) { *os << c.name; }

class TapProcessorStreamTest : public testing::TestWithParam<StreamCase> {};

TEST_P(TapProcessorStreamTest, AnswersEveryStep) {
    TapProcessor processor(500ms);
    processor.setSenders({{1, kPad}, {2, kPad}});
    processor.setTable(MappingTable{{{kPad, GetParam().entry}}});
    tapstream::run(processor, GetParam().script);
}

const StreamCase kStreamCases[] = {
    {"SingleFiresOnceAndSwallowsRepeatsAndRelease", withSingleF1({}), R"(
        down f1 @0.00 -> suppress, post [left_command down, c down, c up, left_command up]
        down f1 @0.03 -> suppress
        up f1 @0.10 -> suppress
        down f1 @0.20 -> suppress, post [left_command down, c down, c up, left_command up]
        deadline none
    )"},
    {"ChordCompletes", chordsAS(), R"(
        down a @0.00 -> suppress
        deadline @0.50
        down s @0.10 -> suppress, post [left_command down, c down, c up, left_command up]
        deadline none
        up a @0.20 -> suppress
        up s @0.25 -> suppress
        up s @0.30 -> pass
    )"},
    {"FlushReplaysExpiredPress", chordsAS(), R"(
        down a @0.00 -> suppress
        flush @0.49 -> nothing
        flush @0.60 -> replay [a down]
        deadline none
        up a @0.70 -> pass
    )"},
    {"FlushAtTheDeadlineItself", chordsAS(), R"(
        down a @0.00 -> suppress
        flush @0.50 -> replay [a down]
    )"},
    {"ReleaseOfHeldPressReplaysBoth", chordsAS(), R"(
        down a @0.00 -> suppress
        up a @0.10 -> suppress, replay [a down, a up]
        deadline none
    )"},
    {"UnboundPressFlushesHoldAndGoesBehindIt", chordsAS(), R"(
        down a @0.00 -> suppress
        down x @0.10 -> suppress, replay [a down, x down]
        up x @0.15 -> pass
        up a @0.20 -> pass
    )"},
    // An event after the deadline but before the timer ran finds the hold given up first.
    {"ExpiredHoldGoesOutBeforeTheNewDecision", chordsAS(), R"(
        down a @0.00 -> suppress
        down s @0.70 -> replay [a down], suppress
        deadline @1.20
    )"},
    {"ExpiryCountsFromTheDeadlineItself", chordsAS(), R"(
        down a @0.00 -> suppress
        down x @0.50 -> suppress, replay [a down, x down]
        up x @0.60 -> pass
        up a @0.65 -> pass
    )"},
    {"ExpiredReplayGoesBeforeTheFiredAction", withSingleF1(chordsAS()), R"(
        down a @0.00 -> suppress
        down f1 @0.70 -> replay [a down], suppress, post [left_command down, c down, c up, left_command up]
    )"},
    {"ExpiredReplayGoesBeforeARenamedModifier", withRightCommand(chordsAS()), R"(
        down a @0.00 -> suppress
        down right_command @0.70 -> suppress, replay [a down, left_command down]
        up right_command @0.80 -> rewrite left_command
    )"},
    {"ReleaseAfterExpiryGoesBehindItsOwnPress", chordsAS(), R"(
        down a @0.00 -> suppress
        up a @0.70 -> suppress, replay [a down, a up]
        deadline none
        flush @2.00 -> nothing
    )"},
    {"LaterPressesDoNotMoveTheDeadline", chordsAS(), R"(
        down a @0.00 -> suppress
        down a @0.30 -> suppress
        deadline @0.50
        up a @0.40 -> suppress, replay [a down, a down, a up]
    )"},
    {"RepeatOfConsumedMemberIsSwallowed", chordsAS(), R"(
        down a @0.00 -> suppress
        down s @0.10 -> suppress, post [left_command down, c down, c up, left_command up]
        down s @0.40 -> suppress
        down a @0.45 -> suppress
        deadline none
    )"},
    {"NormalisedModifierIsRenamedBothWays", withRightCommand({}), R"(
        down right_command @0.00 -> rewrite left_command
        up right_command @0.10 -> rewrite left_command
        down right_shift @0.20 -> pass
        up right_shift @0.30 -> pass
    )"},
    {"SwallowedKeyPostsNothing", withSwallowZ({}), R"(
        down z @0.00 -> suppress
        up z @0.10 -> suppress
    )"},
    {"SwallowReplaysHoldFirst", withSwallowZ(chordsAS()), R"(
        down a @0.00 -> suppress
        down z @0.10 -> suppress, replay [a down]
        up z @0.20 -> suppress
        up a @0.30 -> pass
    )"},
    {"SingleReplaysHoldBeforeFiring", withSingleF1(chordsAS()), R"(
        down a @0.00 -> suppress
        down f1 @0.10 -> suppress, replay [a down], post [left_command down, c down, c up, left_command up]
        deadline none
    )"},
    {"NormalisationReplaysHoldAfterRenaming", withRightCommand(chordsAS()), R"(
        down a @0.00 -> suppress
        down right_command @0.10 -> rewrite left_command, replay [a down]
        up right_command @0.20 -> rewrite left_command
    )"},
    {"UnheldReleaseWithHoldPending", chordsAS(), R"(
        down a @0.00 -> suppress
        up q @0.10 -> pass
        deadline @0.50
    )"},
    // The held press is dropped unseen, so its release is too; a key taken stays taken.
    {"TableAssignmentDropsTheHoldAndKeepsWhatIsDown", withSingleF1(chordsAS()), R"(
        down a @0.00 -> suppress
        table again
        deadline none
        flush @1.00 -> nothing
        up a @0.10 -> suppress
        up a @0.15 -> pass
        down f1 @1.10 -> suppress, post [left_command down, c down, c up, left_command up]
        table again
        down f1 @1.15 -> suppress
        up f1 @1.20 -> suppress
        down f1 @1.30 -> suppress, post [left_command down, c down, c up, left_command up]
    )"},
    // Senders 1 and 2 are two HID services of one pad: its keyboard and its consumer interface.
    {"ServicesOfOneDeviceShareTheHold", chordsAS(), R"(
        #1 down a @0.00 -> suppress
        #2 down s @0.20 -> suppress, post [left_command down, c down, c up, left_command up]
        deadline none
        #1 up a @0.30 -> suppress
        #2 up s @0.35 -> suppress
    )"},
    {"HeldPressesOfBothServicesReplayInArrivalOrder", chordsAS(), R"(
        #2 down s @0.00 -> suppress
        #1 down x @0.10 -> suppress, replay [#2 s down, #1 x down]
        #2 up s @0.20 -> pass
    )"},
    // A key's release and its repeats follow the decision its press got, whatever changed since.
    {"APressMadeWhilePausedIsReleasedUntouched", withSingleF1(chordsAS()), R"(
        pause
        down f1 @0.00 -> pass
        down a @0.01 -> pass
        resume
        down f1 @0.50 -> pass
        up f1 @0.60 -> pass
        down a @0.61 -> pass
        up a @0.62 -> pass
        down f1 @0.70 -> suppress, post [left_command down, c down, c up, left_command up]
    )"},
    {"AKeyDownBeforeAPauseKeepsItsDecision", withRightCommand(withSingleF1({})), R"(
        down f1 @0.00 -> suppress, post [left_command down, c down, c up, left_command up]
        down right_command @0.05 -> rewrite left_command
        pause
        down f1 @0.50 -> suppress
        up f1 @0.60 -> suppress
        up right_command @0.70 -> rewrite left_command
        down right_command @0.80 -> pass
        up right_command @0.90 -> pass
    )"},
    {"AHeldMemberReleasedWhilePausedGoesWithItsPress", chordsAS(), R"(
        down a @0.00 -> suppress
        pause
        up a @0.10 -> suppress, replay [a down, a up]
        deadline none
        flush @0.60 -> nothing
    )"},
    {"AReplayedMembersRepeatsPassAndNoLongerMakeAChord", chordsAS(), R"(
        down a @0.00 -> suppress
        flush @0.50 -> replay [a down]
        down a @0.55 -> pass
        down s @0.60 -> suppress
        down a @0.65 -> suppress, replay [s down, a down]
        up a @0.70 -> pass
        up s @0.75 -> pass
    )"},
    {"ARenamedModifierIsReleasedRenamedAfterTheTableLosesIt", withRightCommand({}), R"(
        down right_command @0.00 -> rewrite left_command
        table none
        up right_command @0.10 -> rewrite left_command
        up right_command @0.20 -> pass
    )"},
    {"ASenderThatLeavesIsJudgedUntilItsKeysAreUp", withRightCommand(withSingleF1({})), R"(
        down right_command @0.00 -> rewrite left_command
        down f1 @0.01 -> suppress, post [left_command down, c down, c up, left_command up]
        senders none
        down f1 @0.05 -> suppress
        up f1 @0.10 -> suppress
        up right_command @0.20 -> rewrite left_command
        down f1 @0.30 -> pass
        up f1 @0.40 -> pass
    )"},
};

INSTANTIATE_TEST_SUITE_P(, TapProcessorStreamTest, testing::ValuesIn(kStreamCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Entries whose names overlap: the first complete chord among those holding the name fires; chords
// beat singles and normalisation for the same name; held presses of every kind keep their kind.
struct OverlapCase {
    const char* name;
    const char* script;
};

void PrintTo(const OverlapCase& c, std::ostream* os) { *os << c.name; }

class TapProcessorOverlapTest : public testing::TestWithParam<OverlapCase> {};

TEST_P(TapProcessorOverlapTest, AnswersEveryStep) {
    Entry e;
    e.chords.push_back({{"a", "b"}, kShift});
    e.chords.push_back({{"a", "c"}, kCopy});
    e.chords.push_back({{"mute", "button3", "d"}, kLouder});
    e.chords.push_back({{"a", "b", "d"}, kCopy});
    e.singles.insert_or_assign("a", MappingTable::SingleAction::fire(kLouder));
    e.normalization["b"] = "left_shift";
    TapProcessor processor(500ms);
    processor.setSenders({{1, kPad}});
    processor.setTable(MappingTable{{{kPad, e}}});
    tapstream::run(processor, GetParam().script);
}

const OverlapCase kOverlapCases[] = {
    {"FirstCompleteChordOfTheNameFires", R"(
        down a @0.00 -> suppress
        down c @0.10 -> suppress, post [left_command down, c down, c up, left_command up]
    )"},
    {"EarlierChordWinsWhenBothComplete", R"(
        down b @0.00 -> suppress
        down d @0.05 -> suppress
        down a @0.10 -> suppress, post [left_shift down, left_shift up]
        up d @0.20 -> suppress
        up b @0.30 -> suppress
    )"},
    {"CompletingChordDiscardsUnrelatedHeldPresses", R"(
        down mute @0.00 -> suppress
        down a @0.10 -> suppress
        down b @0.20 -> suppress, post [left_shift down, left_shift up]
        up mute @0.30 -> suppress
    )"},
    {"HeldPressesKeepTheirKinds", R"(
        down mute @0.00 -> suppress
        down button3 @0.10 -> suppress
        up button3 @0.20 -> suppress, replay [mute down, button3 down, button3 up]
    )"},
    {"ThreeKeyChord", R"(
        down button3 @0.00 -> suppress
        down mute @0.10 -> suppress
        down d @0.20 -> suppress, post [volume_increment down, volume_increment up]
        up mute @0.30 -> suppress
        up button3 @0.30 -> suppress
        up d @0.30 -> suppress
    )"},
};

INSTANTIATE_TEST_SUITE_P(, TapProcessorOverlapTest, testing::ValuesIn(kOverlapCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A paused device or one without an entry keeps only which keys are down, and nothing once they
// are up again.
TEST(TapProcessorTest, PassesUntouchedAndHoldsNothing) {
    Entry e = withSingleF1(chordsAS());
    struct Case {
        const char* why;
        std::int64_t sender;
    };
    for (const Case& c : {Case{"unresolved sender", 9}, Case{"identity without entry", 2}, Case{"paused identity", 1}}) {
        SCOPED_TRACE(c.why);
        TapProcessor processor(500ms);
        processor.setTable(MappingTable{{{kPad, e}}});
        processor.setSenders({{1, kPad}, {2, kOther}});
        processor.paused = {kPad};
        for (const char* name : {"a", "f1", "x"}) {
            EXPECT_EQ(processor.process(tapstream::event(c.sender, name, true), at(0)), TapActions{TapAction::pass()});
            EXPECT_EQ(processor.process(tapstream::event(c.sender, name, false), at(0)), TapActions{TapAction::pass()});
        }
        const auto state = processor.state(c.sender);
        EXPECT_TRUE(!state || *state == TapProcessor::SenderState{});
        EXPECT_EQ(processor.nextDeadline(), std::nullopt);
    }
}

TEST(TapProcessorTest, DevicesHoldApartEachWithItsOwnDeadline) {
    TapProcessor processor(500ms);
    processor.setSenders({{1, kPad}, {2, kPad}, {3, kOther}});
    processor.setTable(MappingTable{{{kPad, chordsAS()}, {kOther, chordsAS()}}});
    tapstream::run(processor, R"(
        #1 down a @0.00 -> suppress
        #3 down s @0.20 -> suppress
        deadline @0.50
        flush @0.55 -> replay [#1 a down]
        deadline @0.70
        #2 down s @0.60 -> suppress
        #3 up s @0.65 -> suppress, replay [s down, s up]
        deadline @1.10
        flush @1.10 -> replay [#2 s down]
    )");
}

TEST(TapProcessorTest, HeldPressesAreReplayedWithTheFlagsTheyCameWith) {
    constexpr std::uint64_t shift = 0x20002;
    const TapEvent a{1, TapEvent::Kind::keyDown, "a", shift};
    const TapEvent x{1, TapEvent::Kind::keyDown, "x", shift};
    const TapEvent aUp{1, TapEvent::Kind::keyUp, "a", shift};
    const struct {
        const char* how;
        TapEvent next;
        double at;
        std::vector<TapEvent> replayed;
    } rows[] = {
        {"another key", x, 0.1, {a, x}},
        {"an early release", aUp, 0.1, {a, aUp}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.how);
        TapProcessor processor(500ms);
        processor.setSenders({{1, kPad}});
        processor.setTable(MappingTable{{{kPad, chordsAS()}}});
        processor.process(a, at(0));
        EXPECT_EQ(processor.process(row.next, at(row.at)),
                  (TapActions{TapAction::suppress(), TapAction::replay(row.replayed)}));
    }
    TapProcessor processor(500ms);
    processor.setSenders({{1, kPad}});
    processor.setTable(MappingTable{{{kPad, chordsAS()}}});
    processor.process(a, at(0));
    EXPECT_EQ(processor.flush(at(0.5)), std::vector<TapAction>{TapAction::replay({a})});
}

TEST(TapProcessorTest, PausingKeepsPendingHoldAndResumingContinuesIt) {
    TapProcessor processor(500ms);
    processor.setSenders({{1, kPad}});
    processor.setTable(MappingTable{{{kPad, chordsAS()}}});
    EXPECT_EQ(processor.process(tapstream::event(1, "a", true), at(0)), TapActions{TapAction::suppress()});
    processor.paused.insert(kPad);
    EXPECT_EQ(processor.process(tapstream::event(1, "s", true), at(0.1)), TapActions{TapAction::pass()});
    EXPECT_EQ(processor.nextDeadline(), at(0.5));
    processor.paused.clear();
    tapstream::run(processor, "up a @0.20 -> suppress, replay [a down, a up]");
}

TEST(TapProcessorTest, StateKeepsTheSpecifiedFields) {
    TapProcessor processor(500ms);
    processor.setSenders({{1, kPad}});
    processor.setTable(MappingTable{{{kPad, withSingleF1(chordsAS())}}});
    EXPECT_EQ(processor.state(1), std::nullopt);
    processor.process(tapstream::event(1, "f1", true), at(0));
    processor.process(tapstream::event(1, "a", true), at(0.1));
    const TapProcessor::SenderState expected{{tapstream::event(1, "a", true)}, {"a"}, at(0.6), {"f1"}};
    EXPECT_EQ(processor.state(1), expected);
    processor.flush(at(0.6));
    EXPECT_EQ(processor.state(1), (TapProcessor::SenderState{{}, {}, std::nullopt, {"f1"}}));
}

TEST(TapProcessorTest, StateFollowsSenderMovedToAnotherIdentity) {
    Entry other;
    other.singles.insert_or_assign("q", MappingTable::SingleAction::swallow());
    TapProcessor processor(500ms);
    processor.setSenders({{1, kPad}});
    processor.setTable(MappingTable{{{kPad, withSingleF1({})}, {kOther, other}}});
    processor.process(tapstream::event(1, "f1", true), at(0));
    processor.setSenders({{1, kOther}});
    // The press was taken under the old identity; its release is still swallowed.
    tapstream::run(processor, R"(
        up f1 @0.10 -> suppress
        down f1 @0.20 -> pass
    )");
}

// Beyond the first 64 interned names a sender's held and consumed names live outside the inline
// word: chord members on both sides of that line, singles and a normalisation beyond it.
TEST(TapProcessorTest, TablesOfManyNamesKeepEveryNamesState) {
    Entry e;
    for (int i = 0; i < 200; i += 2) {
        e.chords.push_back({{"k" + std::to_string(i), "k" + std::to_string(i + 1)}, kShift});
    }
    e.chords.push_back({{"k3", "k150", "k199"}, kCopy});
    e.singles.insert_or_assign("swallowed", MappingTable::SingleAction::swallow());
    e.singles.insert_or_assign("fired", MappingTable::SingleAction::fire(kLouder));
    e.normalization["right_command"] = "left_command";
    TapProcessor processor(500ms);
    processor.setSenders({{1, kPad}});
    processor.setTable(MappingTable{{{kPad, e}}});
    tapstream::run(processor, R"(
        down k150 @0.00 -> suppress
        down k3 @0.01 -> suppress
        down k199 @0.02 -> suppress, post [left_command down, c down, c up, left_command up]
        down fired @0.03 -> suppress, post [volume_increment down, volume_increment up]
        down swallowed @0.04 -> suppress
        down k63 @0.05 -> suppress
        down k120 @0.06 -> suppress
    )");
    const TapProcessor::SenderState expected{{tapstream::event(1, "k63", true), tapstream::event(1, "k120", true)},
                                             {"k120", "k63"},
                                             at(0.55),
                                             {"fired", "k150", "k199", "k3", "swallowed"}};
    EXPECT_EQ(processor.state(1), expected);
    tapstream::run(processor, R"(
        down k121 @0.07 -> suppress, post [left_shift down, left_shift up]
        up k150 @0.10 -> suppress
        up k3 @0.11 -> suppress
        down k3 @0.12 -> suppress
        down right_command @0.13 -> rewrite left_command, replay [k3 down]
        up fired @0.14 -> suppress
        up swallowed @0.15 -> suppress
        up k199 @0.16 -> suppress
    )");
    EXPECT_EQ(processor.state(1), (TapProcessor::SenderState{{}, {}, std::nullopt, {"k120", "k121", "k63"}}));
}

TEST(TapActionTest, ComparesKindAndPayload) {
    const std::vector<TapEvent> one{tapstream::event(1, "a", true)};
    EXPECT_EQ(TapAction::post(one), TapAction::post(one));
    EXPECT_NE(TapAction::post(one), TapAction::replay(one));
    EXPECT_NE(TapAction::replay(one), TapAction::replay({}));
    EXPECT_EQ(TapAction::rewrite("left_shift"), TapAction::rewrite("left_shift"));
    EXPECT_NE(TapAction::rewrite("left_shift"), TapAction::rewrite("left_option"));
    EXPECT_NE(TapAction::pass(), TapAction::suppress());
    EXPECT_TRUE(TapAction::pass().events().empty());
    EXPECT_EQ(TapAction::replay(one).events(), one);
}

TEST(TapActionsTest, HoldsUpToFourInOrderAndCopies) {
    TapActions actions{TapAction::suppress(), TapAction::replay({tapstream::event(1, "a", true)})};
    actions.push_back(TapAction::rewrite("left_command"));
    actions.push_back(TapAction::pass());
    EXPECT_THROW(actions.push_back(TapAction::pass()), std::length_error);
    TapActions copy = actions;
    TapActions moved = std::move(copy);
    ASSERT_EQ(moved.size(), 4u);
    EXPECT_EQ(moved, actions);
    EXPECT_EQ(moved[2], TapAction::rewrite("left_command"));
    moved = TapActions{TapAction::pass()};
    EXPECT_EQ(moved.toVector(), std::vector<TapAction>{TapAction::pass()});
}

}  // namespace
}  // namespace quillbeam
