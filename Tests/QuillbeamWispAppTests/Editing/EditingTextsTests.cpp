// The write panel's summary of a finished write, composed in the current language.

#include "QuillbeamWispApp/Screens/Editing/EditingTexts.hpp"

#include "QuillbeamWispCore/L10n.hpp"

#include <gtest/gtest.h>

#include <map>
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

}  // namespace
}  // namespace quillbeam
