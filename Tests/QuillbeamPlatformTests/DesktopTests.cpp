#include "QuillbeamPlatform/Desktop.hpp"

#include <gtest/gtest.h>

namespace quillbeam {
namespace {

TEST(FixedDesktopSettingTest, NotifiesItsListenersOnlyWhenTheValueMoves) {
    FixedColorScheme scheme(ColorScheme::light);
    int first = 0;
    int second = 0;
    Subscription firstListening = scheme.subscribe([&] { ++first; });
    {
        const Subscription secondListening = scheme.subscribe([&] { ++second; });
        scheme.set(ColorScheme::light);
        EXPECT_EQ(first + second, 0);
        scheme.set(ColorScheme::dark);
        EXPECT_EQ(scheme.value(), ColorScheme::dark);
        EXPECT_EQ(first, 1);
        EXPECT_EQ(second, 1);
    }
    scheme.set(ColorScheme::light);
    EXPECT_EQ(first, 2);
    EXPECT_EQ(second, 1);

    FixedReduceMotion motion(false);
    motion.set(true);  // nobody listening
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
