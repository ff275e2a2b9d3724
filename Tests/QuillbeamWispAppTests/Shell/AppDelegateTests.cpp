#include "QuillbeamWispAppTests/Shell/ShellWorld.hpp"

#include "QuillbeamWispApp/Shell/AppDelegate.hpp"
#include "QuillbeamWispApp/Shell/AppRoot.hpp"
#include "QuillbeamWispApp/Shell/MainWindow.hpp"
#include "QuillbeamWispApp/Shell/SystemLog.hpp"
#include "QuillbeamWispAppSupport/WidgetTesting.hpp"
#include "QuillbeamWispViewModels/MappingViewModel.hpp"
#include "QuillbeamWispViewModels/OnboardingViewModel.hpp"

#include <QAction>
#include <QApplication>
#include <QKeySequence>
#include <QMenu>
#include <QTest>

#include <QSystemTrayIcon>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace quillbeam {
namespace {

using testing::RecordingLoginItem;
using testing::ShellWorld;

std::vector<std::string> titles(QMenu& menu) {
    std::vector<std::string> out;
    for (QAction* action : menu.actions()) out.push_back(action->isSeparator() ? "—" : action->text().toStdString());
    return out;
}

// The menu as it is about to open.
void aboutToOpen(QMenu& menu) { emit menu.aboutToShow(); }

class AppDelegateTest : public ::testing::Test {
protected:
    explicit AppDelegateTest(ShellWorld::Defaults defaults = {}) : shell(loop, std::move(defaults)) {}

    AppDelegate& delegate() {
        if (!delegate_) {
            delegate_ = std::make_unique<AppDelegate>(AppDelegate::Services{
                .context = shell.context,
                .settings = shell.settings,
                .loginItem = loginItem,
                .systemLog = systemLog,
                .background = shell.world.background(),
                .quit = [this] { ++quits; },
                .quitting = [this] { quittingBeforeTheWorkStopped.push_back(!shell.world.background().isStopped()); },
            });
        }
        return *delegate_;
    }
    StatusMenu& menu() { return delegate().statusMenu(); }

    ManualEventLoop loop;
    ShellWorld shell;
    RecordingLoginItem loginItem;
    RecordingSystemLog systemLog;
    int quits = 0;
    std::vector<bool> quittingBeforeTheWorkStopped;
    std::unique_ptr<AppDelegate> delegate_;
};

TEST_F(AppDelegateTest, TheStatusMenuHasItsFourItemsWithQuitOnTheQuitKey) {
    delegate().launch(false);
    QMenu& statusMenu = menu().menu();
    aboutToOpen(statusMenu);
    EXPECT_EQ(titles(statusMenu), (std::vector<std::string>{"Open Quillbeam", "Start at login", "—", "Quit Quillbeam"}));

    const QList<QAction*> items = statusMenu.actions();
    ASSERT_EQ(items.size(), 4);
    EXPECT_TRUE(items.at(0)->shortcut().isEmpty());
    EXPECT_TRUE(items.at(1)->shortcut().isEmpty());
    EXPECT_TRUE(items.at(1)->isCheckable());
    EXPECT_EQ(items.at(3)->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));
    EXPECT_EQ(items.at(3), &menu().quitItem());
}

TEST_F(AppDelegateTest, ALeftClickOnTheStatusItemOpensItsMenu) {
    delegate().launch(true);
    QSystemTrayIcon* item = delegate().statusItem();
    ASSERT_NE(item, nullptr);
    QMenu& statusMenu = menu().menu();
    ASSERT_FALSE(statusMenu.isVisible());
    shell.settings.setLanguage(AppLanguage::zhHans);
    emit item->activated(QSystemTrayIcon::Trigger);
    testing::processPending();
    EXPECT_TRUE(statusMenu.isVisible());
    EXPECT_EQ(titles(statusMenu), (std::vector<std::string>{"打开 Quillbeam", "登录时启动", "—", "退出 Quillbeam"}));
    statusMenu.hide();
    // The desktop opens the menu of a right click by itself.
    emit item->activated(QSystemTrayIcon::Context);
    testing::processPending();
    EXPECT_FALSE(statusMenu.isVisible());
}

TEST_F(AppDelegateTest, TheMenuSpeaksTheLanguageCurrentEachTimeItOpens) {
    delegate().launch(false);
    QMenu& statusMenu = menu().menu();
    aboutToOpen(statusMenu);

    shell.settings.setLanguage(AppLanguage::zhHans);
    aboutToOpen(statusMenu);
    EXPECT_EQ(titles(statusMenu), (std::vector<std::string>{"打开 Quillbeam", "登录时启动", "—", "退出 Quillbeam"}));

    shell.settings.setLanguage(AppLanguage::en);
    aboutToOpen(statusMenu);
    EXPECT_EQ(titles(statusMenu), (std::vector<std::string>{"Open Quillbeam", "Start at login", "—", "Quit Quillbeam"}));
}

