// The keycaps on the stage: looks by the two flags, legend and captions by the binding, the
// 0.18 s ease-out of a selection change on the test's animation clock, and clicks.

#include "QuillbeamWispAppTests/Editing/StageTest.hpp"

#include "QuillbeamWispApp/Theme/Theme.hpp"

#include <gtest/gtest.h>

namespace quillbeam {
namespace {

using testing::near;
using testing::pixelAt;
using testing::render;

QColor rgb(float red, float green, float blue) { return QColor::fromRgbF(red, green, blue); }

class KeycapViewTest : public testing::StageTest {
protected:
    // The keycap as the stage draws it (its shadows reach past its own rectangle), in its own points.
    QColor pixel(int keyId, QPointF at, qreal dpr = 2) {
        return pixelAt(render(stage(), dpr), at + QPointF(inStage(keycap(keyId)).topLeft()));
    }
    bool keycapShows(int keyId, const QColor& color, QRect area = {}, int tolerance = 3) {
        const QRect inside = area.isNull() ? inStage(keycap(keyId)) : area.translated(inStage(keycap(keyId)).topLeft());
        return shows(render(stage(), 2), inside, color, tolerance);
    }
    // The middle of the legend line, where the "+" or the glyphs are.
    QRect legendArea() { return {20, 30, 50, 40}; }

