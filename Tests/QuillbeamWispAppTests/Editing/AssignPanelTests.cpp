// The right column's assign panel: its title by the selected key, the ready badge, the error line,
// the record and choose buttons with their looks and enabling.

#include "QuillbeamWispAppTests/Editing/EditingScreenTest.hpp"

#include "QuillbeamWispApp/Overlays/SheetLayer.hpp"
#include "QuillbeamWispApp/Screens/Editing/AssignPanel.hpp"
#include "QuillbeamWispApp/Screens/Editing/EditingControls.hpp"
#include "QuillbeamWispApp/Screens/Editing/KeyboardPickerSheet.hpp"
#include "QuillbeamWispApp/Screens/Editing/RightColumn.hpp"
#include "QuillbeamWispApp/Theme/Theme.hpp"

#include <QFontMetricsF>
#include <QPointer>

#include <gtest/gtest.h>

#include <chrono>

namespace quillbeam {
namespace {

using namespace std::chrono_literals;
using testing::EditingScreenTest;
using testing::near;
using testing::pixelAt;
using testing::render;

class AssignPanelTest : public EditingScreenTest {
protected:
    AssignPanel& panel() { return screen->rightColumn().assignPanel(); }
    SurfaceButton& record() { return panel().recordButton(); }
    SurfaceButton& choose() { return panel().chooseButton(); }

    void select(int keyId) {
        world->mapping.select(keyId);
        settleScreen();
    }
    // The edited pad without a signature for key 3.
    void forgetKeyThree() {
        WispDevice pad = testing::defaultPad();
        pad.layout.keys.at(2).signature = KeySignature{};
        world->mapping.switchDevice(pad);
        settleScreen();
    }

    void expectMutedAndDisabled() {
        EXPECT_FALSE(panel().readyBadge().isVisible());
        for (SurfaceButton* button : {&record(), &choose()}) {
            EXPECT_FALSE(button->isEnabled());
            const SurfaceLooks looks = button->looks();
            EXPECT_EQ(looks.fill, SurfaceLooks::Fill::color);
            EXPECT_EQ(looks.fillColor, Theme::panel2.on(button));
            EXPECT_EQ(looks.content, Theme::muted.on(button));
            EXPECT_EQ(looks.border, Theme::stroke.on(button));
            const QImage image = render(*button, 2);
            EXPECT_TRUE(near(pixelAt(image, QPointF(6, button->height() / 2.0)), Theme::panel2.on(button)));
            EXPECT_TRUE(near(pixelAt(image, QPointF(button->width() / 2.0, 0.25)), Theme::stroke.on(button)));
        }
        // Clicks do nothing.
        click(record());
        click(choose());
        EXPECT_FALSE(world->mapping.isRecording());
        EXPECT_FALSE(screen->viewState().showKeyboardPicker());
        EXPECT_FALSE(screen->sheetLayer().isPresented());
    }

