#include "QuillbeamWispApp/Theme/Motion.hpp"

#include <QPointF>

#include <algorithm>
#include <cmath>

namespace quillbeam {
namespace {

constexpr qreal settleTolerance = 0.001;

qreal angularFrequency(qreal response) { return 2.0 * M_PI / std::max(response, 0.001); }

}  // namespace

qreal springPosition(qreal response, qreal damping, qreal seconds) {
    const qreal omega = angularFrequency(response);
    const qreal zeta = std::max(damping, 0.0);
    const qreal t = std::max(seconds, 0.0);
    if (zeta < 1.0) {
        const qreal damped = omega * std::sqrt(1.0 - zeta * zeta);
        const qreal envelope = std::exp(-zeta * omega * t);
        return 1.0 - envelope * (std::cos(damped * t) + (zeta * omega / damped) * std::sin(damped * t));
    }
    if (zeta == 1.0) {
        return 1.0 - std::exp(-omega * t) * (1.0 + omega * t);
    }
    const qreal root = omega * std::sqrt(zeta * zeta - 1.0);
    const qreal r1 = -zeta * omega + root;
    const qreal r2 = -zeta * omega - root;
    // x(0) = 0, x'(0) = 0 for the two real decay rates.
    return 1.0 - (r2 * std::exp(r1 * t) - r1 * std::exp(r2 * t)) / (r2 - r1);
}

int springDuration(qreal response, qreal damping) {
    const qreal omega = angularFrequency(response);
    const qreal zeta = std::clamp(damping, 0.05, 1.0);
    // The envelope e^(-zeta omega t) bounds the distance to rest (with a margin for the slower,
    // overdamped decay).
    qreal seconds = -std::log(settleTolerance) / (zeta * omega);
    if (damping > 1.0) {
        seconds *= damping * 2.0;
    }
    return std::max(1, static_cast<int>(std::ceil(seconds * 1000.0)));
}

AnimatedValue::AnimatedValue(qreal initial, QObject* parent)
    : QObject(parent), value_(initial), target_(initial), group_(new QSequentialAnimationGroup(this)) {}

bool AnimatedValue::isAnimating() const { return group_->state() == QAbstractAnimation::Running; }

void AnimatedValue::rebuild() {
    group_->stop();
    group_->clear();
    group_->setLoopCount(1);
}

void AnimatedValue::addTween(qreal from, qreal to, int durationMs, const QEasingCurve& easing) {
    auto* tween = new QVariantAnimation(group_);
    tween->setStartValue(from);
    tween->setEndValue(to);
    tween->setDuration(std::max(durationMs, 1));
    tween->setEasingCurve(easing);
    connect(tween, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        value_ = v.toReal();
        emit changed();
    });
    group_->addAnimation(tween);
}

void AnimatedValue::animateTo(qreal target, int durationMs, const QEasingCurve& easing, int delayMs) {
    if (isAnimating() && group_->loopCount() == 1 && qFuzzyCompare(1.0 + target, 1.0 + target_)) {
        return;
    }
    if ((durationMs <= 0 && delayMs <= 0) || (delayMs <= 0 && qFuzzyCompare(1.0 + value_, 1.0 + target))) {
        setValue(target);
        return;
    }
    rebuild();
    target_ = target;
    if (delayMs > 0) {
        // A hold rather than a QPauseAnimation: Qt times pure pauses with a real timer of its own,
        // which a test's animation clock does not drive.
        addTween(value_, value_, delayMs, QEasingCurve(QEasingCurve::Linear));
    }
    addTween(value_, target, durationMs, easing);
    group_->start();
}

void AnimatedValue::moveTo(qreal target, int durationMs, const QEasingCurve& easing, bool reduceMotion, int delayMs) {
    if (reduceMotion) {
        setValue(target);
    } else {
        animateTo(target, durationMs, easing, delayMs);
    }
}

void AnimatedValue::repeatTo(qreal to, int durationMs, const QEasingCurve& easing) {
    rebuild();
    const qreal from = value_;
    target_ = from;
    addTween(from, to, durationMs, easing);
    addTween(to, from, durationMs, easing);
    group_->setLoopCount(-1);
    group_->start();
}

void AnimatedValue::setValue(qreal value) {
    rebuild();
    target_ = value;
    if (qFuzzyCompare(1.0 + value_, 1.0 + value)) {
        value_ = value;
        return;
    }
    value_ = value;
    emit changed();
}

namespace {

QEasingCurve cubicTiming(QPointF c1, QPointF c2) {
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(c1, c2, QPointF(1.0, 1.0));
    return curve;
}

}  // namespace

QEasingCurve easeInOut() { return cubicTiming(QPointF(0.42, 0.0), QPointF(0.58, 1.0)); }
QEasingCurve easeOut() { return cubicTiming(QPointF(0.0, 0.0), QPointF(0.58, 1.0)); }

}  // namespace quillbeam
