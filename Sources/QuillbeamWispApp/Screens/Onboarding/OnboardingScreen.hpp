#pragma once

// The permission onboarding that fills the window until Accessibility and Input Monitoring are both
// granted: the brand hero with the pad drawing on the left, the three step cards and Continue on the
// right, over a dot grid with two slowly pulsing glows. It draws what the onboarding view model says;
// the composition root's poll feeds that model and moves on by itself once both are granted.

#include "QuillbeamPlatform/Desktop.hpp"
#include "QuillbeamPlatform/EventLoop.hpp"
#include "QuillbeamPlatform/Permissions.hpp"
#include "QuillbeamWispApp/Platform/ObservableBridge.hpp"
#include "QuillbeamWispApp/Theme/Motion.hpp"
#include "QuillbeamWispViewModels/OnboardingViewModel.hpp"

#include <QWidget>

#include <array>
#include <functional>
#include <memory>

namespace quillbeam {

class AmbientBackground;
class ContinueButton;
class DeviceBodyView;
class StepCard;
class ThemedLabel;

class OnboardingScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* accessibilitySettingsUrl =
        "x-apple.systempreferences:com.apple.preference.security?Privacy_Accessibility";
    static constexpr const char* inputMonitoringSettingsUrl =
        "x-apple.systempreferences:com.apple.preference.security?Privacy_ListenEvent";
    // One swell or one fade of the glow; a full pulse takes twice as long.
    static constexpr int glowSwellMs = 2500;

    // What the screen asks of the platform. Each outlives the screen.
    struct Services {
        EventLoop& loop;                          // the pad drawing's sweep
        Permissions& permissions;                 // the Accessibility prompt
        UrlOpener& urls;                          // System Settings panes
        ReduceMotionSource& reduceMotion;         // read whenever a motion starts
    };

    OnboardingScreen(OnboardingViewModel& vm, std::function<void()> onContinue, Services services,
                     QWidget* parent = nullptr);
    ~OnboardingScreen() override;

    // The look switched on by the first appearance: the glow is up (or moving), the cards are in (or
    // entering). Nothing switches either off again.
    [[nodiscard]] bool glowUp() const { return glowUp_; }
    [[nodiscard]] bool stepsShown() const { return stepsShown_; }

    // Looks every text up again and shows the model's steps. Runs on every change of the model and
    // on a language change (QEvent::LanguageChange).
    void refresh();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void buildHero(QWidget& column);
    void buildSteps(QWidget& column);
    void appear();
    void resumePulse();
    void showGlow();
    [[nodiscard]] bool reduceMotion() const;

    OnboardingViewModel& vm_;
    std::function<void()> onContinue_;
    Services services_;
    bool glowUp_ = false;
    bool stepsShown_ = false;

    AmbientBackground* background_;
    DeviceBodyView* deviceBody_ = nullptr;
    Subscription reduceMotionChanged_;
    ThemedLabel* caption_ = nullptr;
    ThemedLabel* setupLabel_ = nullptr;
    ThemedLabel* title_ = nullptr;
    ThemedLabel* subtitle_ = nullptr;
    std::array<StepCard*, 3> cards_{};
    ContinueButton* continue_ = nullptr;
    AnimatedValue glow_{0.0};
    bool glowPulsing_ = false;
    ObservableBridge bridge_;
};

}  // namespace quillbeam
