#include "QuillbeamWispViewModels/KeyboardLayout.hpp"

#include <gtest/gtest.h>

#include <numeric>
#include <set>
#include <string>
#include <vector>

namespace quillbeam {
namespace {

struct Expected {
    const char* id;
    const char* label;
    double width;
    KeyDef::Role role;
};

KeyDef::Role base(const char* name) { return KeyDef::Role::base(Key(name)); }
const KeyDef::Role spacer = KeyDef::Role::spacer();

// The keyboard as drawn, written out key by key.
const std::vector<std::vector<Expected>>& expectedRows() {
    static const std::vector<std::vector<Expected>> rows = {
        {
            {"escape", "Esc", 1.0, base("escape")}, {"spacer-f0", "", 0.5, spacer},
            {"f1", "F1", 1.0, base("f1")},           {"f2", "F2", 1.0, base("f2")},
            {"f3", "F3", 1.0, base("f3")},           {"f4", "F4", 1.0, base("f4")},
            {"f5", "F5", 1.0, base("f5")},           {"f6", "F6", 1.0, base("f6")},
            {"f7", "F7", 1.0, base("f7")},           {"f8", "F8", 1.0, base("f8")},
            {"f9", "F9", 1.0, base("f9")},           {"f10", "F10", 1.0, base("f10")},
            {"f11", "F11", 1.0, base("f11")},        {"f12", "F12", 1.0, base("f12")},
        },
        {
            {"grave_accent_and_tilde", "`", 1.0, base("grave_accent_and_tilde")},
            {"1", "1", 1.0, base("1")}, {"2", "2", 1.0, base("2")}, {"3", "3", 1.0, base("3")},
            {"4", "4", 1.0, base("4")}, {"5", "5", 1.0, base("5")}, {"6", "6", 1.0, base("6")},
            {"7", "7", 1.0, base("7")}, {"8", "8", 1.0, base("8")}, {"9", "9", 1.0, base("9")},
            {"0", "0", 1.0, base("0")},
            {"hyphen", "-", 1.0, base("hyphen")},
            {"equal_sign", "=", 1.0, base("equal_sign")},
            {"delete_or_backspace", "Delete", 1.5, base("delete_or_backspace")},
        },
        {
            {"tab", "Tab", 1.5, base("tab")},
            {"q", "Q", 1.0, base("q")}, {"w", "W", 1.0, base("w")}, {"e", "E", 1.0, base("e")},
            {"r", "R", 1.0, base("r")}, {"t", "T", 1.0, base("t")}, {"y", "Y", 1.0, base("y")},
            {"u", "U", 1.0, base("u")}, {"i", "I", 1.0, base("i")}, {"o", "O", 1.0, base("o")},
            {"p", "P", 1.0, base("p")},
            {"open_bracket", "[", 1.0, base("open_bracket")},
            {"close_bracket", "]", 1.0, base("close_bracket")},
            {"backslash", "\\", 1.0, base("backslash")},
        },
        {
            {"spacer-h0", "", 1.75, spacer},
            {"a", "A", 1.0, base("a")}, {"s", "S", 1.0, base("s")}, {"d", "D", 1.0, base("d")},
            {"f", "F", 1.0, base("f")}, {"g", "G", 1.0, base("g")}, {"h", "H", 1.0, base("h")},
            {"j", "J", 1.0, base("j")}, {"k", "K", 1.0, base("k")}, {"l", "L", 1.0, base("l")},
            {"semicolon", ";", 1.0, base("semicolon")},
            {"quote", "'", 1.0, base("quote")},
            {"return_or_enter", "Return", 1.75, base("return_or_enter")},
        },
        {
            {"mod-left_shift", "\u21E7", 2.25, KeyDef::Role::modifier(Modifier::shift)},
            {"z", "Z", 1.0, base("z")}, {"x", "X", 1.0, base("x")}, {"c", "C", 1.0, base("c")},
            {"v", "V", 1.0, base("v")}, {"b", "B", 1.0, base("b")}, {"n", "N", 1.0, base("n")},
            {"m", "M", 1.0, base("m")},
            {"comma", ",", 1.0, base("comma")},
            {"period", ".", 1.0, base("period")},
            {"slash", "/", 1.0, base("slash")},
            {"spacer-b0", "", 2.25, spacer},
        },
        {
            {"mod-left_control", "\u2303", 1.25, KeyDef::Role::modifier(Modifier::control)},
            {"mod-left_option", "\u2325", 1.25, KeyDef::Role::modifier(Modifier::option)},
            {"mod-left_command", "\u2318", 1.5, KeyDef::Role::modifier(Modifier::command)},
            {"spacebar", "Space", 5.0, base("spacebar")},
            {"left_arrow", "\u2190", 1.0, base("left_arrow")},
            {"up_arrow", "\u2191", 1.0, base("up_arrow")},
            {"down_arrow", "\u2193", 1.0, base("down_arrow")},
            {"right_arrow", "\u2192", 1.0, base("right_arrow")},
        },
    };
    return rows;
}

TEST(KeyboardLayoutTest, RowsMatchTheDrawnKeyboardKeyByKey) {
    const auto& rows = KeyboardLayout::rows();
    const auto& expected = expectedRows();
    ASSERT_EQ(rows.size(), expected.size());
    for (std::size_t r = 0; r < rows.size(); ++r) {
        ASSERT_EQ(rows[r].size(), expected[r].size()) << "row " << r;
        for (std::size_t k = 0; k < rows[r].size(); ++k) {
            const auto& want = expected[r][k];
            EXPECT_EQ(rows[r][k], (KeyDef{want.id, want.label, want.width, want.role}))
                << "row " << r << " position " << k + 1 << " id " << rows[r][k].id;
        }
    }
}

TEST(KeyboardLayoutTest, RowSizesWidthsAndRoleCounts) {
    const auto& rows = KeyboardLayout::rows();
    const std::vector<std::size_t> sizes = {14, 14, 14, 13, 12, 8};
    const std::vector<double> widths = {13.5, 14.5, 14.5, 14.5, 14.5, 13.0};
    ASSERT_EQ(rows.size(), 6U);
    int counts[3] = {0, 0, 0};
    std::set<std::string> ids;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        EXPECT_EQ(rows[r].size(), sizes[r]) << "row " << r;
        const double width = std::accumulate(rows[r].begin(), rows[r].end(), 0.0,
                                             [](double sum, const KeyDef& def) { return sum + def.width; });
        EXPECT_DOUBLE_EQ(width, widths[r]) << "row " << r;
        for (const KeyDef& def : rows[r]) {
            ++counts[static_cast<int>(def.role.kind())];
            EXPECT_TRUE(ids.insert(def.id).second) << "duplicate id " << def.id;
            if (const auto* b = def.role.asBase()) {
                // Base keys stand for the keyboard key of the same name.
                EXPECT_EQ(b->key, Key(def.id));
            } else if (const auto* m = def.role.asModifier()) {
                EXPECT_TRUE(isLeft(m->modifier)) << def.id;
                EXPECT_EQ(def.id, "mod-" + std::string(rawValue(m->modifier)));
            } else {
                EXPECT_EQ(def.label, "") << def.id;
            }
        }
    }
    EXPECT_EQ(counts[static_cast<int>(KeyDef::Role::Kind::base)], 68);
    EXPECT_EQ(counts[static_cast<int>(KeyDef::Role::Kind::modifier)], 4);
    EXPECT_EQ(counts[static_cast<int>(KeyDef::Role::Kind::spacer)], 3);
}

TEST(KeyboardLayoutTest, RowsAreBuiltOnce) { EXPECT_EQ(&KeyboardLayout::rows(), &KeyboardLayout::rows()); }

TEST(KeyDefRoleTest, EqualityComparesCaseAndPayload) {
    const struct {
        KeyDef::Role a;
        KeyDef::Role b;
        bool equal;
    } cases[] = {
        {base("a"), base("a"), true},
        {base("a"), base("b"), false},
        {base("mute"), KeyDef::Role::base(Key("mute", Key::Kind::consumerKeyCode)), false},
        {KeyDef::Role::modifier(Modifier::shift), KeyDef::Role::modifier(Modifier::shift), true},
        {KeyDef::Role::modifier(Modifier::shift), KeyDef::Role::modifier(Modifier::rightShift), false},
        {spacer, KeyDef::Role::spacer(), true},
        {spacer, base(""), false},
        {KeyDef::Role::modifier(Modifier::command), base("left_command"), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.a == c.b, c.equal);
    }
}

TEST(KeyboardLayoutTest, DisplayLabel) {
    const struct {
        const char* code;
        const char* label;
    } cases[] = {
        // Every base key of the keyboard gives its legend.
        {"escape", "Esc"},
        {"a", "A"},
        {"spacebar", "Space"},
        {"left_arrow", "\u2190"},
        {"grave_accent_and_tilde", "`"},
        {"return_or_enter", "Return"},
        {"f5", "F5"},
        {"f12", "F12"},
        {"quote", "'"},
        {"backslash", "\\"},
        {"7", "7"},
        // One character off the keyboard: upper case.
        {"\xC3\xA9", "\xC3\x89"},        // e acute
        {"e\xCC\x81", "E\xCC\x81"},      // e with a combining acute accent: still one character
        {"\xCF\x89", "\xCE\xA9"},        // omega
        {"\xD0\xB6", "\xD0\x96"},        // zhe
        {"\xC3\x9F", "SS"},              // sharp s
        {"#", "#"},
        {"\xE2\x82\xAC", "\xE2\x82\xAC"},  // euro sign, no case
        {"\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA", "\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA"},  // one flag
        // Anything else comes back unchanged.
        {"", ""},
        {"mod-left_shift", "mod-left_shift"},
        {"spacer-f0", "spacer-f0"},
        {"volume_increment", "volume_increment"},
        {"left_command", "left_command"},
        {"button1", "button1"},
        {"ab", "ab"},
        {"\xC3\xA9\xC3\xA9", "\xC3\xA9\xC3\xA9"},
        {"\xC3", "\xC3"},  // malformed text is not a character
        {"Esc", "Esc"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(KeyboardLayout::displayLabel(c.code), c.label) << c.code;
    }
}

TEST(KeyboardLayoutTest, DisplayLabelAgreesWithEveryBaseKey) {
    for (const auto& row : KeyboardLayout::rows()) {
        for (const KeyDef& def : row) {
            if (const auto* b = def.role.asBase()) {
                EXPECT_EQ(KeyboardLayout::displayLabel(b->key.keyCode), def.label) << def.id;
            }
        }
    }
}

}  // namespace
}  // namespace quillbeam
