// The settings popover: each control writes its setting at once, and the screen re-labels itself
// in the new language straight away.

#include "QuillbeamWispAppTests/Editing/EditingScreenTest.hpp"

#include "QuillbeamWispApp/Overlays/Popover.hpp"
#include "QuillbeamWispApp/Screens/Editing/AssignPanel.hpp"
#include "QuillbeamWispApp/Screens/Editing/HeaderBar.hpp"
#include "QuillbeamWispApp/Screens/Editing/RightColumn.hpp"
#include "QuillbeamWispApp/Screens/Editing/SettingsPopover.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace quillbeam {
namespace {

using testing::EditingScreenTest;
using Write = InMemoryUserDefaults::Write;

class SettingsPopoverTest : public EditingScreenTest {
protected:
    SettingsPopoverTest() {
        click(screen->headerBar().settingsButton());
        EXPECT_TRUE(screen->settingsPopover().isOpen());
    }

    SettingsPopover& popover() { return part<SettingsPopover>("editing.settingsPopover"); }
    QAbstractButton& segment(const char* name) { return part<QAbstractButton>(name); }
    QString text(const char* name) { return part<PaintedText>(name).text(); }
    // Top to bottom.
    std::vector<QString> labels() {
        QList<PaintedText*> found = popover().findChildren<PaintedText*>();
        std::sort(found.begin(), found.end(), [](const QWidget* a, const QWidget* b) { return a->y() < b->y(); });
        std::vector<QString> shown;
        for (const PaintedText* label : found) shown.push_back(label->text());
        return shown;
    }
    std::vector<Write> writesSince(std::size_t count) {
        const auto& all = world->defaults.writes();
        return {all.begin() + static_cast<std::ptrdiff_t>(count), all.end()};
    }
};

TEST_F(SettingsPopoverTest, ChoosingChineseRelabelsEverythingAtOnceButTheLanguageNames) {
    EXPECT_EQ(labels(), (std::vector<QString>{"SETTINGS", "Language", "Appearance", "Start at login"}));
    EXPECT_EQ(popover().languagePicker().selectedIndex(), 0);
    const auto before = world->defaults.writes().size();

    click(segment("editing.settingsPopover.language.zhHans"));

    EXPECT_EQ(world->settings.language(), AppLanguage::zhHans);
    EXPECT_EQ(writesSince(before), (std::vector<Write>{{"appLanguage", std::string("zh-Hans")}}));
    EXPECT_TRUE(screen->settingsPopover().isOpen());
    EXPECT_EQ(popover().languagePicker().selectedIndex(), 1);
    EXPECT_EQ(labels(), (std::vector<QString>{"设置", "语言", "外观", "登录时启动"}));
    EXPECT_EQ(segment("editing.settingsPopover.language.en").accessibleName(), "English");
    EXPECT_EQ(segment("editing.settingsPopover.language.zhHans").accessibleName(), "简体中文");
    EXPECT_EQ(segment("editing.settingsPopover.appearance.dark").accessibleName(), "深色");
    EXPECT_EQ(segment("editing.settingsPopover.appearance.system").accessibleName(), "跟随系统");
    // The rest of the screen speaks Chinese too, without any further event.
    EXPECT_EQ(screen->headerBar().deviceChip().accessibleName(), "未检测到 Tryad");
    EXPECT_EQ(screen->headerBar().activeBadge().accessibleName(), "运行中");
    EXPECT_EQ(screen->rightColumn().assignPanel().title().text(), "未选择按键");
    EXPECT_EQ(screen->rightColumn().writePanel().writeButton().accessibleName(), "写入键盘");

    click(segment("editing.settingsPopover.language.en"));
    EXPECT_EQ(world->settings.language(), AppLanguage::en);
    EXPECT_EQ(labels(), (std::vector<QString>{"SETTINGS", "Language", "Appearance", "Start at login"}));
}

TEST_F(SettingsPopoverTest, ThePickerShowsTheLanguageReadAtStart) {
    build(AppLanguage::zhHans);
    click(screen->headerBar().settingsButton());
    EXPECT_EQ(popover().languagePicker().selectedIndex(), 1);
    EXPECT_EQ(text("editing.settingsPopover.section"), "设置");
}

TEST_F(SettingsPopoverTest, EachAppearanceIsWrittenWhenChosen) {
    EXPECT_EQ(popover().appearancePicker().selectedIndex(), 2);  // "System" by default
    const auto before = world->defaults.writes().size();
    click(segment("editing.settingsPopover.appearance.dark"));
    EXPECT_EQ(world->settings.appearance(), AppAppearance::dark);
    EXPECT_EQ(popover().appearancePicker().selectedIndex(), 0);
    click(segment("editing.settingsPopover.appearance.light"));
    click(segment("editing.settingsPopover.appearance.light"));
    click(segment("editing.settingsPopover.appearance.system"));
    EXPECT_EQ(world->settings.appearance(), AppAppearance::system);
    // Every choice writes, the same value twice included.
    EXPECT_EQ(writesSince(before), (std::vector<Write>{{"appAppearance", std::string("dark")},
                                                       {"appAppearance", std::string("light")},
                                                       {"appAppearance", std::string("light")},
                                                       {"appAppearance", std::string("system")}}));
}

TEST_F(SettingsPopoverTest, StartAtLoginWritesAndCallsBackOnEachSwitch) {
    std::vector<bool> calls;
    world->settings.setOnStartAtLoginChanged([&](bool on) { calls.push_back(on); });
    SmallSwitch& toggle = popover().startAtLoginSwitch();
    EXPECT_EQ(toggle.accessibleName(), "Start at login");
    EXPECT_FALSE(toggle.isOn());
    const auto before = world->defaults.writes().size();

    click(toggle);
    EXPECT_TRUE(world->settings.startAtLogin());
    EXPECT_TRUE(toggle.isOn());
    click(toggle);
    EXPECT_FALSE(world->settings.startAtLogin());

    EXPECT_EQ(calls, (std::vector<bool>{true, false}));
    EXPECT_EQ(writesSince(before), (std::vector<Write>{{"startAtLogin", true}, {"startAtLogin", false}}));
    EXPECT_TRUE(screen->settingsPopover().isOpen());
}

TEST_F(SettingsPopoverTest, HasItsWidthAndItsControlsFillIt) {
    EXPECT_EQ(popover().width(), SettingsPopover::panelWidth);
    EXPECT_EQ(popover().languagePicker().width(), SettingsPopover::panelWidth - 32);
    EXPECT_EQ(popover().appearancePicker().width(), SettingsPopover::panelWidth - 32);
    EXPECT_EQ(testing::geometryIn(popover().languagePicker(), popover()).left(), 16);
    // The three segments share the picker's width.
    const int first = segment("editing.settingsPopover.appearance.dark").width();
    EXPECT_NEAR(segment("editing.settingsPopover.appearance.system").width(), first, 1);
}

}  // namespace
}  // namespace quillbeam
