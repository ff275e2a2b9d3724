#include "QuillbeamWispApp/Screens/Onboarding/AmbientBackground.hpp"
#include "QuillbeamWispApp/Screens/Onboarding/CheckChip.hpp"
#include "QuillbeamWispApp/Screens/Onboarding/ContinueButton.hpp"
#include "QuillbeamWispApp/Screens/Onboarding/DotGrid.hpp"
#include "QuillbeamWispApp/Screens/Onboarding/OnboardingScreen.hpp"
#include "QuillbeamWispApp/Screens/Onboarding/StepCard.hpp"

#include "QuillbeamPlatform/Desktop.hpp"
#include "QuillbeamPlatform/ManualEventLoop.hpp"
#include "QuillbeamPlatform/Sim/SimWorld.hpp"
#include "QuillbeamWispApp/Theme/Theme.hpp"
#include "QuillbeamWispAppSupport/WidgetTesting.hpp"
#include "QuillbeamWispCore/L10n.hpp"
#include "QuillbeamWispEngine/SenderResolver.hpp"
#include "QuillbeamWispEngine/TapEngine.hpp"
#include "QuillbeamWispViewModels/OnboardingViewModel.hpp"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace quillbeam {
namespace {

using testing::find;
using enum OnboardingStepState;

const QSize windowSize(1000, 680);

QString labelText(QWidget& root, const QString& name) { return find<QLabel>(root, name).text(); }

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
    }

    OnboardingScreen& show() {
        screen = std::make_unique<OnboardingScreen>(
            vm, [this] { ++continues; },
            OnboardingScreen::Services{loop, world, urls, reduceMotion});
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

}  // namespace
}  // namespace quillbeam