    // Disabled (while a recording runs), the button keeps its gradient but is drawn faded.
    void expectRecordOnTheGradient(bool faded = false) {
        EXPECT_EQ(record().looks().fill, SurfaceLooks::Fill::gradient);
        EXPECT_EQ(record().looks().content, QColor(Qt::white));
        const QImage image = render(record(), 2);
        const QColor edge = pixelAt(image, QPointF(4, record().height() / 2.0));
        // Faded, the gradient lets what lies behind show through.
        EXPECT_EQ(near(edge, Theme::brandHi.on(&record()), faded ? 40 : 10), !faded) << edge.name().toStdString();
        EXPECT_EQ(shows(image, record().rect(), Qt::white, 2), !faded);
    }
};

TEST_F(AssignPanelTest, WithNoKeySelectedEverythingIsMutedAndIgnoresClicks) {
    EXPECT_EQ(panel().title().text(), "No key selected");
    EXPECT_FALSE(panel().errorLine().isVisible());
    EXPECT_EQ(record().accessibleName(), "Record custom");
    EXPECT_EQ(choose().accessibleName(), "Choose on keyboard…");
    expectMutedAndDisabled();
}

TEST_F(AssignPanelTest, AKeyWithoutSignatureIsNamedButStaysDisabled) {
    forgetKeyThree();
    select(3);
    EXPECT_EQ(panel().title().text(), "Key 3");
    expectMutedAndDisabled();
}

TEST_F(AssignPanelTest, AReadyKeyWithALabelShowsBadgeGradientAndTxt) {
    select(2);
    world->mapping.assign(Output::chord({Modifier::command}, Key("c")));
    world->mapping.rename(2, "Copy");
    settleScreen();

    EXPECT_EQ(panel().title().text(), "Key 2 — Copy");
    EXPECT_TRUE(panel().readyBadge().isVisible());
    EXPECT_EQ(panel().readyBadge().accessibleName(), "ready");
    EXPECT_TRUE(shows(render(panel().readyBadge(), 2), panel().readyBadge().rect(),
                      Theme::brandSoft.on(&panel().readyBadge()), 2));
    EXPECT_TRUE(record().isEnabled());
    EXPECT_TRUE(choose().isEnabled());
    expectRecordOnTheGradient();
    EXPECT_EQ(choose().looks().content, Theme::txt.on(&choose()));
    EXPECT_EQ(choose().looks().fillColor, Theme::panel2.on(&choose()));
    EXPECT_TRUE(shows(render(choose(), 2), choose().rect(), Theme::txt.on(&choose()), 2));

    // A binding without a label is named by the key alone.
    world->mapping.rename(2, "   ");
    settleScreen();
    EXPECT_EQ(panel().title().text(), "Key 2");
}

TEST_F(AssignPanelTest, ALongUnbrokenLabelInTheTitleIsCutWithAnEllipsis) {
    select(2);
    world->mapping.assign(Output::chord({Modifier::command}, Key("c")));
    world->mapping.rename(2, "Supercalifragilisticexpialidocious_without_a_single_break");
    settleScreen();
    PaintedText& title = panel().title();
    EXPECT_EQ(title.text(), "Key 2 — Supercalifragilisticexpialidocious_without_a_single_break");
    const QStringList lines = title.shownText().split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 2) << title.shownText().toStdString();
    EXPECT_EQ(lines.at(0), "Key 2 —");
    EXPECT_TRUE(lines.at(1).startsWith("Supercali")) << lines.at(1).toStdString();
    EXPECT_TRUE(lines.at(1).endsWith(QChar(0x2026))) << lines.at(1).toStdString();
    const QFontMetricsF metrics(title.textFont());
    for (const QString& line : lines) EXPECT_LE(metrics.horizontalAdvance(line), title.width()) << line.toStdString();
    EXPECT_EQ(title.height(), title.heightForWidth(title.width()));
    EXPECT_LT(testing::geometryIn(title, panel()).right(), testing::geometryIn(panel().readyBadge(), panel()).left());
}

TEST_F(AssignPanelTest, WhileRecordingTheRecordButtonKeepsTheGradientAndBothIgnoreClicks) {
    select(1);
    click(record());
    ASSERT_TRUE(world->mapping.isRecording());

    EXPECT_EQ(record().accessibleName(), "Press your shortcut now…");
    EXPECT_EQ(record().currentText(), "Press your shortcut now…");
    EXPECT_FALSE(record().isEnabled());
    EXPECT_FALSE(choose().isEnabled());
    expectRecordOnTheGradient(true);
    // The choose button, ready but disabled, is faded too.
    EXPECT_FALSE(shows(render(choose(), 2), choose().rect(), Theme::txt.on(&choose()), 2));
    click(choose());
    EXPECT_FALSE(screen->viewState().showKeyboardPicker());

    // Three empty captures of up to 8 s each end the recording with the error under the title.
    loop.advance(3 * 8s + 1s);
    settleScreen();
    EXPECT_FALSE(world->mapping.isRecording());
    EXPECT_EQ(record().accessibleName(), "Record custom");
    EXPECT_TRUE(record().isEnabled());
    PaintedText& error = panel().errorLine();
    EXPECT_TRUE(error.isVisible());
    EXPECT_EQ(error.text(), "Didn't catch a shortcut — press the keys you want, then release.");
    EXPECT_EQ(error.textColor(), platformRed(&error));
    EXPECT_TRUE(shows(render(error, 2), error.rect(), platformRed(&error), 2));
    EXPECT_GT(testing::geometryIn(error, panel()).top(), testing::geometryIn(panel().title(), panel()).bottom());
    EXPECT_LT(testing::geometryIn(error, panel()).bottom(), testing::geometryIn(record(), panel()).top());
}

TEST_F(AssignPanelTest, ARecordedShortcutIsBoundToTheSelectedKey) {
    const SimDeviceId board = world->plug(SimDeviceSpec::keyboard());
    select(1);
    click(record());
    world->world.press(board, SimUsage::leftCommand);
    loop.advance(20ms);
    world->world.press(board, SimUsage::letter('k'));
    loop.advance(20ms);
    world->world.release(board, SimUsage::letter('k'));
    world->world.release(board, SimUsage::leftCommand);
    loop.advance(1s);
    settleScreen();

    EXPECT_FALSE(world->mapping.isRecording());
    EXPECT_FALSE(panel().errorLine().isVisible());
    ASSERT_TRUE(world->mapping.mapping(1));
    EXPECT_EQ(world->mapping.mapping(1)->output, Output::chord({Modifier::command}, Key("k")));
}

TEST_F(AssignPanelTest, ChooseOnKeyboardPresentsAFreshPickerEachTime) {
    select(1);
    click(choose());
    EXPECT_TRUE(screen->viewState().showKeyboardPicker());
    ASSERT_TRUE(screen->sheetLayer().isPresented());
    const QPointer<KeyboardPickerSheet> first = qobject_cast<KeyboardPickerSheet*>(screen->sheetLayer().content());
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->width(), KeyboardPickerSheet::sheetWidth);

