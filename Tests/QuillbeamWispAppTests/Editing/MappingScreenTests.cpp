// The editing screen's frame: its layout, the discovered modes it keeps, the sheets it presents by
// its view state, and its redraw when any observed object announces a change.

#include "QuillbeamWispAppTests/Editing/EditingScreenTest.hpp"

#include "QuillbeamWispApp/Overlays/SheetLayer.hpp"
#include "QuillbeamWispApp/Screens/Editing/AssignPanel.hpp"
#include "QuillbeamWispApp/Screens/Editing/DiscoverySheet.hpp"
#include "QuillbeamWispApp/Screens/Editing/HeaderBar.hpp"
#include "QuillbeamWispApp/Screens/Editing/KeyboardPickerSheet.hpp"
#include "QuillbeamWispApp/Screens/Editing/ModeTabs.hpp"
#include "QuillbeamWispApp/Screens/Editing/PadStageView.hpp"
#include "QuillbeamWispApp/Screens/Editing/RightColumn.hpp"
#include "QuillbeamWispApp/Theme/Theme.hpp"
#include "QuillbeamWispViewModels/DiscoveryViewModel.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace quillbeam {
namespace {

using testing::EditingScreenTest;
using testing::geometryIn;
using Modes = std::set<std::string>;

StoredDeviceSignatures record(int productId, std::optional<std::string> modeId) {
    return {1256, productId, {{1, KeySignature{{Key("a")}, false}}}, std::move(modeId)};
}

class MappingScreenTest : public EditingScreenTest {
protected:
    const Modes& discovered() { return screen->viewState().discoveredModeIds(); }
    void selectTab(int index) { click(*screen->modeTabs().tabs().at(static_cast<std::size_t>(index))); }
    std::unique_ptr<DiscoveryViewModel> wizard(const std::string& mode) {
        return std::make_unique<DiscoveryViewModel>(mode, world->engine, world->capturer, world->wizardEnumerator,
                                                    world->signatures, std::vector<int>{1, 2, 3});
    }
};

TEST_F(MappingScreenTest, HeaderTabsAndTheContentRowStackWithoutGaps) {
    const QRect header = geometryIn(screen->headerBar(), *screen);
    const QRect tabs = geometryIn(screen->modeTabs(), *screen);
    const QRect stage = geometryIn(screen->stage(), *screen);
    const QRect column = geometryIn(screen->rightColumn(), *screen);

    EXPECT_EQ(header.topLeft(), QPoint(0, 0));
    EXPECT_EQ(header.width(), 1000);
    EXPECT_EQ(tabs.top(), header.bottom() + 1);
    EXPECT_EQ(tabs.width(), 1000);
    // The content row: inset 18 on every side, stage and a 312 pt column 16 apart.
    EXPECT_EQ(stage.left(), 18);
    EXPECT_EQ(stage.top(), tabs.bottom() + 1 + 18);
    EXPECT_EQ(stage.bottom(), 680 - 18 - 1);
    EXPECT_EQ(column.width(), 312);
    EXPECT_EQ(column.right(), 1000 - 18 - 1);
    EXPECT_EQ(column.left() - stage.right() - 1, 16);
    // The column is as tall as the row and keeps both panels at its top.
    EXPECT_EQ(column.top(), stage.top());
    EXPECT_EQ(column.bottom(), stage.bottom());
    EXPECT_EQ(geometryIn(screen->rightColumn().assignPanel(), *screen).top(), stage.top());

    // The stage takes what the window gives.
    screen->resize(1280, 800);
    settleScreen();
    EXPECT_EQ(geometryIn(screen->stage(), *screen).width(), 1280 - 18 - 16 - 312 - 18);
    EXPECT_EQ(geometryIn(screen->stage(), *screen).bottom(), 800 - 18 - 1);
    EXPECT_EQ(geometryIn(screen->rightColumn().assignPanel(), *screen).top(),
              geometryIn(screen->stage(), *screen).top());
}

TEST_F(MappingScreenTest, TheBackgroundIsInk) {
    const QImage image = testing::render(*screen, 1);
    const QRect tabs = geometryIn(screen->modeTabs(), *screen);
    EXPECT_TRUE(testing::near(testing::pixelAt(image, QPointF(8, tabs.bottom() + 9)), Theme::ink.on(screen.get())));
    EXPECT_TRUE(testing::near(testing::pixelAt(image, QPointF(500, 675)), Theme::ink.on(screen.get())));
}

TEST_F(MappingScreenTest, TheDiscoveredModesAreTheStoredModeIds) {
    world->signatures->save({record(1, "M"), record(2, std::nullopt), record(3, "R"), record(4, "M")});
    // A new screen over the same world reads them when it comes into view.
    screen = world->makeScreen();
    EXPECT_TRUE(discovered().empty());
    testing::showSettled(*screen, windowSize);
    EXPECT_EQ(discovered(), (Modes{"M", "R"}));
}

TEST_F(MappingScreenTest, ATabSwitchReadsTheStoredModesAgain) {
    EXPECT_TRUE(discovered().empty());
    world->signatures->save({record(1, "R")});
    EXPECT_TRUE(discovered().empty());  // nothing reads the file by itself
    selectTab(1);
    EXPECT_EQ(discovered(), Modes{"R"});
    world->signatures->save({record(1, "R"), record(2, "P")});
    selectTab(1);  // the active tab again: no change of the active profile, no read
    EXPECT_EQ(discovered(), Modes{"R"});
    selectTab(0);
    EXPECT_EQ(discovered(), (Modes{"P", "R"}));
}

TEST_F(MappingScreenTest, ClosingTheDiscoverySheetDropsTheWizardAndReadsTheModesAgain) {
    EditingViewState& state = screen->viewState();
    state.openDiscovery(wizard("R"));
    testing::processPending();
    ASSERT_TRUE(screen->sheetLayer().isPresented());
    auto* sheet = qobject_cast<DiscoverySheet*>(screen->sheetLayer().content());
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->size(), QSize(DiscoverySheet::sheetWidth, DiscoverySheet::sheetHeight));
    ASSERT_NE(state.discoveryVM(), nullptr);
    EXPECT_EQ(state.discoveryVM()->modeId(), "R");

