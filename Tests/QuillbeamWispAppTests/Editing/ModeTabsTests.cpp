// The mode tabs: one per profile in list order, the active one on panel with a stroke border,
// the whole inset area clickable, a click making its profile active.

#include "QuillbeamWispAppTests/Editing/EditingScreenTest.hpp"

#include "QuillbeamWispApp/Screens/Editing/AssignPanel.hpp"
#include "QuillbeamWispApp/Screens/Editing/ModeTabs.hpp"
#include "QuillbeamWispApp/Screens/Editing/RightColumn.hpp"
#include "QuillbeamWispApp/Theme/Theme.hpp"
#include "QuillbeamWispCore/Uuid.hpp"

#include <QApplication>
#include <QScrollArea>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quillbeam {
namespace {

using testing::EditingScreenTest;
using testing::near;
using testing::pixelAt;
using testing::render;

class ModeTabsTest : public EditingScreenTest {
protected:
    const std::vector<SurfaceButton*>& tabs() { return screen->modeTabs().tabs(); }
    SurfaceButton& tab(const std::string& name) {
        for (SurfaceButton* tab : tabs()) {
            if (tab->currentText().toStdString() == name) return *tab;
        }
        throw std::runtime_error("no tab " + name);
    }
    std::vector<std::string> names() {
        std::vector<std::string> shown;
        for (const SurfaceButton* tab : tabs()) shown.push_back(tab->accessibleName().toStdString());
        return shown;
    }
    // Active: panel, a stroke border, txt; otherwise clear, no border, muted.
    void expectLooks(SurfaceButton& button, bool active) {
        const SurfaceLooks looks = button.looks();
        EXPECT_EQ(looks.fill, active ? SurfaceLooks::Fill::color : SurfaceLooks::Fill::clear);
        EXPECT_EQ(looks.content, (active ? Theme::txt : Theme::muted).on(&button));
        // Read on the whole screen: an inactive tab shows the strip's own panel through it.
        const QRect area = testing::geometryIn(button, *screen);
        for (const qreal dpr : {1.0, 2.0}) {
            const QImage image = render(*screen, dpr);
            const QColor edge = pixelAt(image, QPointF(area.left() + 0.25, area.center().y()));
            const QColor inside = pixelAt(image, QPointF(area.left() + 3, area.center().y()));
            EXPECT_TRUE(near(inside, Theme::panel.on(&button))) << inside.name().toStdString();
            if (active) {
                EXPECT_TRUE(near(edge, Theme::stroke.on(&button))) << edge.name().toStdString();
                EXPECT_TRUE(shows(image, area, Theme::txt.on(&button)));
            } else {
                EXPECT_TRUE(near(edge, Theme::panel.on(&button))) << edge.name().toStdString();
                EXPECT_TRUE(shows(image, area, Theme::muted.on(&button)));
                EXPECT_FALSE(shows(image, area, Theme::txt.on(&button), 2));
            }
        }
    }
};

TEST_F(ModeTabsTest, OneTabPerProfileInListOrderWithTheActiveOneRaised) {
    EXPECT_EQ(names(), (std::vector<std::string>{"P", "M", "R"}));
    click(tab("M"));
    EXPECT_EQ(world->profiles.active()->name, "M");
    expectLooks(tab("M"), true);
    expectLooks(tab("P"), false);
    expectLooks(tab("R"), false);
}

TEST_F(ModeTabsTest, AOneLetterTabIsAtLeastThirtyWidePlusItsInsets) {
    for (SurfaceButton* button : tabs()) {
        EXPECT_GE(button->width(), 30 + 28) << button->accessibleName().toStdString();
        EXPECT_GE(button->height(), 7 + 7 + 12);
    }
    // The row is inset 22 and the tabs stand 6 apart.
    const QWidget& strip = screen->modeTabs();
    EXPECT_EQ(testing::geometryIn(*tabs()[0], strip).left(), 22);
    EXPECT_EQ(testing::geometryIn(*tabs()[1], strip).left() - testing::geometryIn(*tabs()[0], strip).right() - 1, 6);
    EXPECT_EQ(testing::geometryIn(*tabs()[0], strip).top(), 14);
    EXPECT_EQ(strip.height(), 14 + tabs()[0]->height() + 14);
}

TEST_F(ModeTabsTest, TheInsetAroundTheNameTakesTheClickToo) {
    SurfaceButton& r = tab("R");
    click(r, QPoint(3, r.height() / 2));
    EXPECT_EQ(world->profiles.active()->name, "R");
    click(tab("M"), QPoint(tab("M").width() - 4, 4));
    EXPECT_EQ(world->profiles.active()->name, "M");
}

TEST_F(ModeTabsTest, ATabChangeEndsTheSelectionAndARecordingButClickingTheActiveTabChangesNothing) {
    world->mapping.select(1);
    settleScreen();
    click(tab("P"));  // already active
    EXPECT_EQ(world->mapping.selectedKeyId(), 1);
    EXPECT_EQ(screen->rightColumn().assignPanel().title().text(), "Key 1");

    click(screen->rightColumn().assignPanel().recordButton());
    ASSERT_TRUE(world->mapping.isRecording());
    click(tab("M"));
    EXPECT_FALSE(world->mapping.isRecording());
    EXPECT_EQ(world->mapping.profile().name, "M");
    EXPECT_EQ(screen->rightColumn().assignPanel().title().text(), "No key selected");
    EXPECT_EQ(screen->rightColumn().assignPanel().recordButton().accessibleName(), "Record custom");
}

TEST_F(ModeTabsTest, AFurtherStoredProfileGetsAFourthTabInListOrder) {
    const auto profile = [](const char* name) { return Profile{Uuid::random(), name, {}}; };
    build(AppLanguage::en, {profile("R"), profile("M"), profile("Work"), profile("P")});
    EXPECT_EQ(names(), (std::vector<std::string>{"R", "M", "Work", "P"}));
    expectLooks(tab("R"), true);  // the first profile starts active
    click(tab("Work"));
    EXPECT_EQ(world->profiles.active()->name, "Work");
    expectLooks(tab("Work"), true);
    expectLooks(tab("R"), false);
}

TEST_F(ModeTabsTest, TabsBeyondTheWindowScrollIntoViewWithTheWheel) {
    std::vector<Profile> many;
    for (const char* name : {"P", "M", "R"}) many.push_back({Uuid::random(), name, {}});
    for (int index = 1; index <= 14; ++index) many.push_back({Uuid::random(), "Layer " + std::to_string(index), {}});
    build(AppLanguage::en, many);
    QScrollArea& scroll = screen->modeTabs().scrollArea();
    SurfaceButton& last = *tabs().back();
    ASSERT_GT(testing::geometryIn(last, *screen).right(), screen->width());
    EXPECT_EQ(screen->modeTabs().height(), 14 + last.height() + 14);  // no scroll bar below the row

    for (int turn = 0; turn < 40; ++turn) {
        QWheelEvent down(QPointF(100, 20), scroll.viewport()->mapToGlobal(QPointF(100, 20)), QPoint(), QPoint(0, -120),
                         Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(scroll.viewport(), &down);
    }
    testing::processPending();
    EXPECT_LE(testing::geometryIn(last, *screen).right(), screen->width());
    click(last);
    EXPECT_EQ(world->profiles.active()->name, "Layer 14");
}

TEST_F(ModeTabsTest, TabsKeepTheirNamesInChinese) {
    world->settings.setLanguage(AppLanguage::zhHans);
    settleScreen();
    EXPECT_EQ(names(), (std::vector<std::string>{"P", "M", "R"}));
}

TEST_F(ModeTabsTest, TheStripIsPanelWithAHairlineAlongItsBottom) {
    QWidget& strip = screen->modeTabs();
    const QImage image = render(*screen, 2);
    const QRect area = testing::geometryIn(strip, *screen);
    EXPECT_EQ(area.width(), screen->width());
    EXPECT_TRUE(near(pixelAt(image, QPointF(900, area.bottom() + 0.5)), Theme::stroke.on(&strip)));
    EXPECT_TRUE(near(pixelAt(image, QPointF(900, area.bottom() - 0.5)), Theme::panel.on(&strip)));
    EXPECT_TRUE(near(pixelAt(image, QPointF(900, area.top() + 3)), Theme::panel.on(&strip)));
}

}  // namespace
}  // namespace quillbeam
