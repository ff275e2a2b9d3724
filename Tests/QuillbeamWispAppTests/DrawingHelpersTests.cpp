#include "QuillbeamWispApp/Theme/ContinuousCorners.hpp"
#include "QuillbeamWispApp/Theme/Motion.hpp"
#include "QuillbeamWispApp/Theme/Shadow.hpp"
#include "QuillbeamWispApp/Theme/Symbols.hpp"
#include "QuillbeamWispAppSupport/WidgetTesting.hpp"

#include <QPainter>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace quillbeam {
namespace {

TEST(ContinuousCornersTest, TheCornerRampsInFartherThanACircularArcAndStaysInsideTheRect) {
    const QRectF rect(10, 20, 200, 100);
    const QPainterPath path = continuousRoundedRect(rect, 16);
    EXPECT_EQ(path.boundingRect(), rect);
    EXPECT_TRUE(path.contains(rect.center()));
    // On the top edge 1.2 radii in from the corner the circular corner is already straight; the
    // continuous one still curves away from the edge.
    QPainterPath circular;
    circular.addRoundedRect(rect, 16, 16);
    const QPointF nearEdge(rect.right() - 1.2 * 16, rect.top() + 0.05);
    EXPECT_TRUE(circular.contains(nearEdge));
    EXPECT_FALSE(path.contains(nearEdge));
    // The same corner at every corner of the rect.
    EXPECT_FALSE(path.contains(QPointF(rect.left() + 1.2 * 16, rect.bottom() - 0.05)));
    EXPECT_TRUE(path.contains(QPointF(rect.left() + 1.6 * 16, rect.bottom() - 0.05)));
}

TEST(ContinuousCornersTest, ARadiusTooLargeForTheRectGivesACapsule) {
    const QRectF rect(0, 0, 100, 20);
    for (const QPainterPath& path : {continuousRoundedRect(rect, 999), capsule(rect)}) {
        EXPECT_TRUE(path.contains(QPointF(0.5, 10)));
        EXPECT_TRUE(path.contains(QPointF(99.5, 10)));
        EXPECT_FALSE(path.contains(QPointF(3, 1)));  // outside the end circle of radius 10
        EXPECT_TRUE(path.contains(QPointF(50, 0.5)));
    }
}

TEST(ContinuousCornersTest, ABorderInsideTheEdgeIsInsetByHalfItsWidth) {
    const QPainterPath border = continuousBorderPath(QRectF(0, 0, 100, 60), 14, 2);
    EXPECT_EQ(border.boundingRect(), QRectF(1, 1, 98, 58));
}

// Alpha of the first image pixel under a logical point.
int alphaAt(const QImage& image, QPointF logical) { return testing::pixelAt(image, logical).alpha(); }

// A clear 100 by 100 pt image at the pixel density.
QImage clearImage(qreal dpr) {
    QImage image(QSize(100, 100) * dpr, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    image.fill(Qt::transparent);
    return image;
}

// A red glow of blur radius 12 under a 20 pt square in the middle of a 100 pt area.
void paintSquareGlow(QPainter& painter) {
    QPainterPath square;
    square.addRect(40, 40, 20, 20);
    paintShadow(painter, {square, QColor(255, 0, 0), 12, QPointF()});
}

TEST(ShadowTest, AGlowIsABlurThatFadesOutwardAndScalesWithThePixelDensity) {
    std::array<std::array<int, 3>, 2> samples{};
    for (const qreal dpr : {1.0, 2.0}) {
        QImage image = clearImage(dpr);
        {
            QPainter p(&image);
            paintSquareGlow(p);
        }
        const int inside = alphaAt(image, {50, 50});
        const int near = alphaAt(image, {62.5, 50});
        const int far = alphaAt(image, {75, 50});
        EXPECT_GT(inside, near);
        EXPECT_GT(near, far);
        EXPECT_GT(near, 40);
        EXPECT_LT(far, 40);
        EXPECT_EQ(alphaAt(image, {97, 50}), 0);
        EXPECT_NEAR(alphaAt(image, {50, 62.5}), near, 3);  // the same both ways
        samples.at(dpr > 1 ? 1 : 0) = {inside, near, far};
    }
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_NEAR(samples[0].at(i), samples[1].at(i), 12) << i;
    }
}

// A widget that paints a glow of its own, as the cards and keycaps do.
class GlowingSquare : public QWidget {
public:
    GlowingSquare() { setFixedSize(100, 100); }
    qreal density = 0;

protected:
    void paintEvent(QPaintEvent* /*event*/) override {
        QPainter p(this);
        density = paintDensity(p);
        paintSquareGlow(p);
    }
};

// Rendered into a denser image, a widget's glow is blurred at the image's density, exactly as when
// painted on such an image directly, not made at the widget's own density and blown up.
TEST(ShadowTest, AWidgetRenderedIntoADenserImageGlowsAtThatDensity) {
    GlowingSquare widget;
    testing::showSettled(widget, QSize(100, 100));
    for (const qreal dpr : {1.0, 2.0}) {
        QImage direct = clearImage(dpr);
        {
            QPainter p(&direct);
            paintSquareGlow(p);
        }
        QImage rendered = clearImage(dpr);
        widget.render(&rendered, QPoint(), QRegion(), QWidget::DrawChildren);
        EXPECT_EQ(widget.density, dpr);
        EXPECT_EQ(rendered, direct) << dpr;
    }
}

TEST(ShadowTest, AClearShadowPaintsNothing) {
    QImage image(40, 40, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        QPainterPath square;
        square.addRect(10, 10, 20, 20);
        paintShadow(p, {square, Qt::transparent, 8, QPointF()});
    }
    EXPECT_EQ(image.pixelColor(20, 20).alpha(), 0);
}

class GlowingChip : public QWidget {
public:
    GlowingChip() {
        setFixedSize(20, 20);
        effect = new ShadowEffect(this, 30, [this] {
            QPainterPath shape;
            shape.addRect(QRectF(rect()));
            return std::vector<Shadow>{{shape, QColor(0, 255, 0), 14, QPointF()}};
        });
    }
    ShadowEffect* effect;

protected:
    void paintEvent(QPaintEvent* /*event*/) override { QPainter(this).fillRect(rect(), Qt::blue); }
};

TEST(ShadowTest, AShadowEffectGlowsBeyondTheWidgetAndFadesOnlyItsContent) {
    QWidget parent;
    QPalette black;
    black.setColor(QPalette::Window, Qt::black);
    parent.setPalette(black);
    auto* chip = new GlowingChip;
    chip->setParent(&parent);
    chip->move(40, 40);
    testing::showSettled(parent, QSize(100, 100));
    for (const qreal dpr : {1.0, 2.0}) {
        const QImage image = testing::render(parent, dpr);
        EXPECT_EQ(testing::pixelAt(image, {50, 50}), QColor(Qt::blue)) << dpr;
        const QColor glow = testing::pixelAt(image, {64, 50});
        EXPECT_GT(glow.green(), 40) << dpr;
        EXPECT_EQ(glow.blue(), 0) << dpr;
    }
    chip->effect->setContentOpacity(0.5);
    const QColor faded = testing::pixelAt(testing::render(parent, 1), {50, 50});
    EXPECT_NEAR(faded.blue(), 128, 4);
}

TEST(SymbolsTest, EveryNamedSymbolHasAPathInsideItsBox) {
    for (const char* name : {"keyboard.fill", "keyboard", "arrow.clockwise", "gearshape", "waveform.and.mic",
                             "checkmark.circle.fill", "plus", "arrow.up.to.line"}) {
        const std::optional<Symbol> symbol = symbolNamed(name);
        ASSERT_TRUE(symbol.has_value()) << name;
        EXPECT_EQ(symbolName(*symbol), name);
        for (const qreal size : {9.5, 12.0, 24.0}) {
            const QSizeF box = symbolSize(*symbol, size);
            EXPECT_DOUBLE_EQ(box.height(), size);
            const QRectF bounds = symbolPath(*symbol, size, QFont::Bold).boundingRect();
            EXPECT_FALSE(bounds.isEmpty()) << name;
            EXPECT_TRUE(QRectF(QPointF(-0.05 * size, -0.05 * size), box * 1.1).contains(bounds)) << name << " " << size;
            EXPECT_GT(bounds.width(), box.width() * 0.6) << name;
        }
    }
    EXPECT_FALSE(symbolNamed("keyboard.badge.ellipsis").has_value());
}

TEST(SymbolsTest, FilledSymbolsKeepTheirCutOutMarks) {
    // The tick of checkmark.circle.fill and the keys of keyboard.fill are holes in the fill.
    const QPainterPath check = symbolPath(Symbol::checkmarkCircleFill, 120);
    EXPECT_TRUE(check.contains(QPointF(20, 60)));
    EXPECT_FALSE(check.contains(QPointF(53, 81)));  // on the tick's corner
    const QPainterPath keyboard = symbolPath(Symbol::keyboardFill, 120);
    EXPECT_TRUE(keyboard.contains(QPointF(10, 60)));
    EXPECT_FALSE(keyboard.contains(QPointF(33, 41)));  // inside the first key
}

TEST(SpringTest, ASpringSettlesOnItsTargetAndOvershootsOnlyWhenUnderdamped) {
    EXPECT_NEAR(springPosition(0.35, 0.6, 0), 0, 1e-9);
    EXPECT_NEAR(springPosition(0.35, 0.6, springDuration(0.35, 0.6) / 1000.0), 1, 2e-3);
    qreal peak = 0;
    for (int ms = 0; ms < 1000; ++ms) {
        peak = std::max(peak, springPosition(0.35, 0.6, ms / 1000.0));
    }
    EXPECT_GT(peak, 1.05);
    for (int ms = 0; ms < 2000; ++ms) {
        EXPECT_LE(springPosition(0.35, 1.0, ms / 1000.0), 1.0 + 1e-9);
    }
}

TEST(SpringTest, TheEasingCurveFollowsTheSpringOverItsDuration) {
    const QEasingCurve curve = springEasing<350, 60>();
    const qreal total = springDuration(0.35, 0.6) / 1000.0;
    EXPECT_NEAR(curve.valueForProgress(0), 0, 1e-3);
    EXPECT_NEAR(curve.valueForProgress(1), 1, 1e-3);
    for (const qreal progress : {0.05, 0.1, 0.2, 0.35, 0.6}) {
        EXPECT_NEAR(curve.valueForProgress(progress), springPosition(0.35, 0.6, progress * total), 0.01) << progress;
    }
}

TEST(AnimatedValueTest, AnimatesOnQtsClockJumpsWithReduceMotionAndWaitsOutItsDelay) {
    testing::AnimationClock clock;
    AnimatedValue value(0);
    value.animateTo(1, 400, easeInOut());
    clock.advance(200);
    EXPECT_NEAR(value.value(), 0.5, 0.02);
    clock.advance(250);
    EXPECT_DOUBLE_EQ(value.value(), 1);
    EXPECT_FALSE(value.isAnimating());

    value.moveTo(0, 400, easeInOut(), true);
    EXPECT_DOUBLE_EQ(value.value(), 0);

    value.animateTo(1, 100, easeOut(), 150);
    clock.advance(140);
    EXPECT_DOUBLE_EQ(value.value(), 0);
    clock.advance(200);
    EXPECT_DOUBLE_EQ(value.value(), 1);
}

TEST(AnimatedValueTest, ARepeatingSwingGoesThereAndBackUntilStopped) {
    testing::AnimationClock clock;
    AnimatedValue glow(0.09);
    glow.repeatTo(0.16, 2500, easeInOut());
    clock.advance(2500);
    EXPECT_NEAR(glow.value(), 0.16, 1e-3);
    clock.advance(2500);
    EXPECT_NEAR(glow.value(), 0.09, 1e-3);
    clock.advance(1250);
    EXPECT_NEAR(glow.value(), 0.125, 0.005);
    glow.setValue(0.16);
    clock.advance(1000);
    EXPECT_DOUBLE_EQ(glow.value(), 0.16);
}

}  // namespace
}  // namespace quillbeam