    // Escape closes it like its own Cancel: the flag follows.
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &screen->sheetLayer(), Qt::Key_Escape);
    testing::processPending();
    EXPECT_FALSE(screen->sheetLayer().isPresented());
    EXPECT_FALSE(screen->viewState().showKeyboardPicker());

    click(choose());
    auto* second = qobject_cast<KeyboardPickerSheet*>(screen->sheetLayer().content());
    ASSERT_NE(second, nullptr);
    // The first one is gone (a new one may well take its address).
    EXPECT_TRUE(first.isNull());
    // Clearing the flag through the sheet's binding dismisses it.
    screen->viewState().showKeyboardPickerBinding().set(false);
    testing::processPending();
    EXPECT_FALSE(screen->sheetLayer().isPresented());
}

TEST_F(AssignPanelTest, TheColumnIsThreeHundredTwelveWideWithThePanelsAtItsTop) {
    RightColumn& column = screen->rightColumn();
    EXPECT_EQ(column.width(), 312);
    EXPECT_EQ(panel().width(), 312);
    EXPECT_EQ(testing::geometryIn(panel(), column).top(), 0);
    const QRect write = testing::geometryIn(column.writePanel(), column);
    EXPECT_EQ(write.top(), testing::geometryIn(panel(), column).bottom() + 1 + 10);
    EXPECT_EQ(write.width(), 312);
    // Buttons fill the panel's inner width.
    EXPECT_EQ(record().width(), 312 - 28);
    EXPECT_EQ(testing::geometryIn(record(), panel()).left(), 14);
    EXPECT_EQ(testing::geometryIn(panel().title(), panel()).top(), 14);
}

}  // namespace
}  // namespace quillbeam
