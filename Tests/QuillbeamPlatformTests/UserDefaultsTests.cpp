#include "QuillbeamPlatform/ManualEventLoop.hpp"
#include "QuillbeamPlatform/Sim/SimWorld.hpp"
#include "QuillbeamPlatform/UserDefaults.hpp"

#include <gtest/gtest.h>

namespace quillbeam {
namespace {

TEST(InMemoryUserDefaultsTest, ReadsAreAbsentWhenNeverWrittenOrOfTheOtherType) {
    InMemoryUserDefaults defaults({{"appAppearance", std::string("Dark")}});
    EXPECT_EQ(defaults.text("appAppearance"), "Dark");
    EXPECT_EQ(defaults.text("appLanguage"), std::nullopt);
    EXPECT_EQ(defaults.boolean("appAppearance"), std::nullopt);
    EXPECT_TRUE(defaults.writes().empty());

    defaults.setBoolean("startAtLogin", false);
    EXPECT_EQ(defaults.boolean("startAtLogin"), false);
    EXPECT_EQ(defaults.text("startAtLogin"), std::nullopt);
    defaults.setText("startAtLogin", "yes");
    EXPECT_EQ(defaults.boolean("startAtLogin"), std::nullopt);
}

TEST(InMemoryUserDefaultsTest, RemembersEveryWriteInOrderRepeatsIncluded) {
    InMemoryUserDefaults defaults;
    defaults.setBoolean("startAtLogin", true);
    defaults.setBoolean("startAtLogin", true);
    defaults.setText("appLanguage", "zh-Hans");
    using Write = InMemoryUserDefaults::Write;
    EXPECT_EQ(defaults.writes(), (std::vector<Write>{{"startAtLogin", true}, {"startAtLogin", true},
                                                    {"appLanguage", std::string("zh-Hans")}}));
    EXPECT_EQ(defaults.values().size(), 2u);
}

TEST(SimWorldTest, PlatformBundlesTheWorldsServices) {
    ManualEventLoop loop;
    SimWorld world(loop);
    world.setPreferredLanguages({"zh-Hant-TW", "en"});
    const Platform platform = world.platform();
    EXPECT_EQ(&platform.loop, &loop);
    EXPECT_EQ(platform.languages.preferredLanguages(), (std::vector<std::string>{"zh-Hant-TW", "en"}));
    platform.defaults.setBoolean("didAutoEnableLoginItem", true);
    EXPECT_EQ(world.defaults().writes().size(), 1u);
    EXPECT_EQ(platform.permissions.checkListenEventAccess(), ListenEventAccess::granted);
    world.setListenEventAccess(ListenEventAccess::unknown);
    EXPECT_EQ(platform.permissions.checkListenEventAccess(), ListenEventAccess::unknown);
}

}  // namespace
}  // namespace quillbeam
