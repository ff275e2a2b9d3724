#pragma once

// The onboarding's Continue button: a gradient capsule, faded and without a glow until both
// permissions are granted, then at full strength with a brand glow that swells with the screen's.

#include "QuillbeamWispApp/Screens/Onboarding/GradientButton.hpp"

namespace quillbeam {

class ShadowEffect;

class ContinueButton : public GradientButton {
    Q_OBJECT
public:
    static constexpr qreal enabledOpacity = 1.0;
    static constexpr qreal glowRadiusOn = 14;
    static constexpr qreal glowOpacityRest = 0.2;
    static constexpr qreal glowOpacityUp = 0.55;

    explicit ContinueButton(QWidget* parent = nullptr);

    // `glowLevel` is the screen's glow (0 down, 1 up); with `reduceMotion` the glow stays at rest.
    void setLook(bool canContinue, qreal glowLevel, bool reduceMotion);

    [[nodiscard]] qreal contentOpacity() const;
    [[nodiscard]] qreal glowRadius() const { return glowRadius_; }
    [[nodiscard]] qreal glowOpacity() const { return glowOpacity_; }

private:
    ShadowEffect* effect_;
    qreal glowRadius_ = 0;
    qreal glowOpacity_ = glowOpacityRest;
};

}  // namespace quillbeam
