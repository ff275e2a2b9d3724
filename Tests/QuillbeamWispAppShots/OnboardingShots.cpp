// The permission onboarding: each permission state once the screen has settled, and a frame of the
// cards' entrance.

#include "Shots.hpp"

#include "QuillbeamPlatform/Desktop.hpp"
#include "QuillbeamPlatform/Sim/SimWorld.hpp"
#include "QuillbeamWispApp/Screens/Onboarding/OnboardingScreen.hpp"
#include "QuillbeamWispApp/Theme/Theme.hpp"
#include "QuillbeamWispEngine/SenderResolver.hpp"
#include "QuillbeamWispEngine/TapEngine.hpp"
#include "QuillbeamWispViewModels/OnboardingViewModel.hpp"

#include <QPainter>
#include <QTest>
#include <QVariantAnimation>
#include <QVBoxLayout>

#include <memory>

namespace quillbeam::shots {
namespace {

const QSize windowSize(1000, 680);

// The window as the composition root shows it: the screen on `ink`, its view model fed by the
// engine's status on a simulated desktop with the given permissions.
class OnboardingWindow : public QWidget {
public:
    OnboardingWindow(ManualEventLoop& loop, bool accessibility, bool inputMonitoring) : world_(loop) {
        world_.setAccessibilityGranted(accessibility);
        world_.setInputMonitoringGranted(inputMonitoring);
        vm_.update(engine_->status("Tryad"));
        screen_ = new OnboardingScreen(vm_, [] {}, OnboardingScreen::Services{loop, world_, urls_, reduceMotion_}, this);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(screen_);
    }

    [[nodiscard]] OnboardingScreen& screen() const { return *screen_; }

protected:
    void paintEvent(QPaintEvent* /*event*/) override { QPainter(this).fillRect(rect(), Theme::ink.on(this)); }

private:
    SimWorld world_;
    std::shared_ptr<TapEngine> engine_ =
        TapEngine::create(world_.platform(), std::make_shared<IOKitSenderResolver>(world_.platform()));
    OnboardingViewModel vm_;
    RecordingUrlOpener urls_;
    FixedReduceMotion reduceMotion_{false};
    OnboardingScreen* screen_;
};

void presentState(ShotEnv& env, bool accessibility, bool inputMonitoring) {
    env.present(std::make_unique<OnboardingWindow>(env.loop, accessibility, inputMonitoring), windowSize);
}

}  // namespace

QUILLBEAM_SHOT("onboarding", "nothingGranted") { presentState(env, false, false); }
QUILLBEAM_SHOT("onboarding", "accessibilityOnly") { presentState(env, true, false); }
QUILLBEAM_SHOT("onboarding", "inputMonitoringFirst") { presentState(env, false, true); }
QUILLBEAM_SHOT("onboarding", "bothGranted") { presentState(env, true, true); }

// The settings button held down, and Continue reached by Tab with its focus ring.
QUILLBEAM_SHOT("onboarding", "settingsPressed") {
    presentState(env, false, false);
    QWidget& button = testing::find(*env.presented(), QStringLiteral("settingsButton1"));
    QTest::mousePress(&button, Qt::LeftButton, Qt::NoModifier, button.rect().center());
}

QUILLBEAM_SHOT("onboarding", "continueFocused") {
    presentState(env, true, true);
    env.presented()->activateWindow();
    testing::processPending();
    testing::find(*env.presented(), QStringLiteral("continueButton")).setFocus(Qt::TabFocusReason);
}

// Half a second into the entrance: card 1 nearly in, card 2 on its way, card 3 just starting. The
// runner settles every shot for three seconds before rendering, so the screen appears on that
// same animation clock 2.5 s in.
QUILLBEAM_SHOT("onboarding", "midEntrance") {
    auto window = std::make_unique<OnboardingWindow>(env.loop, true, false);
    OnboardingScreen& screen = window->screen();
    screen.hide();
    // A tween rather than a pause: Qt waits out a lone pause on a real timer, not on the shots' clock.
    auto* wait = new QVariantAnimation(window.get());
    wait->setStartValue(0.0);
    wait->setEndValue(1.0);
    wait->setDuration(2500);
    QObject::connect(wait, &QAbstractAnimation::finished, &screen, [&screen] { screen.show(); });
    env.present(std::move(window), windowSize);
    wait->start();
}

}  // namespace quillbeam::shots
