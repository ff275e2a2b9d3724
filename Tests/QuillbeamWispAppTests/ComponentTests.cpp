#include "QuillbeamPlatform/ManualEventLoop.hpp"
#include "QuillbeamWispApp/Components/AppResources.hpp"
#include "QuillbeamWispApp/Components/BrandWordmark.hpp"
#include "QuillbeamWispApp/Components/DeviceBodyView.hpp"
#include "QuillbeamWispApp/Theme/Fonts.hpp"
#include "QuillbeamWispApp/Theme/Theme.hpp"
#include "QuillbeamWispAppSupport/WidgetTesting.hpp"
#include "QuillbeamWispAppTests/TemporaryFolder.hpp"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPainter>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

namespace quillbeam {
namespace {

using std::chrono::milliseconds;

const QString bundleName = QString::fromLatin1(AppResources::bundleName);

QByteArray pngOf(QSize size, QColor color) {
    QImage image(size, QImage::Format_ARGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

const QByteArray squareSvg =
    "<svg xmlns='http://www.w3.org/2000/svg' width='80' height='40' viewBox='0 0 80 40'>"
    "<rect width='80' height='40' fill='#00ff00'/></svg>";

TEST(AppResourcesTest, TheBundleIsTheFirstCandidateFolderThatHoldsIt) {
    testing::TemporaryFolder first;
    testing::TemporaryFolder second;
    testing::TemporaryFolder third;
    first.write(bundleName, "a file, not a folder");
    second.write(bundleName + QStringLiteral("/quillbeam-logo.svg"), squareSvg);
    third.write(bundleName + QStringLiteral("/quillbeam-logo.png"), pngOf({10, 10}, Qt::red));

    const AppResources resources({QStringLiteral("/nonexistent"), first.path(), second.path(), third.path()});
    ASSERT_TRUE(resources.bundle().has_value());
    EXPECT_EQ(QFileInfo(*resources.bundle()).canonicalFilePath(), QFileInfo(second.filePath(bundleName)).canonicalFilePath());
    EXPECT_TRUE(resources.url(QStringLiteral("quillbeam-logo"), QStringLiteral("svg")).has_value());
    EXPECT_FALSE(resources.url(QStringLiteral("quillbeam-logo"), QStringLiteral("png")).has_value());
    EXPECT_FALSE(AppResources(QStringList{}).bundle().has_value());
    EXPECT_FALSE(AppResources(QStringList{}).url(QStringLiteral("quillbeam-logo"), QStringLiteral("svg")).has_value());
}

TEST(AppResourcesTest, TheBuildPutsTheBundleWithOurSvgLogoBesideTheProgram) {
    const AppResources& shared = AppResources::shared();
    ASSERT_TRUE(shared.bundle().has_value());
    EXPECT_EQ(QFileInfo(*shared.bundle()).absolutePath(), QCoreApplication::applicationDirPath());
    EXPECT_TRUE(shared.url(QStringLiteral("quillbeam-logo"), QStringLiteral("svg")).has_value());
    EXPECT_FALSE(shared.url(QStringLiteral("quillbeam-logo"), QStringLiteral("png")).has_value());  // none shipped
}

class WordmarkTest : public ::testing::Test {
protected:
    ~WordmarkTest() override { Theme::setApplicationAppearance(Appearance::light); }

    testing::TemporaryFolder folder;
    [[nodiscard]] AppResources resources() const { return AppResources({folder.path()}); }
};

TEST_F(WordmarkTest, WithoutABundleTheWordIsDrawnInBoldAtSixtyTwoHundredthsOfTheHeight) {
    const AppResources none(QStringList{});
    BrandWordmark wordmark(20, none);
    EXPECT_FALSE(wordmark.showsImage());
    EXPECT_EQ(wordmark.text(), QStringLiteral("quillbeam"));
    EXPECT_NEAR(Fonts::pixelSize(wordmark.font()), 12.4, 1e-6);
    EXPECT_EQ(wordmark.font().weight(), QFont::Bold);
    EXPECT_EQ(wordmark.font().families().front(), QStringLiteral("Inter"));
    EXPECT_EQ(wordmark.accessibleName(), QStringLiteral("Quillbeam"));
    EXPECT_EQ(wordmark.objectName(), QStringLiteral("brandWordmark"));
    EXPECT_EQ(wordmark.height(), 20);

    // What it draws is that text, in txt.
    Theme::setApplicationAppearance(Appearance::dark);
    for (const qreal dpr : {1.0, 2.0}) {
        QImage expected(wordmark.size() * dpr, QImage::Format_ARGB32_Premultiplied);
        expected.setDevicePixelRatio(dpr);
        expected.fill(wordmark.palette().window().color());
        {
            QPainter p(&expected);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Theme::txt.dark());
            Fonts::drawText(p, QRectF(0, 0, wordmark.width(), 20), Qt::AlignLeft | Qt::AlignVCenter,
                            QStringLiteral("quillbeam"), Fonts::system(12.4, QFont::Bold));
        }
        QImage drawn = testing::render(wordmark, dpr);
        EXPECT_EQ(drawn, expected) << dpr;
    }
}

TEST_F(WordmarkTest, TheSvgLogoIsShownAtTheHeightWithItsAspectRatio) {
    folder.write(bundleName + QStringLiteral("/quillbeam-logo.svg"), squareSvg);
    BrandWordmark wordmark(20, resources());
    EXPECT_TRUE(wordmark.showsImage());
    EXPECT_TRUE(wordmark.imageFile().endsWith(QStringLiteral(".svg")));
    EXPECT_TRUE(wordmark.text().isEmpty());
    EXPECT_EQ(wordmark.size(), QSize(40, 20));
    EXPECT_EQ(testing::pixelAt(testing::render(wordmark, 2), {20, 10}).rgb(), QColor(0, 255, 0).rgb());
    EXPECT_EQ(wordmark.accessibleName(), QStringLiteral("Quillbeam"));
}

TEST_F(WordmarkTest, APngLogoIsPreferredToTheSvg) {
    folder.write(bundleName + QStringLiteral("/quillbeam-logo.svg"), squareSvg);
    folder.write(bundleName + QStringLiteral("/quillbeam-logo.png"), pngOf({100, 40}, Qt::red));
    BrandWordmark wordmark(20, resources());
    EXPECT_TRUE(wordmark.imageFile().endsWith(QStringLiteral(".png")));
    EXPECT_EQ(wordmark.size(), QSize(50, 20));
    EXPECT_EQ(testing::pixelAt(testing::render(wordmark, 1), {25, 10}).rgb(), QColor(Qt::red).rgb());
}

TEST_F(WordmarkTest, ALogoThatCannotBeLoadedGivesTheText) {
    folder.write(bundleName + QStringLiteral("/quillbeam-logo.png"), "not an image");
    folder.write(bundleName + QStringLiteral("/quillbeam-logo.svg"), squareSvg);
    EXPECT_EQ(BrandWordmark(20, resources()).text(), QStringLiteral("quillbeam"));

    testing::TemporaryFolder brokenSvg;
    brokenSvg.write(bundleName + QStringLiteral("/quillbeam-logo.svg"), "<svg");
    EXPECT_EQ(BrandWordmark(20, AppResources({brokenSvg.path()})).text(), QStringLiteral("quillbeam"));
}

TEST_F(WordmarkTest, OurLogosWordTakesTheTextColourOfTheAppearance) {
    BrandWordmark wordmark(40);
    ASSERT_TRUE(wordmark.showsImage());
    // Pixels drawn in exactly one colour: the word's, right of the mark.
    const auto pixelsOf = [&](Appearance appearance, const QColor& color) {
        Theme::setApplicationAppearance(appearance);
        const QImage image = testing::render(wordmark, 2);
        int count = 0;
        for (int x = 100; x < image.width(); ++x) {
            for (int y = 0; y < image.height(); ++y) {
                count += image.pixelColor(x, y).rgb() == color.rgb() ? 1 : 0;
            }
        }
        return count;
    };
    EXPECT_GT(pixelsOf(Appearance::dark, Theme::txt.dark()), 200);
    EXPECT_EQ(pixelsOf(Appearance::dark, Theme::txt.light()), 0);
    EXPECT_GT(pixelsOf(Appearance::light, Theme::txt.light()), 200);
    EXPECT_EQ(pixelsOf(Appearance::light, Theme::txt.dark()), 0);
}

TEST(DeviceBodyGeometryTest, TheBodyIsTheKeysAndGapsPlusTheirPads) {
    ManualEventLoop loop;
    DeviceBodyView hero(loop, 3, QSizeF(56, 62), true, false, false);
    EXPECT_EQ(hero.size(), QSize(224, 98));
    EXPECT_EQ(hero.keyRect(0), QRectF(18, 18, 56, 62));
    EXPECT_EQ(hero.keyRect(1), QRectF(84, 18, 56, 62));
    EXPECT_EQ(hero.keyRect(2), QRectF(150, 18, 56, 62));
    DeviceBodyView bare(loop, 0, QSizeF(56, 62), true, false, false);
    EXPECT_EQ(bare.size(), QSize(36, 98));
    EXPECT_EQ(DeviceBodyView::bodySize(0, QSizeF(90, 100)), QSizeF(36, 136));
    EXPECT_EQ(DeviceBodyView::bodySize(1, QSizeF(90, 100)), QSizeF(126, 136));
    EXPECT_EQ(hero.objectName(), QStringLiteral("deviceBody"));
}

TEST(DeviceBodySweepTest, EachKeyIsLitInTurnForAThirdOfASecondThenAllAreDarkForTwoAndAHalf) {
    ManualEventLoop loop;
    DeviceBodyView view(loop, 3, QSizeF(56, 62), true, false, false);
    testing::showSettled(view);
    ASSERT_TRUE(view.isSweeping());
    struct Moment {
        int ms;
        int lit;
    };
    const Moment moments[] = {{0, 0},     {349, 0},  {350, 1},  {699, 1},  {700, 2},  {1049, 2},
                              {1050, -1}, {3549, -1}, {3550, 0}, {3900, 1}, {4599, 2}, {4600, -1}, {7100, 0}};
    int now = 0;
    for (const Moment& m : moments) {
        loop.advance(milliseconds(m.ms - now));
        now = m.ms;
        EXPECT_EQ(view.litKey(), m.lit) << "at " << m.ms << " ms";
    }
    EXPECT_EQ(loop.pendingCount(), 1U);  // one step waits at a time
}

TEST(DeviceBodySweepTest, WithoutKeysTheSweepOnlyWaitsInTheDark) {
    ManualEventLoop loop;
    DeviceBodyView view(loop, 0, QSizeF(56, 62), true, false, false);
    testing::showSettled(view);
    EXPECT_EQ(view.litKey(), -1);
    const auto start = loop.now();
    EXPECT_EQ(loop.nextDue(), start + milliseconds(2500));
    loop.advance(milliseconds(2500));
    EXPECT_EQ(view.litKey(), -1);
    EXPECT_EQ(loop.nextDue(), start + milliseconds(5000));
}

TEST(DeviceBodySweepTest, NoKeyIsEverLitWithReduceMotionOrWhenNotAnimated) {
    struct Case {
        bool animated;
        bool reduceMotion;
    };
    for (const Case c : {Case{true, true}, Case{false, false}, Case{false, true}}) {
        ManualEventLoop loop;
        DeviceBodyView view(loop, 3, QSizeF(56, 62), c.animated, false, c.reduceMotion);
        testing::showSettled(view);
        EXPECT_FALSE(view.isSweeping());
        EXPECT_EQ(loop.pendingCount(), 0U);
        for (int i = 0; i < 40; ++i) {
            loop.advance(milliseconds(250));
            EXPECT_EQ(view.litKey(), -1);
        }
    }
}

TEST(DeviceBodySweepTest, HidingEndsTheSweepAndShowingStartsAFreshOneWithReduceMotionReadAgain) {
    ManualEventLoop loop;
    auto view = std::make_unique<DeviceBodyView>(loop, 3, QSizeF(56, 62), true, false, false);
    testing::showSettled(*view);
    loop.advance(milliseconds(400));
    ASSERT_EQ(view->litKey(), 1);
    view->setReduceMotion(true);  // read at the next showing, not now
    loop.advance(milliseconds(350));
    EXPECT_EQ(view->litKey(), 2);

    view->hide();
    EXPECT_FALSE(view->isSweeping());
    EXPECT_EQ(view->litKey(), -1);
    EXPECT_EQ(loop.pendingCount(), 0U);

    view->show();
    EXPECT_FALSE(view->isSweeping());
    view->hide();
    view->setReduceMotion(false);
    view->show();
    EXPECT_EQ(view->litKey(), 0);
    loop.advance(milliseconds(350));
    EXPECT_EQ(view->litKey(), 1);

    view.reset();  // removed while sweeping: its pending step goes with it
    EXPECT_EQ(loop.pendingCount(), 0U);
    loop.advance(milliseconds(5000));
}

// Renders the view inside a parent of a known colour, 40 points in from its edges.
class DeviceBodyLooksTest : public ::testing::Test {
protected:
    DeviceBodyLooksTest() { Theme::setApplicationAppearance(Appearance::dark); }
    ~DeviceBodyLooksTest() override { Theme::setApplicationAppearance(Appearance::light); }

    DeviceBodyView& place(bool dashed) {
        QPalette black;
        black.setColor(QPalette::Window, Qt::black);
        parent.setPalette(black);
        view = new DeviceBodyView(loop, 3, QSizeF(56, 62), true, dashed, false, &parent);
        view->move(40, 40);
        testing::showSettled(parent, QSize(304, 178));
        return *view;
    }
    // A point of the view, in the parent's image.
    static QPointF at(qreal x, qreal y) { return {40 + x, 40 + y}; }

    ManualEventLoop loop;
    testing::AnimationClock clock;
    QWidget parent;
    DeviceBodyView* view = nullptr;
};

TEST_F(DeviceBodyLooksTest, ASolidBodyHasItsDarkFaceKeysOutlinesAndGlows) {
    place(false);
    clock.advance(500);  // key 0 fully lit
    for (const qreal dpr : {1.0, 2.0}) {
        const QImage image = testing::render(parent, dpr);
        EXPECT_TRUE(testing::near(testing::pixelAt(image, at(112, 49)), QColor::fromRgbF(0.137F, 0.141F, 0.157F), 1)) << dpr;
        // Between the two dark keys, halfway down: the face's gradient halfway between its two colours.
        EXPECT_TRUE(testing::near(testing::pixelAt(image, at(145, 49)), QColor::fromRgbF(0.143F, 0.147F, 0.1625F), 2)) << dpr;
        // The lit key's border in brandHi, the others' in stroke (1.8 and 1 points inside their edges).
        const QColor litBorder = testing::pixelAt(image, at(46, 18.5));
        EXPECT_TRUE(testing::near(litBorder, Theme::brandHi.dark(), 40)) << dpr << " " << qPrintable(litBorder.name());
        EXPECT_TRUE(testing::near(testing::pixelAt(image, at(178, 18.5)), Theme::stroke.dark(), 12)) << dpr;
        // Light around the lit key, none around the dark ones.
        const QColor nearLit = testing::pixelAt(image, at(46, 12));
        const QColor nearDark = testing::pixelAt(image, at(178, 12));
        EXPECT_GT(nearLit.blue() - nearLit.red(), nearDark.blue() - nearDark.red() + 4) << dpr;
        // The body's own glow shows outside the view, on the black parent.
        const QColor glow = testing::pixelAt(image, at(112, -6));
        EXPECT_GT(glow.blue(), 3) << dpr;
        EXPECT_GT(glow.blue(), glow.red()) << dpr;
    }
}

TEST_F(DeviceBodyLooksTest, ALitKeyFadesInAndOutOverFourTenthsOfASecond) {
    place(false);
    const auto borderBlue = [&] { return testing::pixelAt(testing::render(parent, 1), at(112, 18.5)).blue(); };
    loop.advance(milliseconds(350));  // key 1 lit now
    const int dark = borderBlue();
    clock.advance(200);
    const int half = borderBlue();
    clock.advance(250);
    const int lit = borderBlue();
    EXPECT_LT(dark + 20, half);
    EXPECT_LT(half + 20, lit);
}

TEST_F(DeviceBodyLooksTest, ALitKeyRepaintsOnlyItsOwnAreaAndTheDarkSpellNothing) {
    place(false);
    clock.advance(500);  // key 0 in
    testing::PaintRecorder paints(parent);
    loop.advance(milliseconds(350));  // key 0 fades out while key 1 fades in
    clock.advance(450);
    ASSERT_GT(paints.count(), 10);
    // Each key with its glow (a blur of radius 9 reaches 15 points) and a point more, not the whole
    // body with the body's glow.
    const auto area = [this](int key) {
        return QRegion(view->keyRect(key).adjusted(-16, -16, 16, 16).toAlignedRect().translated(view->pos()));
    };
    EXPECT_EQ(paints.painted().subtracted(area(0).united(area(1))), QRegion());

    // Once the last key of the pass has faded out, nothing moves and no animation runs until the
    // next pass, 2.5 s after the pass ended.
    loop.advance(milliseconds(700));
    clock.advance(450);
    paints.clear();
    for (int ms = 0; ms < 2000; ms += 50) {
        loop.advance(milliseconds(50));
        clock.advance(50);
        EXPECT_FALSE(clock.isRunning()) << ms;
    }
    EXPECT_EQ(paints.count(), 0);
    EXPECT_EQ(view->litKey(), -1);
    loop.advance(milliseconds(500));
    EXPECT_EQ(view->litKey(), 0);
    clock.advance(16);
    EXPECT_TRUE(clock.isRunning());
}

TEST_F(DeviceBodyLooksTest, ADashedBodyIsOnlyDashedBordersWithClearKeysAndNoBodyGlow) {
    place(true);
    loop.advance(milliseconds(1100));  // between passes
    clock.advance(500);
    for (const qreal dpr : {1.0, 2.0}) {
        const QImage image = testing::render(parent, dpr);
        // Nothing fills the body or the keys: the black parent shows through.
        EXPECT_EQ(testing::pixelAt(image, at(112, 49)).rgb(), QColor(Qt::black).rgb()) << dpr;
        EXPECT_EQ(testing::pixelAt(image, at(79, 49)).rgb(), QColor(Qt::black).rgb()) << dpr;
        EXPECT_EQ(testing::pixelAt(image, at(112, -6)).rgb(), QColor(Qt::black).rgb()) << dpr;
        // Dashes along the body's top edge: 7 on and 6 off; along a key's top edge: 5 and 5.
        const auto runs = [&](qreal y, qreal from, qreal to) {
            int count = 0;
            bool inside = false;
            for (qreal x = from; x < to; x += 0.5) {
                const bool ink = testing::pixelAt(image, at(x, y)).lightness() > 25;
                count += ink && !inside ? 1 : 0;
                inside = ink;
            }
            return count;
        };
        EXPECT_NEAR(runs(0.75, 30, 194), 164 / 13.0, 1.5) << dpr;
        EXPECT_NEAR(runs(18.5, 87, 137), 50 / 10.0, 1.5) << dpr;
    }
}

}  // namespace
}  // namespace quillbeam
