#include "QuillbeamWispCore/KeycodeMap.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quillbeam {
namespace {

using Steps = std::vector<MacroEvent>;

MacroEvent down(const char* k, int c) { return MacroEvent::down(k, c); }
MacroEvent up(const char* k, int c) { return MacroEvent::up(k, c); }
const MacroEvent wait30 = MacroEvent::wait(30);

TEST(MacroEventTest, JsonForms) {
    EXPECT_EQ(down("Meta", 91).json(), R"({"t":"down","k":"Meta","c":91})");
    EXPECT_EQ(up("C", 67).json(), R"({"t":"up","k":"C","c":67})");
    EXPECT_EQ(MacroEvent::wait(30).json(), R"({"t":"wait","ms":30})");
    EXPECT_EQ(MacroEvent::wait(-5).json(), R"({"t":"wait","ms":-5})");
    // A name from outside the table still gives one valid object.
    EXPECT_EQ(down(R"(a"b\c)", 1).json(), R"({"t":"down","k":"a\"b\\c","c":1})");
}

TEST(MacroEventTest, ComparesCaseAndPayload) {
    EXPECT_EQ(down("A", 65), down("A", 65));
    EXPECT_NE(down("A", 65), up("A", 65));
    EXPECT_NE(down("A", 65), down("A", 66));
    EXPECT_NE(MacroEvent::wait(30), MacroEvent::wait(31));
}

TEST(KeycodeMapTest, TableHoldsLettersDigitsAndNamedKeys) {
    const auto& table = KeycodeMap::table();
    EXPECT_EQ(table.size(), 45u);
    for (char letter = 'a'; letter <= 'z'; ++letter) {
        const auto row = KeycodeMap::firmwareKey(Key(std::string(1, letter)));
        ASSERT_TRUE(row.has_value()) << letter;
        EXPECT_EQ(row->name, std::string(1, static_cast<char>(letter - 32)));
        EXPECT_EQ(row->code, 65 + (letter - 'a'));
    }
    for (char digit = '0'; digit <= '9'; ++digit) {
        EXPECT_EQ(KeycodeMap::firmwareKey(Key(std::string(1, digit))),
                  (FirmwareKey{std::string(1, digit), 48 + (digit - '0')}));
    }
    const struct {
        const char* name;
        FirmwareKey row;
    } named[] = {
        {"spacebar", {"Space", 32}},        {"return_or_enter", {"Enter", 13}},   {"tab", {"Tab", 9}},
        {"escape", {"Escape", 27}},         {"delete_or_backspace", {"Backspace", 8}},
        {"left_arrow", {"ArrowLeft", 37}},  {"up_arrow", {"ArrowUp", 38}},    {"right_arrow", {"ArrowRight", 39}},
        {"down_arrow", {"ArrowDown", 40}},
    };
    for (const auto& row : named) EXPECT_EQ(KeycodeMap::firmwareKey(Key(row.name)), row.row) << row.name;
}

TEST(KeycodeMapTest, KeysWithoutRowAreAbsent) {
    const Key keys[] = {
        Key("f1"),
        Key("hyphen"),
        Key("left_command"),
        Key("A"),
        Key(""),
        Key("volume_increment", Key::Kind::consumerKeyCode),
        Key("button1", Key::Kind::pointingButton),
        Key("a", Key::Kind::consumerKeyCode),
        Key("a", Key::Kind::unmappable),
    };
    for (const auto& key : keys) EXPECT_FALSE(KeycodeMap::firmwareKey(key).has_value()) << key.keyCode;
}

TEST(KeycodeMapTest, ModifierPairs) {
    const struct {
        Modifier modifier;
        FirmwareKey generic;
        FirmwareKey sided;
    } rows[] = {
        {Modifier::command, {"Meta", 91}, {"MetaLeft", 91}},
        {Modifier::rightCommand, {"Meta", 91}, {"MetaRight", 92}},
        {Modifier::shift, {"Shift", 16}, {"ShiftLeft", 160}},
        {Modifier::rightShift, {"Shift", 16}, {"ShiftRight", 161}},
        {Modifier::control, {"Control", 17}, {"ControlLeft", 162}},
        {Modifier::rightControl, {"Control", 17}, {"ControlRight", 163}},
        {Modifier::option, {"Alt", 18}, {"AltLeft", 164}},
        {Modifier::rightOption, {"Alt", 18}, {"AltRight", 165}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(rawValue(row.modifier));
        EXPECT_EQ(KeycodeMap::genericKey(row.modifier), row.generic);
        EXPECT_EQ(KeycodeMap::sidedKey(row.modifier), row.sided);
    }
}

TEST(KeycodeMapTest, MacroOfAction) {
    const struct {
        const char* label;
        Output output;
        Steps steps;
    } rows[] = {
        {"command+c", Output::chord({Modifier::command}, Key("c")),
         {down("Meta", 91), wait30, down("C", 67), wait30, up("C", 67), wait30, up("Meta", 91)}},
        {"right command+c", Output::chord({Modifier::rightCommand}, Key("c")),
         {down("Meta", 91), wait30, down("C", 67), wait30, up("C", 67), wait30, up("Meta", 91)}},
        {"shift+option+1", Output::chord({Modifier::shift, Modifier::option}, Key("1")),
         {down("Shift", 16), wait30, down("Alt", 18), wait30, down("1", 49), wait30, up("1", 49), wait30,
          up("Alt", 18), wait30, up("Shift", 16)}},
        {"bare chord key", Output::chord({}, Key("return_or_enter")),
         {down("Enter", 13), wait30, up("Enter", 13)}},
        {"modifier listed twice", Output::chord({Modifier::shift, Modifier::rightShift}, Key("a")),
         {down("Shift", 16), wait30, down("Shift", 16), wait30, down("A", 65), wait30, up("A", 65), wait30,
          up("Shift", 16), wait30, up("Shift", 16)}},
        {"sequence a b", Output::sequence({Key("a"), Key("b")}),
         {down("A", 65), wait30, up("A", 65), wait30, down("B", 66), wait30, up("B", 66)}},
        {"empty sequence", Output::sequence({}), {}},
        {"single right option", Output::modifiers({Modifier::rightOption}),
         {down("AltRight", 165), wait30, up("AltRight", 165)}},
        {"single left command", Output::modifiers({Modifier::command}),
         {down("MetaLeft", 91), wait30, up("MetaLeft", 91)}},
        {"command and shift", Output::modifiers({Modifier::command, Modifier::shift}),
         {down("Meta", 91), wait30, down("Shift", 16), wait30, up("Shift", 16), wait30, up("Meta", 91)}},
        {"no modifiers", Output::modifiers({}), {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        const auto steps = KeycodeMap::macro(row.output);
        ASSERT_TRUE(steps.has_value());
        EXPECT_EQ(*steps, row.steps);
    }
}

TEST(KeycodeMapTest, MacroIsAbsentForKeysThePadCannotProduce) {
    const Output outputs[] = {
        Output::chord({Modifier::command, Modifier::shift}, Key("f1")),
        Output::chord({}, Key("volume_increment", Key::Kind::consumerKeyCode)),
        Output::chord({Modifier::option}, Key("button4", Key::Kind::pointingButton)),
        Output::chord({}, Key("left_shift")),
        Output::sequence({Key("a"), Key("f2"), Key("b")}),
        Output::sequence({Key("mute", Key::Kind::consumerKeyCode)}),
    };
    for (const auto& output : outputs) EXPECT_FALSE(KeycodeMap::macro(output).has_value()) << toJson(output).dump();
}

TEST(KeycodeMapTest, ComboMacroNeverPutsTwoWaitsTogether) {
    const auto steps = KeycodeMap::comboMacro({Modifier::control, Modifier::option, Modifier::shift},
                                              {{"A", 65}, {"B", 66}, {"C", 67}});
    ASSERT_FALSE(steps.empty());
    for (std::size_t i = 0; i + 1 < steps.size(); ++i) {
        const bool bothWaits = std::holds_alternative<MacroEvent::Wait>(steps[i].value()) &&
                               std::holds_alternative<MacroEvent::Wait>(steps[i + 1].value());
        EXPECT_FALSE(bothWaits) << i;
    }
    // 3 downs, 3 taps of down and up, 3 ups, and one wait between every two of those 12 steps.
    EXPECT_EQ(steps.size(), 23u);
    EXPECT_EQ(steps.front(), down("Control", 17));
    EXPECT_EQ(steps.back(), up("Control", 17));
}

}  // namespace
}  // namespace quillbeam
