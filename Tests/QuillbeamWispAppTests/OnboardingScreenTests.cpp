#include "QuillbeamWispApp/Components/DeviceBodyView.hpp"
#include "QuillbeamWispApp/Screens/Onboarding/AmbientBackground.hpp"
#include "QuillbeamWispApp/Screens/Onboarding/CheckChip.hpp"
#include "QuillbeamWispApp/Screens/Onboarding/ContinueButton.hpp"
#include "QuillbeamWispApp/Screens/Onboarding/DotGrid.hpp"
#include "QuillbeamWispApp/Screens/Onboarding/EntranceEffect.hpp"
#include "QuillbeamWispApp/Screens/Onboarding/OnboardingScreen.hpp"
#include "QuillbeamWispApp/Screens/Onboarding/StepCard.hpp"
#include "QuillbeamWispApp/Screens/Onboarding/ThemedLabel.hpp"
#include "QuillbeamWispApp/Theme/Fonts.hpp"

#include "QuillbeamPlatform/Desktop.hpp"
#include "QuillbeamPlatform/ManualEventLoop.hpp"
#include "QuillbeamPlatform/Sim/SimWorld.hpp"
#include "QuillbeamWispApp/Theme/Shadow.hpp"
#include "QuillbeamWispApp/Theme/Theme.hpp"
#include "QuillbeamWispAppSupport/WidgetTesting.hpp"
#include "QuillbeamWispAppTests/InteractionChecks.hpp"
#include "QuillbeamWispCore/L10n.hpp"
#include "QuillbeamWispEngine/SenderResolver.hpp"
#include "QuillbeamWispEngine/TapEngine.hpp"
#include "QuillbeamWispViewModels/OnboardingViewModel.hpp"

