#pragma once

// One step of the permission onboarding: its check chip, title, explanation and state badge, and
// for a permission step, while it is the active one, the button that opens its settings pane.

#include "QuillbeamPlatform/Desktop.hpp"
#include "QuillbeamWispCore/L10n.hpp"
#include "QuillbeamWispApp/Theme/Motion.hpp"
#include "QuillbeamWispViewModels/OnboardingViewModel.hpp"

#include <QWidget>

#include <optional>
#include <string>

namespace quillbeam {

class CheckChip;
class EntranceEffect;
class GradientButton;
class ThemedLabel;

// The badge's text key of a state: the badge keys follow each other in the states' order.
L10n::Key badgeKey(OnboardingStepState state);

class StepCard : public QWidget {
    Q_OBJECT
public:
    static constexpr qreal padding = 13;
    static constexpr qreal cornerRadius = 13;
    static constexpr qreal panelOpacity = 0.88;
    static constexpr qreal entranceDrop = 14;
    static constexpr int entranceMs = 500;
    static constexpr int entranceStaggerMs = 150;

    struct SettingsLink {
        L10n::Key title;
        std::string url;
    };

    // Starts in `state`, shown as it is, before its entrance.
    StepCard(int step, L10n::Key title, L10n::Key why, std::optional<SettingsLink> link, OnboardingStepState state,
             UrlOpener& urls, QWidget* parent = nullptr);

    // Chip, badge and settings button follow the state; the chip springs unless `reduceMotion`.
    void setState(OnboardingStepState state, bool reduceMotion);
    [[nodiscard]] OnboardingStepState state() const { return state_; }
    // Texts are looked up again.
    void retranslate();
    // Fades in and rises after the card's delay (its step number times the stagger), or appears at
    // once with `reduceMotion`.
    void enter(bool reduceMotion);
    // 0 while hidden before the entrance, 1 once in place.
    [[nodiscard]] qreal entranceProgress() const { return entrance_.value(); }

    [[nodiscard]] CheckChip& chip() const { return *chip_; }
    [[nodiscard]] GradientButton* settingsButton() const { return button_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int step_;
    L10n::Key titleKey_;
    L10n::Key whyKey_;
    std::optional<SettingsLink> link_;
    UrlOpener& urls_;
    OnboardingStepState state_;

    CheckChip* chip_;
    ThemedLabel* title_;
    ThemedLabel* why_;
    ThemedLabel* badge_;
    QWidget* buttonRow_ = nullptr;
    GradientButton* button_ = nullptr;
    EntranceEffect* effect_;
    AnimatedValue entrance_{0.0};
};

}  // namespace quillbeam
