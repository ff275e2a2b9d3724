// The pad stage inside the editing screen: the pad's geometry measured on the widgets and on the
// rendered image, the hint line by the selected pad, the undiscovered-mode note and its discover
// button, the connectors, and the fixed dark pad in the light appearance.

#include "QuillbeamWispAppTests/Editing/StageTest.hpp"

#include "QuillbeamWispApp/Overlays/SheetLayer.hpp"
#include "QuillbeamWispApp/Screens/Editing/DiscoverySheet.hpp"
#include "QuillbeamWispApp/Screens/Editing/EditingControls.hpp"
#include "QuillbeamWispApp/Screens/Editing/KeyringLoop.hpp"
#include "QuillbeamWispApp/Theme/Theme.hpp"
#include "QuillbeamWispViewModels/DiscoveryViewModel.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace quillbeam {
namespace {

using namespace std::chrono_literals;
using testing::near;
using testing::pixelAt;
using testing::processPending;
using testing::render;

const QColor kBodyOutline = QColor::fromRgbF(0.255F, 0.263F, 0.286F);

bool isDark(const QColor& color) { return color.lightnessF() < 0.35; }

// How many logical points from the first to the last dark pixel along a line of the image.
int darkExtent(const QImage& image, QPointF from, QPointF step, int points) {
    const qreal dpr = image.devicePixelRatio();
    int first = -1;
    int last = -1;
    const int samples = static_cast<int>(points * dpr);
    for (int i = 0; i < samples; ++i) {
        const QPointF at = from + step * (i / dpr) + step * (0.5 / dpr);
        if (isDark(pixelAt(image, at))) {
            if (first < 0) first = i;
            last = i;
        }
    }
    return first < 0 ? 0 : static_cast<int>(std::lround((last - first + 1) / dpr));
}

class PadStageTest : public testing::StageTest {
protected:
    // The stage in the light appearance, where the dark pad stands out from the surface.
    QImage lightStage(qreal dpr) {
        appear(Appearance::light);
        return render(stage(), dpr);
    }
    PaintedText& noteTitle() { return part<PaintedText>("editing.stage.note.title"); }
    bool noteShown() { return part("editing.stage.note").isVisible(); }
    void activate(const std::string& mode) {
        world->profiles.setActive(world->profileNamed(mode)->id);
        settleScreen();
    }
};

TEST_F(PadStageTest, TheThreeKeyPadIs346By148WithColumns14ApartAnd24In) {
    const QRect body = inStage(stage().padBody());
    EXPECT_EQ(body.size(), QSize(346, 148));
    for (int key = 1; key <= 3; ++key) {
        EXPECT_EQ(pill(key).width(), 90);
        EXPECT_EQ(keycap(key).size(), QSize(90, 100));
        // Pill, connector and keycap stand in one column, 7 pt apart.
        EXPECT_EQ(inStage(pill(key)).left(), inStage(keycap(key)).left());
        EXPECT_EQ(inStage(connector(key)).top(), inStage(pill(key)).bottom() + 1 + 7);
        EXPECT_EQ(inStage(keycap(key)).top(), inStage(connector(key)).bottom() + 1 + 7);
        // The keycaps sit on the body, 24 pt above its bottom edge; the pills stand above it.
        EXPECT_EQ(body.bottom() - inStage(keycap(key)).bottom(), 24);
        EXPECT_LT(inStage(pill(key)).top(), body.top());
    }
    EXPECT_EQ(inStage(keycap(1)).left() - body.left(), 24);
    EXPECT_EQ(inStage(keycap(2)).left() - inStage(keycap(1)).right() - 1, 14);
    EXPECT_EQ(inStage(keycap(3)).left() - inStage(keycap(2)).right() - 1, 14);
    EXPECT_EQ(body.right() - inStage(keycap(3)).right(), 24);
    // Centred in the stage, the hint 22 pt under the body.
    EXPECT_LE(std::abs(body.center().x() - stage().rect().center().x()), 1);
    EXPECT_EQ(inStage(stage().hint()).top(), body.bottom() + 1 + 22);
}

TEST_F(PadStageTest, TheRenderedBodyMeasures346By148AtEveryDensity) {
    const QRect body = inStage(stage().padBody());
    for (const qreal dpr : {1.0, 2.0}) {
        const QImage image = lightStage(dpr);
        // Across the middle (the keyring beside it is white), and down the gap between two keycaps.
        EXPECT_EQ(darkExtent(image, QPointF(body.left() - 30, body.center().y()), QPointF(1, 0), body.width() + 60), 346)
            << dpr;
        EXPECT_EQ(darkExtent(image, QPointF(body.left() + 24 + 90 + 7, body.top() - 20), QPointF(0, 1), 148 + 35), 148)
            << dpr;
        // The outline lies on the body's edge.
        EXPECT_TRUE(near(pixelAt(image, QPointF(body.left() + 0.25, body.center().y())), kBodyOutline, 8)) << dpr;
        // Each keycap's border starts 24 pt in and 14 pt after the one before, and ends 24 pt short.
        const qreal middle = inStage(keycap(1)).center().y();
        const QColor keycapBorder = keycap(1).looks().border;
        for (int index = 0; index < 3; ++index) {
            const qreal left = body.left() + 24 + index * (90 + 14);
            EXPECT_TRUE(near(pixelAt(image, QPointF(left + 0.25, middle)), keycapBorder, 8)) << dpr << " " << index;
            EXPECT_TRUE(near(pixelAt(image, QPointF(left + 89.75, middle)), keycapBorder, 8)) << dpr << " " << index;
            EXPECT_FALSE(near(pixelAt(image, QPointF(left - 0.5, middle)), keycapBorder, 8)) << dpr << " " << index;
            EXPECT_FALSE(near(pixelAt(image, QPointF(left + 90.5, middle)), keycapBorder, 8)) << dpr << " " << index;
        }
        EXPECT_EQ(body.right() + 1 - (body.left() + 24 + 2 * 104 + 90), 24);
    }
}

TEST_F(PadStageTest, OneKeyGivesABody138WideAndNoKeysABare48) {
    padOf(1);
    EXPECT_EQ(inStage(stage().padBody()).size(), QSize(138, 148));
    EXPECT_EQ(stage().pills().size(), 1U);
    EXPECT_EQ(inStage(keycap(1)).left() - inStage(stage().padBody()).left(), 24);
    EXPECT_EQ(darkExtent(lightStage(2), QPointF(inStage(stage().padBody()).left() - 30, inStage(stage().padBody()).center().y()),
                         QPointF(1, 0), 200),
              138);

    padOf(0);
    const QRect body = inStage(stage().padBody());
    EXPECT_EQ(body.size(), QSize(48, 148));
    EXPECT_TRUE(stage().pills().empty());
    EXPECT_EQ(screen->findChild<ActionPill*>(), nullptr);
    EXPECT_EQ(darkExtent(render(stage(), 1), QPointF(body.left() - 20, body.center().y()), QPointF(1, 0), 90), 48);
    EXPECT_EQ(inStage(stage().hint()).top(), body.bottom() + 1 + 22);
}

TEST_F(PadStageTest, TheKeyringHangsOffTheRightEdgeBulgingOutward) {
    const QRect body = inStage(stage().padBody());
    const QRectF frame = KeyringLoop::frameRect().translated(inStage(stage().keyring()).topLeft());
    EXPECT_EQ(frame.size(), QSizeF(22, 66));
    EXPECT_EQ(frame.right(), body.right() + 1 + 19);
    EXPECT_EQ(frame.center().y(), body.top() + 74);
    const QImage image = lightStage(2);
    // Mirrored: the arc's middle is at the frame's right edge, its ends tucked behind the body.
    EXPECT_GT(pixelAt(image, QPointF(frame.right() - 1, frame.center().y())).lightnessF(), 0.85);
    EXPECT_LT(pixelAt(image, QPointF(frame.left() + 6, frame.center().y())).lightnessF(),
              pixelAt(image, QPointF(frame.right() - 1, frame.center().y())).lightnessF() - 0.05);
}

TEST_F(PadStageTest, TheHintFollowsTheSelectedPad) {
    EXPECT_EQ(stage().hint().text(), "Tryad not connected — you can still record and edit. Plug in USB only to write.");
    const SimDeviceId pad = world->plug(SimDeviceSpec::tryadBluetooth());
    settleScreen();
    EXPECT_EQ(stage().hint().text(), "Tap a key — or its label — to select it, then assign from the library →");
    EXPECT_TRUE(shows(render(stage().hint(), 2), stage().hint().rect(), Theme::muted.on(&stage().hint()), 40));
    world->unplug(pad);
    settleScreen();
    EXPECT_EQ(stage().hint().text(), "Tryad not connected — you can still record and edit. Plug in USB only to write.");
}

TEST_F(PadStageTest, TheNoteShowsOnlyForAnUndiscoveredMOrR) {
    EXPECT_FALSE(noteShown());  // "P" never needs it
    world->signatures->save({{1256, 1, {{1, KeySignature{{Key("a")}, false}}}, std::string("R")}});
    activate("M");
    ASSERT_TRUE(noteShown());
    EXPECT_EQ(noteTitle().text(), "Mode M hasn't been discovered yet");
    EXPECT_EQ(part<PaintedText>("editing.stage.note.detail").text(),
              "You can still assign keys and write them over USB — these bindings live on the pad. Discovery only "
              "adds in-app key normalization for this mode.");
    EXPECT_EQ(part<SurfaceButton>("editing.stage.discover").accessibleName(), "Discover this mode");
    // Under the hint, the detail within 340 pt, never cut.
    const QRect note = inStage(stage().note());
    EXPECT_EQ(note.top(), inStage(stage().hint()).bottom() + 1 + 7);
    EXPECT_LE(note.width(), 340);
    PaintedText& detail = part<PaintedText>("editing.stage.note.detail");
    EXPECT_EQ(detail.height(), detail.heightForWidth(detail.width()));
    EXPECT_LE(note.bottom(), stage().height());

    activate("R");  // stored
    EXPECT_FALSE(noteShown());
    activate("P");
    EXPECT_FALSE(noteShown());
}

TEST_F(PadStageTest, AProfileOfAnotherNameNeverShowsTheNote) {
    build(AppLanguage::en, {Profile{Uuid::random(), "P", {}}, Profile{Uuid::random(), "M", {}},
                            Profile{Uuid::random(), "R", {}}, Profile{Uuid::random(), "Work", {}}});
    activate("Work");
    EXPECT_FALSE(noteShown());
    activate("M");
    EXPECT_TRUE(noteShown());
}

TEST_F(PadStageTest, TheDiscoverButtonBuildsAFreshWizardForTheModeEachTime) {
    activate("R");
    click(stage().discoverButton());
    EditingViewState& state = screen->viewState();
    ASSERT_NE(state.discoveryVM(), nullptr);
    EXPECT_EQ(state.discoveryVM()->modeId(), "R");
    EXPECT_EQ(state.discoveryVM()->keyIds(), (std::vector<int>{1, 2, 3}));
    EXPECT_TRUE(state.showDiscovery());
    EXPECT_NE(qobject_cast<DiscoverySheet*>(screen->sheetLayer().content()), nullptr);
    EXPECT_EQ(world->capturersMade, 1);

    state.showDiscoveryBinding().set(false);
    processPending();
    EXPECT_EQ(state.discoveryVM(), nullptr);
    click(stage().discoverButton());
    ASSERT_NE(state.discoveryVM(), nullptr);
    EXPECT_EQ(world->capturersMade, 2);
    EXPECT_EQ(state.discoveryVM()->step(), DiscoveryViewModel::Step::flipSwitch());
}

TEST_F(PadStageTest, ASavedDiscoveryOfTheModeTakesTheNoteAway) {
    activate("M");
    ASSERT_TRUE(noteShown());
    click(stage().discoverButton());
    const auto sheetButton = [this](const char* part) -> SurfaceButton& {
        return testing::find<SurfaceButton>(*screen, QStringLiteral("editing.discoverySheet.%1").arg(part));
    };
    const SimDeviceId pad = world->plug(SimDeviceSpec::tryadBluetooth(1452, 544, "Tryad-M"));
    click(sheetButton("flipSwitch.button"));
    for (const HidUsagePair key : {SimUsage::letter('k'), SimUsage::letter('l'), SimUsage::letter('m')}) {
        click(sheetButton("pressKey.button"));
        world->world.press(pad, key);
        world->world.release(pad, key);
        loop.advance(1s);
        processPending();
    }
    click(sheetButton("review.button"));
    EXPECT_TRUE(noteShown());  // saved, but the sheet is still up
    click(sheetButton("done.button"));
    settleScreen();
    EXPECT_FALSE(noteShown());
}

TEST_F(PadStageTest, OnlyTheSelectedKeysConnectorIsBrandHi) {
    const auto connectorColor = [this](int key) {
        return pixelAt(render(connector(key), 2), QPointF(45, 16));  // in the dot
    };
    for (int key = 1; key <= 3; ++key) EXPECT_TRUE(near(connectorColor(key), Theme::faded.on(&connector(key)), 6));
    select(2);
    EXPECT_TRUE(near(connectorColor(2), Theme::brandHi.on(&connector(2)), 6));
    EXPECT_TRUE(near(connectorColor(1), Theme::faded.on(&connector(1)), 6));
    select(3);
    EXPECT_TRUE(near(connectorColor(2), Theme::faded.on(&connector(2)), 6));
    EXPECT_TRUE(near(connectorColor(3), Theme::brandHi.on(&connector(3)), 6));
}

TEST_F(PadStageTest, TheSurfaceIsLitFromAboveTheMiddleAndBordered) {
    const QImage image = lightStage(1);
    const QColor surface = Theme::panel2.light();
    const QColor glow = Theme::stageGlow.light();
    // Just above the middle pill the light is strong; in a corner, beyond its reach, the surface is bare.
    const QColor lit = pixelAt(image, QPointF(inStage(pill(2)).center().x(), inStage(pill(2)).top() - 12));
    EXPECT_LT(std::abs(lit.red() - glow.red()), std::abs(surface.red() - glow.red()) / 2);
    EXPECT_TRUE(near(pixelAt(image, QPointF(20, stage().height() - 20)), surface, 2));
    // The 1 pt border runs along the rounded edge, inside the stage.
    EXPECT_TRUE(near(pixelAt(image, QPointF(0.5, stage().height() / 2.0)), Theme::stroke.light(), 2));
    EXPECT_TRUE(near(pixelAt(image, QPointF(stage().width() / 2.0, stage().height() - 0.5)), Theme::stroke.light(), 2));
}

TEST_F(PadStageTest, InTheLightAppearanceThePadKeepsItsFixedDarkColours) {
    const QRect body = inStage(stage().padBody());
    appear(Appearance::dark);
    const QImage dark = render(stage(), 2);
    const QImage bright = lightStage(2);
    const QRectF frame = KeyringLoop::frameRect().translated(inStage(stage().keyring()).topLeft());
    const std::vector<QPointF> fixed{
        QPointF(body.left() + 0.25, body.center().y()),          // outline
        QPointF(body.left() + 12, body.center().y()),            // face
        QPointF(frame.right() - 1, frame.center().y()),          // keyring
        QPointF(inStage(keycap(2)).center()) + QPointF(30, 30),  // keycap face
    };
    for (const QPointF& at : fixed) EXPECT_TRUE(near(pixelAt(dark, at), pixelAt(bright, at), 3)) << at.x() << "," << at.y();
    // The surface, its border and the hint change.
    EXPECT_FALSE(near(pixelAt(dark, QPointF(20, 20)), pixelAt(bright, QPointF(20, 20)), 20));
    EXPECT_TRUE(near(pixelAt(bright, QPointF(20, stage().height() - 20)), Theme::panel2.light(), 2));
}

}  // namespace
}  // namespace quillbeam