#include <QAbstractButton>
#include <QApplication>
#include <QFontMetricsF>
#include <QLabel>
#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace quillbeam {
namespace {

using testing::find;
using enum OnboardingStepState;

const QSize windowSize(1000, 680);

QString labelText(QWidget& root, const QString& name) { return find<QLabel>(root, name).text(); }

// The widget's own drawing over nothing: the screen lies on the composition root's background, so
// what it leaves clear must stay clear.
QImage renderBare(QWidget& widget, qreal devicePixelRatio) {
    QImage image((QSizeF(widget.size()) * devicePixelRatio).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(devicePixelRatio);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    widget.render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
    painter.end();
    return image;
}

// The onboarding screen over the real view model, fed as the composition root's poll feeds it: the
// engine's status on a simulated desktop whose permission switches the test flips.
class OnboardingScreenTest : public ::testing::Test {
protected:
    OnboardingScreenTest() {
        L10n::setCurrent(AppLanguage::en);
        grant(false, false);
    }
    ~OnboardingScreenTest() override { L10n::setCurrent(AppLanguage::en); }

    void grant(bool accessibility, bool inputMonitoring) {
        world.setAccessibilityGranted(accessibility);
        world.setInputMonitoringGranted(inputMonitoring);
        engine->startTap();
        vm.update(engine->status("Tryad"));
        testing::processPending();  // the layouts follow, as they do before the next paint
    }

    OnboardingScreen& build() {
        screen = std::make_unique<OnboardingScreen>(
            vm, [this] { ++continues; },
            OnboardingScreen::Services{loop, world, urls, reduceMotion});
        return *screen;
    }
    OnboardingScreen& show() {
        if (!screen) {
            build();
        }
        testing::showSettled(*screen, windowSize);
        return *screen;
    }

    StepCard& card(int step) { return find<StepCard>(*screen, QStringLiteral("stepCard%1").arg(step)); }
    CheckChip& chip(int step) { return find<CheckChip>(*screen, QStringLiteral("checkChip%1").arg(step)); }
    QString badge(int step) { return labelText(*screen, QStringLiteral("badge%1").arg(step)); }
    QAbstractButton& settingsButton(int step) {
        return find<QAbstractButton>(*screen, QStringLiteral("settingsButton%1").arg(step));
    }
    ContinueButton& continueButton() { return find<ContinueButton>(*screen, QStringLiteral("continueButton")); }
    AmbientBackground& background() { return find<AmbientBackground>(*screen, QStringLiteral("ambientBackground")); }

    testing::AnimationClock animations;
    ManualEventLoop loop;
    SimWorld world{loop};
    std::shared_ptr<TapEngine> engine =
        TapEngine::create(world.platform(), std::make_shared<IOKitSenderResolver>(world.platform()));
    OnboardingViewModel vm;
    RecordingUrlOpener urls;
    FixedReduceMotion reduceMotion{false};
    int continues = 0;
    std::unique_ptr<OnboardingScreen> screen;
};

TEST_F(OnboardingScreenTest, CardsContinueAndButtonsFollowThePermissions) {
    struct Case {
        const char* name;
        bool accessibility, inputMonitoring;
        std::array<const char*, 3> badges;
        std::array<const char*, 3> chips;
        bool accessibilityButton, inputMonitoringButton;
        bool canContinue;
    };
    const Case cases[] = {
        {"nothing granted", false, false, {"WAITING", "AUTOMATIC", "AUTOMATIC"}, {"1", "2", "3"}, true, false, false},
        {"accessibility only", true, false, {"DONE", "WAITING", "AUTOMATIC"}, {"\u2713", "2", "3"}, false, true, false},
        {"input monitoring first", false, true, {"WAITING", "DONE", "AUTOMATIC"}, {"1", "\u2713", "3"}, true, false,
         false},
        {"both", true, true, {"DONE", "DONE", "WAITING"}, {"\u2713", "\u2713", "3"}, false, false, true},
    };
    show();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        grant(c.accessibility, c.inputMonitoring);
        animations.advance(2000);
        for (int step = 1; step <= 3; ++step) {
            EXPECT_EQ(badge(step), QString::fromUtf8(c.badges.at(step - 1))) << step;
            EXPECT_EQ(chip(step).label(), QString::fromUtf8(c.chips.at(step - 1))) << step;
            EXPECT_DOUBLE_EQ(chip(step).scale(), chip(step).state() == done ? 1.0 : 0.92) << step;
        }
        EXPECT_EQ(settingsButton(1).isVisible(), c.accessibilityButton);
        EXPECT_EQ(settingsButton(2).isVisible(), c.inputMonitoringButton);
        if (c.accessibilityButton) {
            EXPECT_EQ(settingsButton(1).text(), QStringLiteral("Open Accessibility settings"));
        }
        if (c.inputMonitoringButton) {
            EXPECT_EQ(settingsButton(2).text(), QStringLiteral("Open Input Monitoring settings"));
        }
        EXPECT_EQ(continueButton().isEnabled(), c.canContinue);
        EXPECT_DOUBLE_EQ(continueButton().contentOpacity(), c.canContinue ? 1.0 : 0.45);
        EXPECT_DOUBLE_EQ(continueButton().glowRadius(), c.canContinue ? 14.0 : 0.0);
    }
}

TEST_F(OnboardingScreenTest, ContinueCallsOncePerPressAndNothingWhileDisabled) {
    show();
    QTest::mouseClick(&continueButton(), Qt::LeftButton);
    grant(true, false);
    QTest::mouseClick(&continueButton(), Qt::LeftButton);
    EXPECT_EQ(continues, 0);

    grant(true, true);
    QTest::mouseClick(&continueButton(), Qt::LeftButton);
    EXPECT_EQ(continues, 1);
    QTest::mouseClick(&continueButton(), Qt::LeftButton);
    EXPECT_EQ(continues, 2);
}

TEST_F(OnboardingScreenTest, SettingsButtonsOpenTheirPanesWhateverTheAnswer) {
    urls.setAnswer(false);
    show();
    QTest::mouseClick(&settingsButton(1), Qt::LeftButton);
    grant(true, false);
    QTest::mouseClick(&settingsButton(2), Qt::LeftButton);
    EXPECT_EQ(urls.opened(), (std::vector<std::string>{
                                 "x-apple.systempreferences:com.apple.preference.security?Privacy_Accessibility",
                                 "x-apple.systempreferences:com.apple.preference.security?Privacy_ListenEvent"}));
    // A refused pane changes nothing on the screen.
    EXPECT_EQ(badge(2), QStringLiteral("WAITING"));
}

TEST_F(OnboardingScreenTest, EveryAppearanceAsksForTheAccessibilityPrompt) {
    show();
    EXPECT_EQ(world.accessibilityPromptRequests(), 1);
    screen->hide();
    grant(true, true);
    screen->show();
    testing::processPending();
    // Also once the permission is granted: the system then shows nothing.
    EXPECT_EQ(world.accessibilityPromptRequests(), 2);
    // The poll itself never prompts.
    vm.update(engine->status("Tryad"));
    EXPECT_EQ(world.accessibilityPromptRequests(), 2);
}

// The background keeps its grid between paints: each change of size or appearance must draw what a
// background meeting that state afresh draws. (The grid at each pixel density is DotGrid's test.)
TEST(AmbientBackgroundTest, TheKeptGridFollowsSizeAndAppearance) {
    struct State {
        QSize size;
        Appearance appearance;
    };
    const State states[] = {{{640, 480}, Appearance::dark},
                            {{1000, 680}, Appearance::dark},
                            {{1000, 680}, Appearance::light},
                            {{640, 480}, Appearance::light},
                            {{1000, 680}, Appearance::dark}};
    AmbientBackground kept;
    for (const State& state : states) {
        Theme::setApplicationAppearance(state.appearance);
        kept.resize(state.size);
        AmbientBackground fresh;
        fresh.resize(state.size);
        EXPECT_EQ(renderBare(kept, 1), renderBare(fresh, 1)) << state.size.width() << "x" << state.size.height();
    }
    Theme::setApplicationAppearance(Appearance::light);
}

// A themed label remembers its heights for widths; each change that moves the text must be measured
// anew, the way a plain label measures it.
TEST(ThemedLabelTest, HeightsForWidthsFollowTextFontWrapAndMargins) {
    ThemedLabel themed(Fonts::system(12), Theme::txt);
    QLabel plain;
    plain.setFont(themed.font());
    plain.setTextFormat(Qt::PlainText);
    plain.setAlignment(themed.alignment());
    const auto both = [&](const std::function<void(QLabel&)>& change) {
        change(themed);
        change(plain);
        for (const int width : {60, 140, 60, 400}) {
            EXPECT_EQ(themed.heightForWidth(width), plain.heightForWidth(width)) << width;
        }
    };
    both([](QLabel& label) { label.setText(QStringLiteral("Short")); });
    both([](QLabel& label) { label.setWordWrap(true); });
    const int oneLine = themed.heightForWidth(60);
    both([](QLabel& label) { label.setText(QStringLiteral("A much longer text that wraps over lines")); });
    EXPECT_GT(themed.heightForWidth(60), oneLine);
    both([](QLabel& label) { label.setFont(Fonts::system(20, QFont::Bold)); });
    both([](QLabel& label) { label.setContentsMargins(4, 9, 4, 9); });
    both([](QLabel& label) { label.setMargin(3); });
    both([](QLabel& label) { label.setIndent(12); });
    both([](QLabel& label) { label.setWordWrap(false); });
}

TEST(DotGridTest, DotsEvery22PointsFromTheOrigin) {
    struct Case {
        QSizeF size;
        std::size_t dots;
    };
    const Case cases[] = {{{44, 44}, 4}, {{45, 45}, 9}, {{0, 0}, 0}, {{0, 100}, 0}, {{100, 0}, 0}, {{22.5, 1}, 2}};
    for (const Case& c : cases) {
        const std::vector<QRectF> dots = DotGrid::dots(c.size);
        EXPECT_EQ(dots.size(), c.dots) << c.size.width() << "x" << c.size.height();
        for (const QRectF& dot : dots) {
            EXPECT_DOUBLE_EQ(std::fmod(dot.x(), 22.0), 0.0);
            EXPECT_DOUBLE_EQ(std::fmod(dot.y(), 22.0), 0.0);
            EXPECT_DOUBLE_EQ(dot.width(), 1.6);
            EXPECT_DOUBLE_EQ(dot.height(), 1.6);
            EXPECT_LT(dot.x(), c.size.width());
            EXPECT_LT(dot.y(), c.size.height());
        }
    }
    // One closed circle per dot.
    const QPainterPath path = DotGrid::path({45, 45});
    EXPECT_EQ(path.toSubpathPolygons().size(), 9U);
    EXPECT_EQ(path.boundingRect(), QRectF(0, 0, 44 + 1.6, 44 + 1.6));
}

// The grid is drawn from a repeated square of dots where that fits whole pixels: every pixel must be
// the one filling the whole path gives, at any density and size (1.1 fits no square and draws whole).
TEST(DotGridTest, TheImageAndTheBandRepeatedDownItAreTheWholePathFilled) {
    const QColor colour = QColor::fromRgbF(0.6f, 0.7f, 1.0f, 0.35f);
    for (const qreal ratio : {1.0, 2.0, 1.5, 1.25, 3.0, 1.1}) {
        for (const QSizeF size : {QSizeF(1000, 680), QSizeF(333.5, 97), QSizeF(21, 21)}) {
            QImage expected(static_cast<int>(std::ceil(size.width() * ratio)),
                            static_cast<int>(std::ceil(size.height() * ratio)), QImage::Format_ARGB32_Premultiplied);
            expected.fill(Qt::transparent);
            {
                QPainter painter(&expected);
                painter.setRenderHint(QPainter::Antialiasing);
                painter.scale(ratio, ratio);
                painter.fillPath(DotGrid::path(size), colour);
            }
            QImage image = DotGrid::image(size, ratio, colour);
            EXPECT_DOUBLE_EQ(image.devicePixelRatio(), ratio);
            image.setDevicePixelRatio(1.0);
            EXPECT_EQ(image, expected) << ratio << " " << size.width() << "x" << size.height();

            // The background keeps only the band and draws it down the area.
            const DotGrid::Band band = DotGrid::band(size.width(), ratio, colour);
            ASSERT_EQ(band.image.isNull(), ratio == 1.1) << ratio;
            if (band.image.isNull()) continue;
            EXPECT_DOUBLE_EQ(band.image.devicePixelRatio(), ratio);
            const int repeat = qRound(band.height * ratio);
            ASSERT_EQ(band.image.height(), repeat);
            ASSERT_EQ(band.image.width(), expected.width());
            for (int y = 0; y < expected.height(); ++y) {
                ASSERT_EQ(std::memcmp(expected.constScanLine(y), band.image.constScanLine(y % repeat),
                                      static_cast<std::size_t>(expected.width()) * 4),
                          0)
                    << ratio << " " << size.width() << "x" << size.height() << " row " << y;
            }
        }
    }
}


TEST_F(OnboardingScreenTest, CardsFadeInAndRiseOneAfterAnother) {
    show();
    const auto progress = [this] {
        return std::array<qreal, 3>{card(1).entranceProgress(), card(2).entranceProgress(), card(3).entranceProgress()};
    };
    const auto drop = [this](int step) { return dynamic_cast<EntranceEffect&>(*card(step).graphicsEffect()).offset(); };
    EXPECT_EQ(progress(), (std::array<qreal, 3>{0, 0, 0}));
    EXPECT_DOUBLE_EQ(drop(1), 14.0);

    // Card n waits 0.15 s times n, then eases out over 0.5 s.
    animations.advance(250);
    EXPECT_GT(progress()[0], 0.0);
    EXPECT_LT(progress()[0], 1.0);
    EXPECT_EQ(progress()[1], 0.0);
    EXPECT_EQ(progress()[2], 0.0);
    EXPECT_GT(drop(1), 0.0);
    EXPECT_LT(drop(1), 14.0);

    animations.advance(420);  // 0.67 s
    EXPECT_DOUBLE_EQ(progress()[0], 1.0);
    EXPECT_GT(progress()[1], progress()[2]);
    EXPECT_GT(progress()[2], 0.0);

    animations.advance(300);  // 0.97 s
    EXPECT_EQ(progress(), (std::array<qreal, 3>{1, 1, 1}));
    EXPECT_DOUBLE_EQ(drop(3), 0.0);

    // Showing the screen again does not replay the entrance.
    screen->hide();
    screen->show();
    testing::processPending();
    EXPECT_EQ(progress(), (std::array<qreal, 3>{1, 1, 1}));
}

TEST_F(OnboardingScreenTest, TheGlowSwellsAndFadesEveryFiveSeconds) {
    grant(true, true);
    show();
    const auto high = [this] { return AmbientBackground::opacity(AmbientBackground::highGlow, background().glowLevel()); };
    const auto low = [this] { return AmbientBackground::opacity(AmbientBackground::lowGlow, background().glowLevel()); };
    EXPECT_DOUBLE_EQ(high(), 0.09);
    EXPECT_DOUBLE_EQ(low(), 0.05);
    EXPECT_DOUBLE_EQ(continueButton().glowOpacity(), 0.2);

    struct Moment {
        int atMs;
        qreal high, low, continueGlow;
    };
    const Moment moments[] = {
        {1250, 0.125, 0.075, 0.375}, {2500, 0.16, 0.10, 0.55}, {5000, 0.09, 0.05, 0.2}, {7500, 0.16, 0.10, 0.55}};
    int now = 0;
    for (const Moment& m : moments) {
        animations.advance(m.atMs - now);
        now = m.atMs;
        SCOPED_TRACE(m.atMs);
        // Within one animation frame of the exact moment.
        EXPECT_NEAR(high(), m.high, 0.004);
        EXPECT_NEAR(low(), m.low, 0.003);
        EXPECT_NEAR(continueButton().glowOpacity(), m.continueGlow, 0.02);
    }
    // Continue glows only once it is enabled; disabled it keeps the resting glow.
    grant(true, false);
    EXPECT_DOUBLE_EQ(continueButton().glowOpacity(), 0.2);
    EXPECT_DOUBLE_EQ(continueButton().glowRadius(), 0.0);
}

TEST_F(OnboardingScreenTest, AHiddenScreenStopsItsPulseAndResumesItWhenShownAgain) {
    show();
    animations.advance(1000);
    screen->hide();
    const qreal held = background().glowLevel();
    animations.advance(1000);
    EXPECT_DOUBLE_EQ(background().glowLevel(), held);
    screen->show();
    testing::processPending();
    animations.advance(2500);
    EXPECT_NEAR(background().glowLevel(), 1.0, 0.01);
}

TEST_F(OnboardingScreenTest, ThePulseRepaintsTheWindowOnlyWhenAGlowMovesByAColourStep) {
    show();
    animations.advance(1000);  // the cards are in, the pad's first key is lit
    testing::PaintRecorder backgroundPaints(background());
    testing::PaintRecorder continuePaints(continueButton());
    animations.advance(5000);  // a whole pulse, some 310 frames
    // The brandHi glow's opacity moves 0.07 each way, some 18 steps of 1/255 up and as many down.
    EXPECT_GE(backgroundPaints.count(), 30);
    EXPECT_LE(backgroundPaints.count(), 42);
    EXPECT_EQ(backgroundPaints.painted(), QRegion(background().rect()));
    // Continue is drawn again only with the window behind it.
    EXPECT_LE(continuePaints.count(), backgroundPaints.count());
}

TEST_F(OnboardingScreenTest, AMinimisedWindowRunsNoAnimationUntilItIsRestored) {
    show();
    animations.advance(1000);
    auto& pad = find<DeviceBodyView>(*screen, QStringLiteral("deviceBody"));
    ASSERT_TRUE(pad.isSweeping());
    screen->showMinimized();
    testing::processPending();
    const qreal held = background().glowLevel();
    animations.advance(16);
    EXPECT_FALSE(animations.isRunning());
    EXPECT_FALSE(pad.isSweeping());
    EXPECT_EQ(loop.pendingCount(), 0U);
    animations.advance(1000);
    EXPECT_DOUBLE_EQ(background().glowLevel(), held);

    screen->showNormal();
    testing::processPending();
    EXPECT_TRUE(pad.isSweeping());
    animations.advance(2500);
    EXPECT_NEAR(background().glowLevel(), 1.0, 0.01);
    // Coming back from the task bar is no new appearance: the prompt is not asked for again.
    EXPECT_EQ(world.accessibilityPromptRequests(), 1);
}

TEST_F(OnboardingScreenTest, TheChipSpringsToFullSizeWhenItsStepIsDone) {
    show();
    EXPECT_DOUBLE_EQ(chip(1).scale(), 0.92);
    grant(true, false);
    qreal largest = chip(1).scale();
    for (int ms = 0; ms < 1500; ms += 16) {
        animations.advance(16);
        largest = std::max(largest, chip(1).scale());
    }
    EXPECT_GT(largest, 1.0);  // a spring of damping 0.6 swings past its rest
    EXPECT_DOUBLE_EQ(chip(1).scale(), 1.0);
    grant(false, false);
    animations.advance(1500);
    EXPECT_DOUBLE_EQ(chip(1).scale(), 0.92);
}

TEST_F(OnboardingScreenTest, ReduceMotionShowsEverythingAtOnceAndStill) {
    reduceMotion.set(true);
    grant(true, true);
    show();
    // No time passes: the cards are in place and the glow is up.
    for (int step = 1; step <= 3; ++step) {
        EXPECT_DOUBLE_EQ(card(step).entranceProgress(), 1.0) << step;
        EXPECT_DOUBLE_EQ(dynamic_cast<EntranceEffect&>(*card(step).graphicsEffect()).offset(), 0.0) << step;
    }
    EXPECT_DOUBLE_EQ(AmbientBackground::opacity(AmbientBackground::highGlow, background().glowLevel()), 0.16);
    EXPECT_DOUBLE_EQ(AmbientBackground::opacity(AmbientBackground::lowGlow, background().glowLevel()), 0.10);
    EXPECT_DOUBLE_EQ(continueButton().glowOpacity(), 0.2);
    EXPECT_DOUBLE_EQ(continueButton().glowRadius(), 14.0);

    // Nothing pulses, and the chips change size without a spring.
    animations.advance(2500);
    EXPECT_DOUBLE_EQ(background().glowLevel(), 1.0);
    grant(false, true);
    EXPECT_DOUBLE_EQ(chip(1).scale(), 0.92);
    grant(true, true);
    EXPECT_DOUBLE_EQ(chip(1).scale(), 1.0);
}

TEST_F(OnboardingScreenTest, TheGlowsArePaintedAtTheirStrength) {
    // The brandHi glow's centre, between two dots of the grid.
    const QPointF highCentre(0.28 * windowSize.width() + 1, 0.55 * windowSize.height() + 6);
    const auto glowAlpha = [&] { return testing::pixelAt(renderBare(background(), 1), highCentre).alpha(); };
    show();
    EXPECT_NEAR(glowAlpha(), 0.09 * 255, 2);
    animations.advance(2500);
    EXPECT_NEAR(glowAlpha(), 0.16 * 255, 2);
    EXPECT_TRUE(testing::near(testing::pixelAt(renderBare(background(), 2), highCentre),
                              withOpacity(Theme::brandHi.on(screen.get()), 0.16), 3));
}

TEST_F(OnboardingScreenTest, ContinueIsFadedWithoutGlowUntilItCanContinue) {
    show();
    animations.advance(2500);  // the glow is up
    QWidget& column = find(*screen, QStringLiteral("stepsColumn"));
    // Left of the label, inside the capsule; and beyond its right end, where only the glow reaches.
    const auto alphas = [&](qreal dpr) {
        const QRect button = testing::geometryIn(continueButton(), column);
        const QImage image = renderBare(column, dpr);
        return std::pair{testing::pixelAt(image, QPointF(button.left() + 14, button.center().y())).alphaF(),
                         testing::pixelAt(image, QPointF(button.right() + 6, button.center().y())).alphaF()};
    };
    for (const qreal dpr : {1.0, 2.0}) {
        SCOPED_TRACE(dpr);
        grant(true, false);
        const auto [fadedInside, fadedBeyond] = alphas(dpr);
        // 0.45 of the button over its own faint shadow.
        EXPECT_NEAR(fadedInside, 0.45 + 0.09 * 0.55, 0.02);
        EXPECT_EQ(fadedBeyond, 0.0);

        grant(true, true);
        const auto [inside, beyond] = alphas(dpr);
        EXPECT_EQ(inside, 1.0);
        EXPECT_GT(beyond, 0.05);  // about a fifth of 0.55, six points out on a blur of 14
    }
}

TEST_F(OnboardingScreenTest, ChipsShowTheirNumberOnPanel2OrACheckOnTheGradient) {
    show();
    grant(true, false);
    animations.advance(1500);
    const QImage image = renderBare(*screen, 2);
    // Near the chips' left edge, clear of the label.
    const auto fill = [&](int step) {
        const QRect chipRect = testing::geometryIn(chip(step), *screen);
        return testing::pixelAt(image, QPointF(chipRect.left() + 3.5, chipRect.center().y()));
    };
    EXPECT_TRUE(testing::near(fill(2), Theme::panel2.on(screen.get()), 2));
    const QColor gradient = fill(1);
    const QColor from = Theme::brandHi.on(screen.get());
    const QColor to = Theme::brand.on(screen.get());
    EXPECT_LE(gradient.red(), from.red() + 2);
    EXPECT_GE(gradient.red(), to.red() - 2);
    EXPECT_LE(gradient.blue(), from.blue() + 2);
    EXPECT_GE(gradient.blue(), to.blue() - 2);
}

TEST_F(OnboardingScreenTest, RowsColumnsAndCardsKeepTheirSpacing) {
    show();
    animations.advance(1000);
    QWidget& root = *screen;
    const auto at = [&](const QString& name) { return testing::geometryIn(find(root, name), root); };
    // Two equal columns: 56 points of padding at each side and 44 between them.
    const int columnWidth = (windowSize.width() - 2 * 56 - 44) / 2;
    const QRect caption = at(QStringLiteral("heroCaption"));
    EXPECT_NEAR(caption.center().x(), 56 + columnWidth / 2.0, 1.0);
    const QRect setup = at(QStringLiteral("setupLabel"));
    const QRect title = at(QStringLiteral("onboardTitle"));
    const QRect subtitle = at(QStringLiteral("onboardSubtitle"));
    EXPECT_EQ(setup.left(), 56 + columnWidth + 44);
    EXPECT_EQ(title.top(), setup.bottom() + 1 + 10);
    EXPECT_EQ(subtitle.top(), title.bottom() + 1 + 10);

    int previousBottom = subtitle.bottom() + 1 + 6;
    for (int step = 1; step <= 3; ++step) {
        SCOPED_TRACE(step);
        const QRect c = testing::geometryIn(card(step), root);
        EXPECT_EQ(c.left(), setup.left());
        EXPECT_EQ(c.right() + 1, windowSize.width() - 56);
        EXPECT_EQ(c.top(), previousBottom + 10);
        previousBottom = c.bottom() + 1;
        const QRect chipRect = testing::geometryIn(chip(step), root);
        EXPECT_EQ(chipRect, QRect(c.left() + 13, c.top() + 13, 22, 22));
        const QRect stepTitle = at(QStringLiteral("stepTitle%1").arg(step));
        EXPECT_EQ(stepTitle.left(), chipRect.right() + 1 + 12);
        EXPECT_EQ(stepTitle.top(), chipRect.top());
        const QRect why = at(QStringLiteral("stepWhy%1").arg(step));
        EXPECT_EQ(why.top(), stepTitle.bottom() + 1 + 3);
        const QRect badgeRect = at(QStringLiteral("badge%1").arg(step));
        EXPECT_EQ(badgeRect.right() + 1, c.right() + 1 - 13);
        EXPECT_EQ(badgeRect.top(), c.top() + 13);
        EXPECT_GE(badgeRect.left(), why.right() + 1 + 32);
    }
    // The active step's button sits under its title, 10 below the row, 13 above the card's edge.
    const QRect button = testing::geometryIn(settingsButton(1), root);
    const QRect first = testing::geometryIn(card(1), root);
    EXPECT_EQ(button.left(), first.left() + 13 + 34);
    EXPECT_EQ(button.top(), at(QStringLiteral("stepWhy1")).bottom() + 1 + 10);
    EXPECT_EQ(button.bottom() + 1, first.bottom() + 1 - 13);
    EXPECT_EQ(card(2).height(), card(3).height());  // neither shows its button

    const QRect continueRect = testing::geometryIn(continueButton(), root);
    EXPECT_EQ(continueRect.right() + 1, windowSize.width() - 56);
    EXPECT_EQ(continueRect.top(), previousBottom + 10 + 8);
    // The column stands in the middle of the window's height.
    EXPECT_NEAR((setup.top() + continueRect.bottom() + 1) / 2.0, windowSize.height() / 2.0, 1.0);
}

TEST_F(OnboardingScreenTest, TextsAreLookedUpAgainOnEveryChangeAndLanguageSwitch) {
    show();
    L10n::setCurrent(AppLanguage::zhHans);
    QEvent change(QEvent::LanguageChange);
    QApplication::sendEvent(screen.get(), &change);
    EXPECT_EQ(badge(1), QString::fromStdString(L10n::t(L10n::Key::badgeWaiting)));
    EXPECT_EQ(badge(1), QStringLiteral("等待中"));
    EXPECT_EQ(continueButton().text(), QStringLiteral("继续"));
    EXPECT_EQ(settingsButton(1).accessibleName(), QString::fromStdString(L10n::t(L10n::Key::openAccessibility)));

    L10n::setCurrent(AppLanguage::en);
    grant(true, false);  // a change of the model redraws with the current texts
    EXPECT_EQ(badge(1), QStringLiteral("DONE"));
    EXPECT_EQ(labelText(*screen, QStringLiteral("onboardTitle")), QStringLiteral("Let's get Quillbeam running"));
    EXPECT_EQ(labelText(*screen, QStringLiteral("setupLabel")), QStringLiteral("SETUP"));
}

TEST_F(OnboardingScreenTest, TheHeroPadLightsItsKeysInTurnUnlessMotionIsReduced) {
    for (const bool reduced : {false, true}) {
        SCOPED_TRACE(reduced);
        // The setting changes between building the screen and showing it.
        reduceMotion.set(!reduced);
        build();
        reduceMotion.set(reduced);
        show();
        auto& pad = find<DeviceBodyView>(*screen, QStringLiteral("deviceBody"));
        EXPECT_EQ(pad.keyCount(), 3);
        EXPECT_EQ(pad.size(), QSize(224, 98));
        std::vector<int> lit;
        for (int ms = 0; ms < 3700; ms += 50) {  // one pass of 3.55 s and the next one begun
            if (lit.empty() || lit.back() != pad.litKey()) {
                lit.push_back(pad.litKey());
            }
            loop.advance(std::chrono::milliseconds(50));
        }
        const std::vector<int> expected = reduced ? std::vector<int>{-1} : std::vector<int>{0, 1, 2, -1, 0};
        EXPECT_EQ(lit, expected);
        screen.reset();
    }
}

TEST_F(OnboardingScreenTest, TheHeroStacksLogoPadAndCaption26Apart) {
    show();
    QWidget& root = *screen;
    const QRect logo = testing::geometryIn(find(root, QStringLiteral("brandWordmark")), root);
    const QRect pad = testing::geometryIn(find(root, QStringLiteral("deviceBody")), root);
    const QRect caption = testing::geometryIn(find(root, QStringLiteral("heroCaption")), root);
    EXPECT_EQ(logo.height(), 40);
    EXPECT_EQ(pad.top(), logo.bottom() + 1 + 26);
    EXPECT_EQ(caption.top(), pad.bottom() + 1 + 26);
    const qreal centre = 56 + (windowSize.width() - 2 * 56 - 44) / 4.0;
    for (const QRect& r : {logo, pad, caption}) {
        EXPECT_NEAR(r.center().x() + 0.5, centre, 1.0);
    }
    EXPECT_NEAR((logo.top() + caption.bottom() + 1) / 2.0, windowSize.height() / 2.0, 1.0);
    EXPECT_EQ(labelText(root, QStringLiteral("heroCaption")), QStringLiteral("Your Tryad — 3 keys, ready to remap"));
}

TEST_F(OnboardingScreenTest, BadgesCaptionAndSettingsButtonsTakeTheWidthOfTheirFractionalSizes) {
    show();
    QWidget& root = *screen;
    struct Case {
        QString name;
        qreal px;
        QString text;
    };
    for (const Case& c : {Case{QStringLiteral("badge1"), 9.5, QStringLiteral("WAITING")},
                          Case{QStringLiteral("heroCaption"), 11.5, QStringLiteral("Your Tryad — 3 keys, ready to remap")},
                          Case{QStringLiteral("settingsButton1"), 11.5, QStringLiteral("Open Accessibility settings")}}) {
        SCOPED_TRACE(c.name.toStdString());
        QWidget& widget = find(root, c.name);
        EXPECT_NEAR(Fonts::pixelSize(widget.font()), c.px, 1e-6);
        const qreal exact = Fonts::Metrics(widget.font()).horizontalAdvance(c.text);
        QFont rounded = widget.font();
        rounded.setPixelSize(qRound(c.px));
        const qreal whole = QFontMetricsF(rounded).horizontalAdvance(c.text);
        EXPECT_LT(exact, whole * (c.px + 0.25) / qRound(c.px));
        const int padding = widget.sizeHint().width() - static_cast<int>(std::ceil(exact - 1e-6));
        EXPECT_GE(padding, 0);
        EXPECT_LE(padding, 26);
    }
    EXPECT_EQ(find(root, QStringLiteral("badge1")).width(),
              static_cast<int>(std::ceil(Fonts::Metrics(find(root, QStringLiteral("badge1")).font()).horizontalAdvance(badge(1)) - 1e-6)));
}

TEST_F(OnboardingScreenTest, ItsButtonsHaveTheirHoverPressAndFocusLooks) {
    show();
    animations.advance(1000);  // the cards are in
    testing::expectInteractionLooks(static_cast<InteractiveButton&>(settingsButton(1)), *screen);
    grant(true, false);
    testing::expectInteractionLooks(static_cast<InteractiveButton&>(settingsButton(2)), *screen);
    grant(true, true);
    testing::expectInteractionLooks(continueButton(), *screen);
    EXPECT_EQ(continues, 0);
}

}  // namespace
}  // namespace quillbeam
