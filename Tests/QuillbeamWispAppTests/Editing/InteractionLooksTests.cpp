// The editing screen's controls answer the pointer and the keyboard: hover, press and the focus
// ring on every clickable control, and in the sheets Tab through every button and keycap with
// Return pressing the primary button.

#include "QuillbeamWispAppTests/Editing/EditingScreenTest.hpp"
#include "QuillbeamWispAppTests/InteractionChecks.hpp"

#include "QuillbeamWispApp/Overlays/SheetLayer.hpp"
#include "QuillbeamWispApp/Screens/Editing/DiscoverySheet.hpp"
#include "QuillbeamWispApp/Screens/Editing/KeyboardPickerSheet.hpp"
#include "QuillbeamWispApp/Screens/Editing/ModeTabs.hpp"
#include "QuillbeamWispEngine/IOKitKeyCapturer.hpp"
#include "QuillbeamWispViewModels/DiscoveryViewModel.hpp"
#include "QuillbeamWispViewModels/MappingViewModel.hpp"

#include <QApplication>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace quillbeam {
namespace {

using testing::EditingScreenTest;
using testing::processPending;

class InteractionLooksTest : public EditingScreenTest {
protected:
    InteractionLooksTest() {
        world->mapping.select(1);
        settleScreen();
        // The selected keycap fades to its look; a look compared before and after a hover must
        // not be caught midway on the real clock.
        clock.advance(1000);
        screen->activateWindow();
        // Here the screen is the window itself; inside the application's window the first focus
        // rests on it.
        screen->setFocus(Qt::OtherFocusReason);
        processPending();
    }

    testing::AnimationClock clock;

    InteractiveButton& control(const char* name) { return testing::find<InteractiveButton>(*screen, QString::fromLatin1(name)); }

    KeyboardPickerSheet& openPicker() {
        screen->viewState().setShowKeyboardPicker(true);
        processPending();
        return testing::find<KeyboardPickerSheet>(*screen, QStringLiteral("editing.keyboardPicker"));
    }
    DiscoverySheet& openDiscovery(const std::string& mode) {
        screen->viewState().openDiscovery(std::make_unique<DiscoveryViewModel>(
            mode, world->engine, std::make_shared<IOKitKeyCapturer>(world->loop, world->world, world->log),
            world->wizardEnumerator, world->signatures, std::vector<int>{1, 2, 3}));
        processPending();
        return testing::find<DiscoverySheet>(*screen, QStringLiteral("editing.discoverySheet"));
    }

    static void key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QWidget* focused = QApplication::focusWidget();
        ASSERT_NE(focused, nullptr);
        QTest::keyClick(focused, key, modifiers);
        processPending();
    }
    // Every control Tab reaches from where the focus is, once round.
    static std::set<QWidget*> tabRound() {
        std::set<QWidget*> reached;
        for (int step = 0; step < 200; ++step) {
            key(Qt::Key_Tab);
            if (!reached.insert(QApplication::focusWidget()).second) break;
        }
        return reached;
    }
};

TEST_F(InteractionLooksTest, EveryControlOfTheScreenHasItsHoverPressAndFocusLooks) {
    for (const char* name : {"editing.header.deviceChip", "editing.header.settingsButton", "editing.header.activeBadge",
                             "editing.stage.pill.1", "editing.stage.keycap.1", "editing.stage.keycap.2",
                             "editing.assignPanel.record", "editing.assignPanel.choose", "editing.writePanel.write"}) {
        testing::expectInteractionLooks(control(name), *screen);
    }
    testing::expectInteractionLooks(*screen->modeTabs().tabs().at(1), *screen);
    // The undiscovered mode's note and its button.
    world->profiles.setActive(world->profileNamed("M")->id);
    settleScreen();
    testing::expectInteractionLooks(control("editing.stage.discover"), *screen);
}

TEST_F(InteractionLooksTest, ThePopoversControlsHaveTheirLooks) {
    screen->viewState().setShowDevicePopover(true);
    processPending();
    testing::expectInteractionLooks(control("editing.devicePopover.refresh"), *screen);
    screen->viewState().setShowDevicePopover(false);
    screen->viewState().setShowSettingsPopover(true);
    processPending();
    for (const char* name : {"editing.settingsPopover.language.zhHans", "editing.settingsPopover.appearance.light",
                             "editing.settingsPopover.startAtLogin"}) {
        testing::expectInteractionLooks(control(name), *screen);
    }
}

TEST_F(InteractionLooksTest, TheKeyboardPickersKeycapsAndButtonsHaveTheirLooks) {
    KeyboardPickerSheet& picker = openPicker();
    // A key of the top row, whose ring stands in the room kept for the glows.
    for (const char* id : {"escape", "a", "spacebar", "mod-left_command"}) {
        testing::expectInteractionLooks(*picker.keycap(id), *screen);
    }
    testing::expectInteractionLooks(control("editing.keyboardPicker.cancel"), *screen);
    QTest::mouseClick(picker.keycap("a"), Qt::LeftButton, Qt::NoModifier,
                      picker.keycap("a")->focusOutline(0).boundingRect().center().toPoint());
    processPending();
    testing::expectInteractionLooks(control("editing.keyboardPicker.assign"), *screen);
}