    testing::AnimationClock clock;
};

TEST_F(KeycapViewTest, AnEmptySequenceDrawsItsPlusInTheKeycapsMiddle) {
    bindAll({binding(1, Output::sequence({}))});
    activate();
    ASSERT_TRUE(keycap(1).mapped());
    EXPECT_EQ(keycap(1).legend(), "+");
    EXPECT_EQ(keycap(1).caption(), "");
    // The rows that hold the legend's ink, below the corner caption.
    const QImage image = render(stage(), 2);
    const QRect cap = inStage(keycap(1));
    int top = -1;
    int bottom = -1;
    for (int y = 24 * 2; y < (cap.height() - 6) * 2; ++y) {
        for (int x = 20 * 2; x < 70 * 2; ++x) {
            if (near(image.pixelColor(cap.left() * 2 + x, cap.top() * 2 + y), Theme::padLegend(), 30)) {
                if (top < 0) top = y;
                bottom = y;
            }
        }
    }
    ASSERT_GE(top, 0);
    EXPECT_NEAR((top + bottom + 1) / 4.0, KeycapView::capHeight / 2.0, 1.5);
}

TEST_F(KeycapViewTest, AnUnboundKeyIsGreyWithALargePlusAndNoCaption) {
    KeycapView& two = keycap(2);
    EXPECT_EQ(two.cornerCaption(), "Key 2");
    EXPECT_EQ(two.accessibleName(), "Key 2");
    EXPECT_EQ(two.legend(), "+");
    const KeycapView::Looks looks = two.looks();
    EXPECT_EQ(looks.faceTop, rgb(0.204F, 0.208F, 0.227F));
    EXPECT_EQ(looks.faceBottom, rgb(0.145F, 0.149F, 0.165F));
    EXPECT_EQ(looks.border, rgb(0.275F, 0.282F, 0.306F));
    EXPECT_EQ(looks.borderWidth, 1.0);
    EXPECT_EQ(looks.legend, Theme::padLabel());
    EXPECT_EQ(looks.legendSize, 18);
    EXPECT_FALSE(looks.caption);
    EXPECT_EQ(looks.glow.alpha(), 0);
    // Drawn: the border inside the edge, the face, the "+" in padLabel, "Key 2" in the corner.
    EXPECT_TRUE(near(pixel(2, QPointF(0.25, 50)), looks.border, 3));
    EXPECT_TRUE(near(pixel(2, QPointF(45, 8)), rgb(0.2F, 0.204F, 0.223F), 4));
    EXPECT_TRUE(keycapShows(2, Theme::padLabel(), legendArea()));
    EXPECT_TRUE(keycapShows(2, Theme::padLabel(), QRect(8, 8, 30, 12), 40));
    EXPECT_FALSE(keycapShows(2, Theme::padLegend(), {}, 8));
    // The hard shadow below the face.
    EXPECT_TRUE(near(pixel(2, QPointF(45, 102)), QColor(0, 0, 0), 60));
}

TEST_F(KeycapViewTest, ABoundKeyIsBlueGreyWithItsLegendAndCaption) {
    bindAll({binding(1, Output::chord({Modifier::command}, Key("c")))});
    KeycapView& one = keycap(1);
    EXPECT_EQ(one.legend(), "⌘C");
    EXPECT_EQ(one.caption(), "C");
    const KeycapView::Looks looks = one.looks();
    EXPECT_EQ(looks.faceTop, rgb(0.169F, 0.204F, 0.275F));
    EXPECT_EQ(looks.faceBottom, rgb(0.129F, 0.157F, 0.216F));
    EXPECT_EQ(looks.border, rgb(0.357F, 0.451F, 0.643F));
    EXPECT_EQ(looks.borderWidth, 1.0);
    EXPECT_EQ(looks.legend, Theme::padLegend());
    EXPECT_EQ(looks.legendSize, 12);
    EXPECT_TRUE(looks.caption);
    EXPECT_TRUE(near(pixel(1, QPointF(0.25, 50)), looks.border, 3));
    EXPECT_TRUE(keycapShows(1, Theme::padLegend()));
    EXPECT_EQ(one.accessibleDescription(), "⌘C C");
}

TEST_F(KeycapViewTest, LegendsComeFromTheActionNeverTheLabel) {
    bindAll({binding(1, Output::sequence({Key("a"), Key("b")})),
             binding(2, Output::chord({Modifier::command}, Key("c")), "Copy"),
             binding(3, Output::modifiers({Modifier::command, Modifier::shift}))});
    EXPECT_EQ(keycap(1).legend(), "A");
    EXPECT_EQ(keycap(1).caption(), "A B");
    EXPECT_EQ(keycap(2).legend(), "⌘C");
    EXPECT_EQ(keycap(2).caption(), "C");
    EXPECT_EQ(keycap(3).legend(), "⌘⇧");
    EXPECT_EQ(keycap(3).caption(), "hold");
    world->settings.setLanguage(AppLanguage::zhHans);
    EXPECT_EQ(keycap(3).caption(), "长按");
    EXPECT_EQ(keycap(3).accessibleName(), "按键 3");
}

TEST_F(KeycapViewTest, SelectingFadesInTheBrandHiBorderLegendAndGlowOverAFifthOfASecond) {
    bindAll({binding(1, Output::chord({Modifier::command}, Key("c")))});
    KeycapView& one = keycap(1);
    const QColor brandHi = Theme::brandHi.on(&one);
    const QPointF beside(-3, 50);
    const QColor resting = pixel(1, beside);
    click(one);
    EXPECT_EQ(world->mapping.selectedKeyId(), 1);
    EXPECT_LT(one.selection(), 0.05);
    clock.advance(48);
    // Ease-out: most of the way early on.
    const qreal early = one.selection();
    EXPECT_GT(early, 48.0 / 180.0);
    EXPECT_LT(early, 1.0);
    clock.advance(160);
    EXPECT_DOUBLE_EQ(one.selection(), 1.0);
    const KeycapView::Looks looks = one.looks();
    EXPECT_EQ(looks.border, brandHi);
    EXPECT_DOUBLE_EQ(looks.borderWidth, 2.5);
    EXPECT_EQ(looks.legend, Theme::padLegendSelected());
    EXPECT_EQ(looks.glow.rgb(), brandHi.rgb());
    EXPECT_NEAR(looks.glow.alphaF(), 0.6, 0.01);
    // The face stays by the binding; the 2.5 pt border and the glow are drawn.
    EXPECT_EQ(looks.faceTop, rgb(0.169F, 0.204F, 0.275F));
    EXPECT_TRUE(near(pixel(1, QPointF(2, 50)), brandHi, 4));
    EXPECT_TRUE(keycapShows(1, Theme::padLegendSelected()));
    EXPECT_GT(pixel(1, beside).blue() - resting.blue(), 15);  // the glow beside the keycap

    // Another key takes the selected looks; this one fades back.
    click(keycap(2));
    clock.advance(48);
    EXPECT_GT(one.selection(), 0.0);
    EXPECT_LT(one.selection(), 1.0 - 48.0 / 180.0);
    EXPECT_GT(keycap(2).selection(), 0.0);
    clock.advance(160);
    EXPECT_DOUBLE_EQ(one.selection(), 0.0);
    EXPECT_EQ(one.looks().border, rgb(0.357F, 0.451F, 0.643F));
    EXPECT_EQ(one.looks().glow.alpha(), 0);
    // The unbound selected key keeps its grey face and shows its "+" in padLegendSelected.
    const KeycapView::Looks two = keycap(2).looks();
    EXPECT_EQ(two.faceTop, rgb(0.204F, 0.208F, 0.227F));
    EXPECT_EQ(two.legend, Theme::padLegendSelected());
    EXPECT_EQ(two.legendSize, 18);
    EXPECT_TRUE(keycapShows(2, Theme::padLegendSelected(), legendArea()));
}

TEST_F(KeycapViewTest, OnlyTheSelectedKeyHasTheSelectedLooks) {
    select(3);
    clock.advance(400);
    for (int key = 1; key <= 3; ++key) {
        const bool selected = key == 3;
        EXPECT_EQ(keycap(key).looks().border == Theme::brandHi.on(&keycap(key)), selected) << key;
        EXPECT_EQ(keycap(key).looks().glow.alpha() > 0, selected) << key;
        EXPECT_EQ(pill(key).looks().content == Theme::brandHi.on(&pill(key)), selected) << key;
    }
}

TEST_F(KeycapViewTest, ADoubleClickOnAKeycapSelectsButNeverRenames) {
    bindAll({binding(1, Output::chord({Modifier::command}, Key("c")), "Copy")});
    doubleClick(keycap(1));
    nextTurn();
    EXPECT_EQ(world->mapping.selectedKeyId(), 1);
    EXPECT_FALSE(screen->viewState().renamingKeyId().has_value());
    EXPECT_EQ(renameField(1), nullptr);
    EXPECT_TRUE(pill(1).isVisible());
    // A double click alone, without its release, selects as well.
    QTest::mouseDClick(&keycap(2), Qt::LeftButton, Qt::NoModifier, keycap(2).rect().center());
    QTest::mouseRelease(&keycap(2), Qt::LeftButton, Qt::NoModifier, QPoint(-5, -5));
    testing::processPending();
    EXPECT_EQ(world->mapping.selectedKeyId(), 2);
}

}  // namespace
}  // namespace quillbeam
