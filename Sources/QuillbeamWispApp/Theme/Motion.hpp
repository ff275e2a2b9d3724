#pragma once

// Animation helpers over Qt's animation framework. Every animated look of a screen is an
// AnimatedValue: the widget paints from value() and animates it toward a target with a duration and
// an easing, or sets it at once when Reduce Motion (or its Part) says the change does not move.

#include <QEasingCurve>
#include <QObject>
#include <QSequentialAnimationGroup>
#include <QVariantAnimation>

namespace quillbeam {

// A spring of response r seconds (the period of the undamped oscillation) and damping fraction d
// (1 is critically damped), released from 0 toward 1 at rest.
// The spring's position at `seconds` after release (0 at release, 1 at rest).
qreal springPosition(qreal response, qreal damping, qreal seconds);
// How long the spring takes until it stays within a thousandth of its target, in milliseconds.
int springDuration(qreal response, qreal damping);

// The spring as an easing curve over springDuration(r, d): springEasing<350, 60>() is the spring of
// response 0.35 s and damping fraction 0.6. Qt's custom curves are plain functions, so the two
// parameters are template arguments (response in ms, damping in hundredths).
template <int responseMs, int dampingPercent>
qreal springCurve(qreal progress) {
    constexpr qreal response = responseMs / 1000.0;
    constexpr qreal damping = dampingPercent / 100.0;
    if (progress >= 1.0) {
        return 1.0;
    }
    return springPosition(response, damping, progress * springDuration(response, damping) / 1000.0);
}

template <int responseMs, int dampingPercent>
QEasingCurve springEasing() {
    QEasingCurve curve;
    curve.setCustomType(&springCurve<responseMs, dampingPercent>);
    return curve;
}

// One animated number of a widget's look (a glow's opacity, a chip's scale, a key's lit amount).
class AnimatedValue : public QObject {
    Q_OBJECT
public:
    explicit AnimatedValue(qreal initial = 0.0, QObject* parent = nullptr);

    [[nodiscard]] qreal value() const { return value_; }
    // Where the value goes (its value once any running animation ends).
    [[nodiscard]] qreal target() const { return target_; }
    [[nodiscard]] bool isAnimating() const;

    // Animates from the current value after `delayMs`; a target equal to the running one changes
    // nothing.
    void animateTo(qreal target, int durationMs, const QEasingCurve& easing, int delayMs = 0);
    // Animates unless `reduceMotion`, in which case the value jumps.
    void moveTo(qreal target, int durationMs, const QEasingCurve& easing, bool reduceMotion, int delayMs = 0);
    // Swings from the current value to `to` and back, each way over `durationMs`, until stopped by
    // another call.
    void repeatTo(qreal to, int durationMs, const QEasingCurve& easing);
    // Jumps to the value, stopping any animation.
    void setValue(qreal value);

signals:
    void changed();

private:
    void rebuild();
    void addTween(qreal from, qreal to, int durationMs, const QEasingCurve& easing);

    qreal value_;
    qreal target_;
    QSequentialAnimationGroup* group_;
};

// The standard curves of the screens (the usual cubic timing curves).
QEasingCurve easeInOut();
QEasingCurve easeOut();

}  // namespace quillbeam
