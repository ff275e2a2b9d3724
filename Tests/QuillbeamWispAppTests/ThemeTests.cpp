#include "QuillbeamWispApp/Theme/Theme.hpp"
#include "QuillbeamWispAppSupport/WidgetTesting.hpp"

#include <QPainter>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <array>
#include <functional>

namespace quillbeam {
namespace {

struct PaletteEntry {
    const char* name;
    const DynamicColor& color;
    std::array<double, 4> dark;
    std::array<double, 4> light;
};

void expectComponents(const QColor& color, const std::array<double, 4>& expected, const std::string& what) {
    EXPECT_NEAR(color.redF(), expected[0], 1e-3) << what;
    EXPECT_NEAR(color.greenF(), expected[1], 1e-3) << what;
    EXPECT_NEAR(color.blueF(), expected[2], 1e-3) << what;
    EXPECT_NEAR(color.alphaF(), expected[3], 1e-3) << what;
}

TEST(ThemeTest, EveryDynamicColourHasItsDarkAndLightValue) {
    const std::array<PaletteEntry, 15> palette = {{
        {"ink", Theme::ink, {0.078, 0.078, 0.086, 1}, {0.949, 0.949, 0.965, 1}},
        {"panel", Theme::panel, {0.118, 0.12, 0.133, 1}, {1, 1, 1, 1}},
        {"panel2", Theme::panel2, {0.157, 0.16, 0.176, 1}, {0.929, 0.929, 0.949, 1}},
        {"stroke", Theme::stroke, {0.231, 0.235, 0.255, 1}, {0.839, 0.843, 0.875, 1}},
        {"txt", Theme::txt, {0.945, 0.949, 0.961, 1}, {0.086, 0.09, 0.114, 1}},
        {"muted", Theme::muted, {0.604, 0.616, 0.651, 1}, {0.365, 0.373, 0.42, 1}},
        {"faded", Theme::faded, {0.42, 0.431, 0.467, 1}, {0.545, 0.553, 0.6, 1}},
        {"brand", Theme::brand, {0.227, 0.208, 0.753, 1}, {0.227, 0.208, 0.753, 1}},
        {"brandHi", Theme::brandHi, {0.353, 0.333, 0.91, 1}, {0.31, 0.29, 0.85, 1}},
        {"brandSoft", Theme::brandSoft, {0.541, 0.525, 0.949, 1}, {0.38, 0.365, 0.8, 1}},
        {"good", Theme::good, {0.2, 0.82, 0.56, 1}, {0.1, 0.62, 0.4, 1}},
        {"stageGlow", Theme::stageGlow, {0.1, 0.16, 0.18, 1}, {0.855, 0.855, 0.945, 1}},
        {"keycap", Theme::keycap, {0.137, 0.141, 0.157, 1}, {1, 1, 1, 1}},
        {"dotGrid", Theme::dotGrid, {1, 1, 1, 0.045}, {0, 0, 0, 0.06}},
        {"padShadow", Theme::padShadow, {0, 0, 0, 0.45}, {0, 0, 0, 0.22}},
    }};
    for (const PaletteEntry& entry : palette) {
        expectComponents(entry.color.resolve(Appearance::dark), entry.dark, std::string(entry.name) + " dark");
        expectComponents(entry.color.resolve(Appearance::light), entry.light, std::string(entry.name) + " light");
    }
    expectComponents(Theme::padLabel(), {0.42, 0.431, 0.467, 1}, "padLabel");
    expectComponents(Theme::padLegend(), {0.541, 0.525, 0.949, 1}, "padLegend");
    expectComponents(Theme::padLegendSelected(), {0.353, 0.333, 0.91, 1}, "padLegendSelected");
}

// A widget that fills itself with one palette colour, resolved when it paints.
class Swatch : public QWidget {
public:
    explicit Swatch(std::function<QColor(const QWidget*)> color) : color_(std::move(color)) { resize(20, 20); }

protected:
    void paintEvent(QPaintEvent* /*event*/) override { QPainter(this).fillRect(rect(), color_(this)); }

private:
    std::function<QColor(const QWidget*)> color_;
};

class ThemeAppearanceTest : public ::testing::Test {
protected:
    ~ThemeAppearanceTest() override { Theme::setApplicationAppearance(Appearance::light); }
};

TEST_F(ThemeAppearanceTest, AWidgetIsDrawnInItsWindowsAppearanceAndRecolouredAtOnceBySwitching) {
    Swatch panel([](const QWidget* w) { return Theme::panel.on(w); });
    Swatch brand([](const QWidget* w) { return Theme::brand.on(w); });
    Swatch legend([](const QWidget*) { return Theme::padLegend(); });
    QSignalSpy notified(&AppearanceNotifier::instance(), &AppearanceNotifier::appearanceChanged);

    Theme::setApplicationAppearance(Appearance::dark);
    for (const qreal dpr : {1.0, 2.0}) {
        EXPECT_EQ(testing::pixelAt(testing::render(panel, dpr), {10, 10}).rgb(), Theme::panel.dark().rgb()) << dpr;
    }
    const QColor brandDark = testing::pixelAt(testing::render(brand, 1), {10, 10});
    const QColor legendDark = testing::pixelAt(testing::render(legend, 1), {10, 10});

    Theme::setApplicationAppearance(Appearance::light);
    EXPECT_EQ(testing::pixelAt(testing::render(panel, 1), {10, 10}), QColor(255, 255, 255));
    EXPECT_EQ(testing::pixelAt(testing::render(brand, 1), {10, 10}), brandDark);
    EXPECT_EQ(testing::pixelAt(testing::render(legend, 1), {10, 10}), legendDark);
    EXPECT_EQ(notified.count(), 2);

    // One window may differ from the application (a test rendering both side by side).
    Theme::setWindowAppearance(&panel, Appearance::dark);
    EXPECT_EQ(Theme::appearanceOf(&panel), Appearance::dark);
    EXPECT_EQ(Theme::appearanceOf(&brand), Appearance::light);
    EXPECT_EQ(testing::pixelAt(testing::render(panel, 1), {10, 10}).rgb(), Theme::panel.dark().rgb());
    Theme::clearWindowAppearance(&panel);
    EXPECT_EQ(Theme::appearanceOf(&panel), Appearance::light);
}

TEST_F(ThemeAppearanceTest, AChildFollowsTheAppearanceOfItsWindow) {
    QWidget window;
    auto* child = new Swatch([](const QWidget* w) { return Theme::ink.on(w); });
    child->setParent(&window);
    Theme::setWindowAppearance(&window, Appearance::dark);
    EXPECT_EQ(Theme::appearanceOf(child), Appearance::dark);
    Theme::setWindowAppearance(child, Appearance::light);  // any widget of the window sets the window's
    EXPECT_EQ(Theme::appearanceOf(&window), Appearance::light);
}

TEST_F(ThemeAppearanceTest, TheBrandGradientRunsFromBrandHiAtTheTopLeftToBrandAtTheBottomRight) {
    for (const Appearance appearance : {Appearance::dark, Appearance::light}) {
        Theme::setApplicationAppearance(appearance);
        Swatch gradient([](const QWidget*) { return QColor(); });
        QImage image(100, 40, QImage::Format_ARGB32_Premultiplied);
        {
            QPainter p(&image);
            p.fillRect(image.rect(), Theme::wispGradient(QRectF(image.rect()), &gradient));
        }
        EXPECT_TRUE(testing::near(image.pixelColor(0, 0), Theme::brandHi.resolve(appearance).toRgb(), 3));
        EXPECT_TRUE(testing::near(image.pixelColor(99, 39), Theme::brand.resolve(appearance).toRgb(), 3));
        // Along the diagonal: the top-right corner lies halfway between the stops.
        const QColor mid = image.pixelColor(99, 0);
        EXPECT_GT(mid.red(), Theme::brand.resolve(appearance).toRgb().red());
        EXPECT_LT(mid.red(), Theme::brandHi.resolve(appearance).toRgb().red());
    }
}

}  // namespace
}  // namespace quillbeam
