#include "QuillbeamWispApp/Screens/Onboarding/ContinueButton.hpp"

#include "QuillbeamWispApp/Theme/Shadow.hpp"
#include "QuillbeamWispApp/Theme/Theme.hpp"

namespace quillbeam {
namespace {

// Far enough for the blur of the glow: three standard deviations (half the radius each), and a point.
constexpr qreal glowReach = shadowReach(ContinueButton::glowRadiusOn);

}  // namespace

ContinueButton::ContinueButton(QWidget* parent)
    : GradientButton({.fontSize = 13, .padding = QMarginsF(26, 10, 26, 10), .cornerRadius = std::nullopt}, parent),
      effect_(new ShadowEffect(this, glowReach, [this]() -> std::vector<Shadow> {
          // The glow is the shadow of the button as drawn, so a faded button casts a fainter one.
          const QColor colour = withOpacity(Theme::brandHi.on(this), glowOpacity_ * contentOpacity());
          return {Shadow{shape(), colour, glowRadius_, {}}};
      })) {
    setObjectName(QStringLiteral("continueButton"));
    setLook(false, 0.0, false);
}

qreal ContinueButton::contentOpacity() const { return effect_->contentOpacity(); }

void ContinueButton::setLook(bool canContinue, qreal glowLevel, bool reduceMotion) {
    setEnabled(canContinue);
    effect_->setContentOpacity(canContinue ? enabledOpacity : disabledOpacity);
    const qreal radius = canContinue ? glowRadiusOn : 0.0;
    const qreal opacity = canContinue && !reduceMotion
                              ? glowOpacityRest + (glowOpacityUp - glowOpacityRest) * glowLevel
                              : glowOpacityRest;
    // The screen's pulse calls in every frame; the glow is redrawn only when its colour changes.
    const bool changed = radius != glowRadius_ || opacitySteps(opacity * contentOpacity()) !=
                                                      opacitySteps(glowOpacity_ * contentOpacity());
    glowRadius_ = radius;
    glowOpacity_ = opacity;
    if (changed) {
        update();
    }
}

}  // namespace quillbeam
