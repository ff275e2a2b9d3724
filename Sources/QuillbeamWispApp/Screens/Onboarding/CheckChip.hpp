#pragma once

// A step card's numbered check chip: the step number on a quiet square, or a check mark on the brand
// gradient once the step is done, when it also swells to full size with a spring.

#include "QuillbeamWispApp/Theme/Motion.hpp"
#include "QuillbeamWispApp/Theme/Shadow.hpp"
#include "QuillbeamWispViewModels/OnboardingViewModel.hpp"

#include <QWidget>

namespace quillbeam {

class CheckChip : public QWidget {
    Q_OBJECT
public:
    static constexpr qreal side = 22;
    static constexpr qreal cornerRadius = 7;
    static constexpr qreal doneScale = 1.0;
    static constexpr qreal otherScale = 0.92;
    static constexpr int springResponseMs = 350;
    static constexpr int springDampingPercent = 60;
    static constexpr qreal springResponse = springResponseMs / 1000.0;
    static constexpr qreal springDamping = springDampingPercent / 100.0;
    static constexpr qreal glowRadius = 6;

    CheckChip(int step, QWidget* parent = nullptr);

    // A change between done and not done springs unless `reduceMotion`.
    void setState(OnboardingStepState state, bool reduceMotion);
    [[nodiscard]] OnboardingStepState state() const { return state_; }
    [[nodiscard]] qreal scale() const { return scale_.value(); }
    // "✓" when done, else the step number.
    [[nodiscard]] QString label() const;
    // The glow under the chip, in the chip's coordinates; the card paints it, as it reaches beyond
    // the chip.
    [[nodiscard]] Shadow glow() const;

    [[nodiscard]] QSize sizeHint() const override;

signals:
    // The chip's look changed beyond its own rectangle (its glow).
    void glowChanged();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    [[nodiscard]] QPainterPath scaledShape() const;

    int step_;
    OnboardingStepState state_ = OnboardingStepState::pending;
    bool stateSet_ = false;  // the first state is shown as it is, without a spring
    AnimatedValue scale_{otherScale};
};

}  // namespace quillbeam
