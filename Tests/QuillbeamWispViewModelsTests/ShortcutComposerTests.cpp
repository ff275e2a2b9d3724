#include "QuillbeamWispViewModels/ShortcutComposer.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace quillbeam {
namespace {

using M = Modifier;

TEST(ShortcutComposerTest, Output) {
    const Key c("c");
    const struct {
        const char* name;
        std::vector<Modifier> modifiers;
        std::optional<Key> base;
        std::optional<Output> expected;
    } cases[] = {
        {"neither", {}, std::nullopt, std::nullopt},
        {"key alone is a one-key sequence", {}, c, Output::sequence({c})},
        {"one modifier alone", {M::option}, std::nullopt, Output::modifiers({M::option})},
        {"modifiers alone keep order", {M::shift, M::command}, std::nullopt,
         Output::modifiers({M::shift, M::command})},
        {"chord", {M::command}, c, Output::chord({M::command}, c)},
        {"chord keeps order", {M::shift, M::command}, c, Output::chord({M::shift, M::command}, c)},
        {"repeats are kept", {M::command, M::command}, c, Output::chord({M::command, M::command}, c)},
        {"right-hand modifiers pass through", {M::rightOption}, Key("spacebar"),
         Output::chord({M::rightOption}, Key("spacebar"))},
        {"key kind is kept", {}, Key("mute", Key::Kind::consumerKeyCode),
         Output::sequence({Key("mute", Key::Kind::consumerKeyCode)})},
    };
    for (const auto& row : cases) {
        EXPECT_EQ(ShortcutComposer::output(row.modifiers, row.base), row.expected) << row.name;
    }
}

TEST(ShortcutComposerTest, Preview) {
    const struct {
        std::vector<Modifier> modifiers;
        std::optional<std::string> label;
        const char* expected;
    } cases[] = {
        {{}, std::nullopt, ""},
        {{}, "C", "C"},
        {{}, "Space", "Space"},
        {{M::option}, std::nullopt, "\u2325"},
        {{M::command, M::shift}, "C", "\u2318 \u21E7 C"},
        {{M::shift, M::command}, "C", "\u21E7 \u2318 C"},
        {{M::command, M::command}, std::nullopt, "\u2318 \u2318"},
        {{M::control, M::rightCommand, M::rightShift, M::rightControl, M::rightOption}, "F5",
         "\u2303 \u2318R \u21E7R \u2303R \u2325R F5"},
    };
    for (const auto& row : cases) {
        EXPECT_EQ(ShortcutComposer::preview(row.modifiers, row.label), row.expected);
    }
}

}  // namespace
}  // namespace quillbeam