TEST_F(InteractionLooksTest, InTheKeyboardPickerTabReachesEveryKeycapAndButtonAndReturnAssigns) {
    KeyboardPickerSheet& picker = openPicker();
    EXPECT_EQ(QApplication::focusWidget(), &picker);
    auto& cancel = control("editing.keyboardPicker.cancel");
    auto& assign = control("editing.keyboardPicker.assign");
    std::set<QWidget*> reached = tabRound();
    for (const std::string id : {"escape", "f12", "grave_accent_and_tilde", "a", "mod-left_shift", "spacebar",
                                 "right_arrow", "mod-left_option"}) {
        EXPECT_TRUE(reached.contains(picker.keycap(id))) << id;
    }
    EXPECT_TRUE(reached.contains(&cancel));
    EXPECT_FALSE(reached.contains(&assign));  // disabled with nothing chosen

    // Space presses the focused keycap; then Assign is reached too, and Return presses it.
    picker.keycap("c")->setFocus(Qt::TabFocusReason);
    key(Qt::Key_Space);
    ASSERT_TRUE(picker.keycap("c")->isChecked());
    picker.keycap("mod-left_command")->setFocus(Qt::TabFocusReason);
    key(Qt::Key_Space);
    EXPECT_TRUE(tabRound().contains(&assign));
    key(Qt::Key_Return);
    EXPECT_FALSE(screen->sheetLayer().isPresented());
    ASSERT_TRUE(world->mapping.mapping(1).has_value());
    EXPECT_EQ(world->mapping.mapping(1)->output, Output::chord({Modifier::command}, Key("c")));
}

TEST_F(InteractionLooksTest, InTheDiscoverySheetTabReachesItsButtonsAndReturnPressesTheStepsButton) {
    DiscoverySheet& sheet = openDiscovery("M");
    EXPECT_EQ(QApplication::focusWidget(), &sheet);
    auto& close = control("editing.discoverySheet.close");
    auto& check = control("editing.discoverySheet.flipSwitch.button");
    testing::expectInteractionLooks(close, *screen);
    testing::expectInteractionLooks(check, *screen);
    sheet.setFocus(Qt::OtherFocusReason);
    const std::set<QWidget*> reached = tabRound();
    EXPECT_TRUE(reached.contains(&close));
    EXPECT_TRUE(reached.contains(&check));
    EXPECT_EQ(reached.size(), 3u);  // the sheet itself, Close and the step's button

    // No pad in mode M: the check reports it, as its button does.
    ASSERT_FALSE(screen->viewState().discoveryVM()->lastError().has_value());
    sheet.setFocus(Qt::OtherFocusReason);
    key(Qt::Key_Return);
    EXPECT_TRUE(screen->viewState().discoveryVM()->lastError().has_value());
    EXPECT_TRUE(screen->sheetLayer().isPresented());
    key(Qt::Key_Escape);
    EXPECT_FALSE(screen->sheetLayer().isPresented());
}

TEST_F(InteractionLooksTest, TheKeypadsEnterPressesASheetsPrimaryButtonAsReturnDoes) {
    // The keypad's Enter comes with the keypad modifier; any other modifier keeps the key for others.
    KeyboardPickerSheet& picker = openPicker();
    QTest::mouseClick(picker.keycap("c"), Qt::LeftButton, Qt::NoModifier,
                      picker.keycap("c")->focusOutline(0).boundingRect().center().toPoint());
    processPending();
    picker.setFocus(Qt::OtherFocusReason);
    key(Qt::Key_Enter, Qt::KeypadModifier | Qt::ShiftModifier);
    EXPECT_TRUE(screen->sheetLayer().isPresented());
    key(Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_FALSE(screen->sheetLayer().isPresented());
    ASSERT_TRUE(world->mapping.mapping(1).has_value());
    EXPECT_EQ(world->mapping.mapping(1)->output, Output::sequence({Key("c")}));

    DiscoverySheet& sheet = openDiscovery("M");
    sheet.setFocus(Qt::OtherFocusReason);
    key(Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_TRUE(screen->viewState().discoveryVM()->lastError().has_value());  // the check ran
}

TEST_F(InteractionLooksTest, TheRingShowsForTheKeyboardOnlyAndTheFocusComesBackFromASheet) {
    InteractiveButton& choose = control("editing.assignPanel.choose");
    // Clicked, a control does not take the focus.
    QTest::mouseClick(&choose, Qt::LeftButton);
    processPending();
    EXPECT_FALSE(choose.hasFocus());
    ASSERT_TRUE(screen->sheetLayer().isPresented());
    key(Qt::Key_Escape);
    EXPECT_EQ(QApplication::focusWidget(), screen.get());

    // Reached by Tab and pressed by Space, it gets the focus back when the sheet goes.
    choose.setFocus(Qt::TabFocusReason);
    key(Qt::Key_Space);
    ASSERT_TRUE(screen->sheetLayer().isPresented());
    key(Qt::Key_Escape);
    EXPECT_TRUE(choose.hasFocus());
    EXPECT_TRUE(testing::find(*screen, "focusRing").isVisible());
}

}  // namespace
}  // namespace quillbeam
