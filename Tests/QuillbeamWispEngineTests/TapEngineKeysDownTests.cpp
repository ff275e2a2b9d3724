// What the desktop sees of keys held across pauses, new tables and chord windows, and of chords
// whose members come through two interfaces of the pad.

#include "EngineWorld.hpp"

namespace quillbeam::testing {
namespace {

using TapEngineKeysDownTest = EngineWorld;

// The discovery wizard and the learning path pause the pad while one of its keys may be down.
TEST_F(TapEngineKeysDownTest, AKeyPressedWhilePausedIsReleasedAfterTheResume) {
    engine->apply(padSet({binding(1, Output::chord({Modifier::command}, Key("c")))}));
    engine->setDeviceIgnored(true, padVendor, padProduct);
    world.press(pad, SimUsage::f1);
    engine->setDeviceIgnored(false, padVendor, padProduct);
    world.release(pad, SimUsage::f1);
    EXPECT_EQ(received(), (std::vector<std::string>{"down f1", "up f1"}));
}

TEST_F(TapEngineKeysDownTest, AChordMemberReleasedWhilePausedGoesOutWithItsPress) {
    engine->apply(padSet({binding(2, typing("z"))}));
    world.press(pad, SimUsage::letter('a'));
    engine->setDeviceIgnored(true, padVendor, padProduct);
    world.release(pad, SimUsage::letter('a'));
    loop.advance(1s);
    EXPECT_EQ(received(), (std::vector<std::string>{"down a (own)", "up a (own)"}));
}

// A held member's autorepeat, after its press went out at the deadline, passes; the next member
// then makes no chord with a key the desktop already has down.
TEST_F(TapEngineKeysDownTest, AnAutorepeatedMemberIsNotTakenByALaterChord) {
    engine->apply(padSet({binding(2, typing("z"))}));
    world.press(pad, SimUsage::letter('a'));
    loop.advance(500ms);
    world.press(pad, SimUsage::letter('a'));  // autorepeat
    world.press(pad, SimUsage::letter('s'));
    world.release(pad, SimUsage::letter('a'));
    world.release(pad, SimUsage::letter('s'));
    EXPECT_EQ(received(), (std::vector<std::string>{"down a (own)", "down a", "up a", "down s (own)", "up s (own)"}));
}

TEST_F(TapEngineKeysDownTest, ANormalisedModifierIsReleasedUnderTheNameItWentDownWith) {
    const auto left = bitsOf("left_command");
    for (const char* change : {"applyAll", "pause"}) {
        SCOPED_TRACE(change);
        engine->applyAll({padSet({binding(1, Output::chord({Modifier::command}, Key("c")))}, true)});
        world.press(pad, SimUsage::rightCommand);
        if (std::string(change) == "applyAll") {
            engine->applyAll({padSet({binding(1, typing("z"))})});  // a table without the renaming
        } else {
            engine->setDeviceIgnored(true, padVendor, padProduct);
        }
        world.release(pad, SimUsage::rightCommand);
        engine->setDeviceIgnored(false, padVendor, padProduct);
        const auto events = world.takeDelivered();
        ASSERT_EQ(describe(events), (std::vector<std::string>{"flags left_command", "flags left_command"}));
        EXPECT_EQ(events.at(0).flags(), left.generic | left.device);
        EXPECT_EQ(events.at(1).flags(), 0u);
    }
}

TEST_F(TapEngineKeysDownTest, ReplayedPressesCarryTheModifiersTheyCameWith) {
    engine->apply(padSet({binding(2, typing("z"))}));
    const auto shift = bitsOf("left_shift");
    const EventFlags shifted = shift.generic | shift.device;
    world.press(board, SimUsage::leftShift);
    const std::vector<std::string> ends[] = {{"x"}, {"a"}, {}};  // another key, an early release, the deadline
    for (const auto& end : ends) {
        SCOPED_TRACE(end.empty() ? "deadline" : end.front());
        world.takeDelivered();
        world.press(pad, SimUsage::letter('a'));
        if (end.empty()) {
            loop.advance(500ms);
        } else if (end.front() == "x") {
            world.press(pad, SimUsage::letter('x'));
        } else {
            world.release(pad, SimUsage::letter('a'));
        }
        const auto events = world.takeDelivered();
        ASSERT_FALSE(events.empty());
        EXPECT_EQ(describe(events.front()), "down a (own)");
        for (const Event& event : events) EXPECT_EQ(event.flags(), shifted) << describe(event);
        world.release(pad, SimUsage::letter('x'));
        world.release(pad, SimUsage::letter('a'));
    }
}

// The key comes at the deadline's instant, before the timer has run: the held press still goes first.
TEST_F(TapEngineKeysDownTest, AnExpiredHoldGoesOutBeforeTheNextEvent) {
    engine->apply(padSet({binding(1, typing("q")), binding(2, typing("z"))}));
    for (const HidUsagePair next : {SimUsage::letter('x'), SimUsage::f1}) {
        world.takeDelivered();
        loop.postAfter(500ms, [&] { world.press(pad, next); });
        world.press(pad, SimUsage::letter('a'));
        loop.advance(500ms);
        const auto seen = received();
        ASSERT_FALSE(seen.empty());
        EXPECT_EQ(seen.front(), "down a (own)");
        world.release(pad, next);
        world.release(pad, SimUsage::letter('a'));
        loop.advance(1s);
    }
}

// Control comes through the pad's keyboard interface and volume up through its consumer interface.
TEST_F(TapEngineKeysDownTest, AChordOverTwoInterfacesFires) {
    engine->apply(padSet({binding(6, typing("z"))}));
    world.press(pad, SimUsage::leftControl);
    world.press(pad, SimUsage::volumeUp);
    EXPECT_EQ(received(), (std::vector<std::string>{"down z (own)", "up z (own)"}));
    world.release(pad, SimUsage::volumeUp);
    world.release(pad, SimUsage::leftControl);
    loop.advance(1s);
    EXPECT_TRUE(received().empty());
}

}  // namespace
}  // namespace quillbeam::testing
