#include "QuillbeamPlatform/Desktop.hpp"

#include <gtest/gtest.h>

namespace quillbeam {
namespace {

TEST(FixedDesktopSettingTest, NotifiesItsHandlerOnlyWhenTheValueMoves) {
    FixedColorScheme scheme(ColorScheme::light);
    int changes = 0;
    scheme.setOnChanged([&] { ++changes; });
    scheme.set(ColorScheme::light);
    EXPECT_EQ(changes, 0);
    scheme.set(ColorScheme::dark);
    EXPECT_EQ(scheme.value(), ColorScheme::dark);
    EXPECT_EQ(changes, 1);

    // A new handler replaces the old one.
    int later = 0;
    scheme.setOnChanged([&] { ++later; });
    scheme.set(ColorScheme::light);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(later, 1);

    FixedReduceMotion motion(false);
    motion.set(true);  // no handler: nothing to call
    EXPECT_TRUE(motion.value());
}

TEST(RecordingUrlOpenerTest, RemembersEveryLocationAndGivesTheChosenAnswer) {
    RecordingUrlOpener opener;
    EXPECT_TRUE(opener.open("https://example.com/a"));
    opener.setAnswer(false);
    EXPECT_FALSE(opener.open("https://example.com/a"));
    EXPECT_EQ(opener.opened(), (std::vector<std::string>{"https://example.com/a", "https://example.com/a"}));
}

}  // namespace
}  // namespace quillbeam