    // What a saved discovery leaves behind, then the sheet's own close through its binding.
    world->signatures->save({record(7, "R")});
    state.showDiscoveryBinding().set(false);
    testing::processPending();
    EXPECT_FALSE(screen->sheetLayer().isPresented());
    EXPECT_EQ(state.discoveryVM(), nullptr);
    EXPECT_EQ(discovered(), Modes{"R"});
}

TEST_F(MappingScreenTest, EscapeOnTheDiscoverySheetIsTreatedLikeItsClose) {
    EditingViewState& state = screen->viewState();
    state.openDiscovery(wizard("M"));
    testing::processPending();
    ASSERT_TRUE(screen->sheetLayer().isPresented());
    world->signatures->save({record(9, "M")});

    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &screen->sheetLayer(), Qt::Key_Escape);
    testing::processPending();
    EXPECT_FALSE(state.showDiscovery());
    EXPECT_EQ(state.discoveryVM(), nullptr);
    EXPECT_EQ(discovered(), Modes{"M"});

    // A fresh wizard for another press.
    state.openDiscovery(wizard("M"));
    testing::processPending();
    EXPECT_TRUE(screen->sheetLayer().isPresented());
}

TEST_F(MappingScreenTest, TheStagesDiscoverActionBuildsAFreshWizardEachTime) {
    EditingViewState& state = screen->viewState();
    screen->stage().discover("R");
    testing::processPending();
    ASSERT_NE(state.discoveryVM(), nullptr);
    const DiscoveryViewModel* first = state.discoveryVM();
    EXPECT_EQ(first->modeId(), "R");
    EXPECT_EQ(first->keyIds(), (std::vector<int>{1, 2, 3}));
    EXPECT_TRUE(state.showDiscovery());
    EXPECT_NE(qobject_cast<DiscoverySheet*>(screen->sheetLayer().content()), nullptr);
    EXPECT_EQ(world->capturersMade, 1);

    state.setShowDiscovery(false);
    testing::processPending();
    screen->stage().discover("R");
    testing::processPending();
    EXPECT_EQ(world->capturersMade, 2);
    ASSERT_NE(state.discoveryVM(), nullptr);
    EXPECT_EQ(state.discoveryVM()->sessionToken(), 0);
}

TEST_F(MappingScreenTest, AFlagWithoutAWizardShowsNoSheet) {
    screen->viewState().openDiscovery(nullptr);
    testing::processPending();
    EXPECT_FALSE(screen->sheetLayer().isPresented());
}

TEST_F(MappingScreenTest, OneSheetAtATime) {
    EditingViewState& state = screen->viewState();
    state.setShowKeyboardPicker(true);
    state.openDiscovery(wizard("M"));
    testing::processPending();
    EXPECT_NE(qobject_cast<KeyboardPickerSheet*>(screen->sheetLayer().content()), nullptr);
    // The discovery sheet comes up once the picker has gone.
    state.setShowKeyboardPicker(false);
    testing::processPending();
    EXPECT_NE(qobject_cast<DiscoverySheet*>(screen->sheetLayer().content()), nullptr);
    EXPECT_TRUE(state.showDiscovery());
}

TEST_F(MappingScreenTest, ALanguageChangeRelabelsEveryPieceAtOnce) {
    world->mapping.select(2);
    world->settings.setLanguage(AppLanguage::zhHans);
    // No event loop turn, no layout pass: the change reached every text at its notification.
    EXPECT_EQ(screen->headerBar().deviceChip().accessibleName(), "未检测到 Tryad");
    EXPECT_EQ(screen->rightColumn().assignPanel().title().text(), "按键 2");
    EXPECT_EQ(screen->rightColumn().assignPanel().recordButton().accessibleName(), "录制自定义快捷键");
    EXPECT_EQ(screen->rightColumn().assignPanel().chooseButton().accessibleName(), "在键盘上选择…");
    EXPECT_EQ(screen->rightColumn().writePanel().writeButton().accessibleName(), "写入键盘");
    EXPECT_EQ(screen->headerBar().activeBadge().accessibleName(), "运行中");
    EXPECT_EQ(screen->modeTabs().tabs().at(0)->accessibleName(), "P");
    settleScreen();
    // The chip grew to its new title.
    EXPECT_EQ(screen->headerBar().deviceChip().size(), screen->headerBar().deviceChip().sizeHint());
}

TEST_F(MappingScreenTest, EachObservedObjectRedrawsTheScreen) {
    AssignPanel& assign = screen->rightColumn().assignPanel();
    world->mapping.select(1);  // the mapping editor
    EXPECT_EQ(assign.title().text(), "Key 1");
    world->plug(SimDeviceSpec::tryadBluetooth());  // the device list (and a re-targeted editor)
    EXPECT_EQ(screen->headerBar().deviceChip().accessibleName(), "Tryad-P · wireless");
    world->profiles.setActive(world->profileNamed("R")->id);  // the profile list
    EXPECT_EQ(screen->modeTabs().tabs().at(2)->looks().fill, SurfaceLooks::Fill::color);
    EXPECT_EQ(assign.title().text(), "No key selected");
    world->settings.setLanguage(AppLanguage::zhHans);  // the settings store
    EXPECT_EQ(assign.title().text(), "未选择按键");
}

}  // namespace
}  // namespace quillbeam