TEST_F(AppDelegateTest, TheCheckMarkShowsTheStoredSettingAndTheItemTogglesIt) {
    delegate().launch(false);
    QAction& login = menu().loginToggleItem();
    aboutToOpen(menu().menu());
    EXPECT_FALSE(login.isChecked());

    // Switched on in the settings popover.
    shell.settings.setStartAtLogin(true);
    aboutToOpen(menu().menu());
    EXPECT_TRUE(login.isChecked());
    EXPECT_EQ(loginItem.registrations, 1);

    login.trigger();
    EXPECT_FALSE(shell.settings.startAtLogin());
    EXPECT_FALSE(login.isChecked());
    EXPECT_EQ(shell.defaults.boolean("startAtLogin"), false);
    EXPECT_EQ(loginItem.unregistrations, 1);

    // A refused registration is logged; the setting and the mark keep the user's choice.
    loginItem.failure = "not allowed";
    login.trigger();
    EXPECT_TRUE(shell.settings.startAtLogin());
    EXPECT_TRUE(login.isChecked());
    EXPECT_EQ(systemLog.lines(), std::vector<std::string>{"login item register failed: not allowed"});
    login.trigger();
    EXPECT_EQ(systemLog.lines().back(), "login item unregister failed: not allowed");
    EXPECT_FALSE(shell.settings.startAtLogin());
}

TEST_F(AppDelegateTest, QuitStopsTheBackgroundWorkThenEndsTheLoopAlsoFromTheWindowsQuitKey) {
    delegate().launch(false);
    menu().quitItem().trigger();
    EXPECT_TRUE(shell.world.background().isStopped());
    EXPECT_EQ(quits, 1);
    // Reopen requests stop before the wait for a write in flight begins.
    EXPECT_EQ(quittingBeforeTheWorkStopped, std::vector<bool>{true});

    delegate().openMainWindow();
    MainWindow* window = delegate().mainWindow();
    ASSERT_NE(window, nullptr);
    testing::showSettled(*window);
    QTest::keyClick(window, Qt::Key_Q, Qt::ControlModifier);
    EXPECT_EQ(quits, 2);
}

TEST_F(AppDelegateTest, TheWindowsFirstFocusRestsOnItsScreenNotOnAControl) {
    delegate().launch(false);
    delegate().openMainWindow();
    MainWindow* const window = delegate().mainWindow();
    ASSERT_NE(window, nullptr);
    testing::showSettled(*window);
    window->activateWindow();
    testing::processPending();
    QWidget* focused = QApplication::focusWidget();
    ASSERT_NE(focused, nullptr);
    EXPECT_EQ(focused->objectName(), "onboardingScreen");
}

TEST_F(AppDelegateTest, OpenBuildsTheWindowOnlyWhenThereIsNone) {
    delegate().launch(false);
    EXPECT_EQ(delegate().mainWindow(), nullptr);
    menu().openItem().trigger();
    MainWindow* const window = delegate().mainWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->windowTitle(), "Quillbeam");
    EXPECT_EQ(window->minimumSize(), AppRoot::minimumSize);

    window->showMinimized();
    testing::processPending();
    menu().openItem().trigger();
    testing::processPending();
    EXPECT_EQ(delegate().mainWindow(), window);
    EXPECT_FALSE(window->isMinimized());
}

TEST_F(AppDelegateTest, AClosedAndReopenedWindowStartsAtOnboardingOnTheSameViewModels) {
    delegate().openMainWindow();
    delegate().launch(false);
    AppRoot* first = &delegate().mainWindow()->root();
    testing::processPending();
    loop.runUntilIdle();
    ASSERT_TRUE(first->ready());
    MappingViewModel* const mapping = &first->services().mapping();
    OnboardingViewModel* const onboarding = &first->services().onboarding();

    delegate().mainWindow()->close();
    testing::processPending();
    EXPECT_EQ(delegate().mainWindow(), nullptr);
    // The process goes on: the engine's tap stays.
    EXPECT_EQ(shell.world.tapCount(), 1u);

    delegate().openMainWindow();
    testing::processPending();
    ASSERT_NE(delegate().mainWindow(), nullptr);
    AppRoot& second = delegate().mainWindow()->root();
    EXPECT_FALSE(second.ready());
    EXPECT_NE(second.onboardingScreen(), nullptr);
    EXPECT_EQ(&second.services().mapping(), mapping);
    EXPECT_EQ(&second.services().onboarding(), onboarding);

    loop.runUntilIdle();
    testing::processPending();
    EXPECT_TRUE(second.ready());
    EXPECT_EQ(shell.world.tapCount(), 1u);
}

class AppDelegateLaunchTest : public AppDelegateTest, public ::testing::WithParamInterface<bool> {
protected:
    AppDelegateLaunchTest() : AppDelegateTest({{"startAtLogin", GetParam()}}) {}
};

TEST_P(AppDelegateLaunchTest, LaunchRegistersTheLoginItemOnceWhileStartAtLoginIsOnAndNothingOtherwise) {
    delegate().launch(false);
    EXPECT_EQ(loginItem.registrations, GetParam() ? 1 : 0);
    EXPECT_EQ(loginItem.unregistrations, 0);
    EXPECT_TRUE(shell.defaults.writes().empty());
    EXPECT_TRUE(systemLog.lines().empty());
}

INSTANTIATE_TEST_SUITE_P(StartAtLogin, AppDelegateLaunchTest, ::testing::Bool());

}  // namespace
}  // namespace quillbeam
