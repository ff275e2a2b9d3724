#include "QuillbeamWispCore/RecordingClassifier.hpp"

#include <gtest/gtest.h>

namespace quillbeam {
namespace {

using Phase = KeyEvent::Phase;

bool isModifierName(const char* name) { return modifierFromRaw(name).has_value(); }

// Shorthands: the modifier flag follows the name unless given.
KeyEvent down(const char* name, double t) { return {Key(name), Phase::down, t, isModifierName(name)}; }
KeyEvent up(const char* name, double t) { return {Key(name), Phase::up, t, isModifierName(name)}; }

TEST(RecordingClassifierTest, ClassifiesByWhatWasHeldTogether) {
    const Key mute("mute", Key::Kind::consumerKeyCode);
    struct Case {
        const char* name;
        std::vector<KeyEvent> events;
        std::optional<Output> expected;
    } cases[] = {
        {"nothing", {}, std::nullopt},
        {"only releases", {up("a", 0.1), up("left_shift", 0.2)}, std::nullopt},
        {"one modifier tapped", {down("left_shift", 0.1), up("left_shift", 0.2)}, Output::modifiers({Modifier::shift})},
        {"modifiers in declaration order, not press order",
         {down("right_command", 0.1), down("left_shift", 0.2), up("left_shift", 0.3), up("right_command", 0.4)},
         Output::modifiers({Modifier::shift, Modifier::rightCommand})},
        {"a modifier pressed twice counts once",
         {down("left_option", 0.1), up("left_option", 0.2), down("left_option", 0.3), up("left_option", 0.4)},
         Output::modifiers({Modifier::option})},
        {"command held around c",
         {down("left_command", 0.1), down("c", 0.2), up("c", 0.3), up("left_command", 0.4)},
         Output::chord({Modifier::command}, Key("c"))},
        {"two modifiers held, then a digit",
         {down("left_option", 0.1), down("left_shift", 0.2), down("1", 0.3), up("1", 0.4), up("left_shift", 0.5),
          up("left_option", 0.6)},
         Output::chord({Modifier::shift, Modifier::option}, Key("1"))},
        {"separate taps",
         {down("a", 0.1), up("a", 0.2), down("b", 0.3), up("b", 0.4)},
         Output::sequence({Key("a"), Key("b")})},
        {"rolled keys are still a sequence",
         {down("a", 0.1), down("b", 0.2), up("a", 0.3), up("b", 0.4)},
         Output::sequence({Key("a"), Key("b")})},
        {"a modifier tapped first is one of the keys",
         {down("left_shift", 0.1), up("left_shift", 0.2), down("a", 0.3), up("a", 0.4)},
         Output::sequence({Key("left_shift"), Key("a")})},
        {"a key repeating while held is a chord without modifiers",
         {down("a", 0.1), down("a", 0.2), down("a", 0.3), up("a", 0.4)},
         Output::chord({}, Key("a"))},
        {"the release of a key held before the capture raises nothing",
         {up("left_command", 0.05), down("a", 0.1), up("a", 0.2), down("b", 0.3), up("b", 0.4)},
         Output::sequence({Key("a"), Key("b")})},
        {"a media key keeps its kind",
         {down("left_shift", 0.1), {mute, Phase::down, 0.2, false}, {mute, Phase::up, 0.3, false},
          up("left_shift", 0.4)},
         Output::chord({Modifier::shift}, mute)},
        {"the same name under another kind is another key",
         {down("left_shift", 0.1), down("mute", 0.2), {mute, Phase::down, 0.3, false}, up("left_shift", 0.4)},
         Output::sequence({Key("left_shift"), Key("mute"), mute})},
        {"events are put in time order first",
         {up("c", 0.3), down("c", 0.2), up("left_command", 0.4), down("left_command", 0.1)},
         Output::chord({Modifier::command}, Key("c"))},
        {"equal timestamps keep their given order",
         {down("b", 0.5), up("b", 0.5), down("a", 0.5), up("a", 0.5)},
         Output::sequence({Key("b"), Key("a")})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(RecordingClassifier::classify(c.events), c.expected);
    }
}

TEST(RecordingClassifierTest, TrustsTheModifierFlagAndReadsTheName) {
    const KeyEvent flaggedButUnnamed{Key("fn"), Phase::down, 0.1, true};
    EXPECT_EQ(RecordingClassifier::classify({flaggedButUnnamed, {Key("fn"), Phase::up, 0.2, true}}), std::nullopt);

    // Alone among modifiers, the unknown name is passed over.
    EXPECT_EQ(RecordingClassifier::classify({flaggedButUnnamed, down("right_control", 0.2)}),
              Output::modifiers({Modifier::rightControl}));

    // A modifier name without the flag is an ordinary key: with a flagged one held, it is the chord's key.
    const KeyEvent unflaggedShift{Key("left_shift"), Phase::down, 0.2, false};
    EXPECT_EQ(RecordingClassifier::classify({down("left_command", 0.1), unflaggedShift}),
              Output::chord({Modifier::command}, Key("left_shift")));
}

}  // namespace
}  // namespace quillbeam
