// The write panel's summary of a finished write, composed in the current language; the titles of
// the action pills and the legends of the keycaps; which modes still need discovering.

#include "QuillbeamWispApp/Screens/Editing/EditingTexts.hpp"

#include "QuillbeamWispCore/L10n.hpp"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace quillbeam {
namespace {

using Done = PortableWriteViewModel::WriteStatus::Done;

struct SummaryCase {
    std::vector<std::string> modes;
    std::map<std::string, std::vector<int>> skipped;
    std::string english;
    std::string chinese;
};

class ModeSummaryTest : public ::testing::TestWithParam<SummaryCase> {
protected:
    ~ModeSummaryTest() override { L10n::setCurrent(AppLanguage::en); }
};

TEST_P(ModeSummaryTest, OnePartPerModeInOrder) {
    const Done done{"1.0.0", GetParam().modes, GetParam().skipped};
    L10n::setCurrent(AppLanguage::en);
    EXPECT_EQ(modeSummary(done), GetParam().english);
    L10n::setCurrent(AppLanguage::zhHans);
    EXPECT_EQ(modeSummary(done), GetParam().chinese);
}

INSTANTIATE_TEST_SUITE_P(
    Summaries, ModeSummaryTest,
    ::testing::Values(SummaryCase{{}, {}, "", ""},
                      SummaryCase{{"P", "M", "R"}, {}, "P ✓ · M ✓ · R ✓", "P ✓ · M ✓ · R ✓"},
                      SummaryCase{{"P", "M"},
                                  {{"M", {2, 3}}},
                                  "P ✓ · M — keys 2, 3 skipped (no firmware equivalent)",
                                  "P ✓ · M — 按键 2, 3 已跳过（固件不支持）"},
                      // An entry without keys counts as nothing skipped; an entry of an unwritten
                      // mode shows nowhere.
                      SummaryCase{{"R", "P"}, {{"R", {}}, {"M", {1}}}, "R ✓ · P ✓", "R ✓ · P ✓"},
                      SummaryCase{{"Work"}, {{"Work", {12}}}, "Work — keys 12 skipped (no firmware equivalent)",
                                  "Work — 按键 12 已跳过（固件不支持）"}));

struct TitleCase {
    const char* name;
    std::optional<KeyMapping> mapping;
    std::string pill;
    std::string legend;
    std::string caption;
};

KeyMapping mapped(Output output, std::optional<std::string> label = std::nullopt) {
    return {1, std::move(output), std::move(label)};
}

class PadTitleTest : public ::testing::TestWithParam<TitleCase> {
protected:
    ~PadTitleTest() override { L10n::setCurrent(AppLanguage::en); }
};

TEST_P(PadTitleTest, PillLegendAndCaption) {
    EXPECT_EQ(pillTitle(GetParam().mapping), GetParam().pill);
    EXPECT_EQ(legendText(GetParam().mapping), GetParam().legend);
    EXPECT_EQ(legendLabel(GetParam().mapping), GetParam().caption);
}

INSTANTIATE_TEST_SUITE_P(
    Actions, PadTitleTest,
    ::testing::Values(
        TitleCase{"none", std::nullopt, "Empty", "+", ""},
        TitleCase{"chord", mapped(Output::chord({Modifier::command, Modifier::shift}, Key("c"))), "⌘⇧C", "⌘⇧C", "C"},
        TitleCase{"rightHandChord", mapped(Output::chord({Modifier::rightOption}, Key("spacebar"))), "⌥RSpace",
                  "⌥RSpace", "Space"},
        TitleCase{"sequence", mapped(Output::sequence({Key("a"), Key("b")})), "A+B", "A", "A B"},
        TitleCase{"emptySequence", mapped(Output::sequence({})), "", "+", ""},
        TitleCase{"modifiers", mapped(Output::modifiers({Modifier::command, Modifier::option})), "⌘⌥", "⌘⌥", "hold"},
        TitleCase{"modifiersInListOrder", mapped(Output::modifiers({Modifier::command, Modifier::shift})), "⌘⇧", "⌘⇧",
                  "hold"},
        // A label names the pill only; the keycap keeps showing the action.
        TitleCase{"labelled", mapped(Output::chord({Modifier::command}, Key("c")), "Copy"), "Copy", "⌘C", "C"},
        TitleCase{"labelKeptAsIs", mapped(Output::sequence({Key("f1")}), "  spaced  "), "  spaced  ", "F1", "F1"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ModifierSymbolsTest, EveryGlyphInListOrder) {
    EXPECT_EQ(modifierSymbols({}), "");
    EXPECT_EQ(modifierSymbols({Modifier::command, Modifier::shift, Modifier::control, Modifier::option}), "⌘⇧⌃⌥");
    EXPECT_EQ(modifierSymbols({Modifier::rightCommand, Modifier::rightShift, Modifier::rightControl,
                               Modifier::rightOption}),
              "⌘R⇧R⌃R⌥R");
    EXPECT_EQ(modifierSymbols({Modifier::option, Modifier::command}), "⌥⌘");
}

TEST(PadTitleLanguageTest, EmptyAndHoldFollowTheLanguage) {
    L10n::setCurrent(AppLanguage::zhHans);
    EXPECT_EQ(pillTitle(std::nullopt), "未设置");
    EXPECT_EQ(legendLabel(mapped(Output::modifiers({Modifier::shift}))), "长按");
    EXPECT_EQ(legendText(std::nullopt), "+");
    L10n::setCurrent(AppLanguage::en);
}

TEST(UndiscoveredModeTest, OnlyMAndRWithoutStoredSignatures) {
    using Modes = std::set<std::string>;
    EXPECT_FALSE(isUndiscoveredMode(std::nullopt, {}));
    EXPECT_FALSE(isUndiscoveredMode("P", {}));
    EXPECT_TRUE(isUndiscoveredMode("M", {}));
    EXPECT_TRUE(isUndiscoveredMode("R", Modes{"M"}));
    EXPECT_FALSE(isUndiscoveredMode("R", Modes{"R"}));
    EXPECT_FALSE(isUndiscoveredMode("Work", {}));
    EXPECT_FALSE(isUndiscoveredMode("m", {}));  // compared exactly
}

}  // namespace
}  // namespace quillbeam
