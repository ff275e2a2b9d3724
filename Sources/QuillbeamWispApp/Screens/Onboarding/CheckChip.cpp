#include "QuillbeamWispApp/Screens/Onboarding/CheckChip.hpp"

#include "QuillbeamWispApp/Theme/ContinuousCorners.hpp"
#include "QuillbeamWispApp/Theme/Fonts.hpp"
#include "QuillbeamWispApp/Theme/Theme.hpp"

#include <QPainter>
#include <QTransform>

namespace quillbeam {

CheckChip::CheckChip(int step, QWidget* parent) : QWidget(parent), step_(step) {
    setFixedSize(sizeHint());
    setFont(Fonts::system(11, QFont::Bold));
    setAccessibleName(label());
    connect(&scale_, &AnimatedValue::changed, this, [this] {
        update();
        emit glowChanged();
    });
}

QSize CheckChip::sizeHint() const { return {static_cast<int>(side), static_cast<int>(side)}; }

QString CheckChip::label() const {
    return state_ == OnboardingStepState::done ? QStringLiteral("\u2713") : QString::number(step_);
}

void CheckChip::setState(OnboardingStepState state, bool reduceMotion) {
    const bool wasDone = state_ == OnboardingStepState::done;
    const bool done = state == OnboardingStepState::done;
    state_ = state;
    if (!stateSet_) {
        scale_.setValue(done ? doneScale : otherScale);
        stateSet_ = true;
    } else if (done != wasDone) {
        scale_.moveTo(done ? doneScale : otherScale, springDuration(springResponse, springDamping),
                      springEasing<springResponseMs, springDampingPercent>(), reduceMotion);
    }
    setAccessibleName(label());
    update();
    emit glowChanged();
}

QPainterPath CheckChip::scaledShape() const {
    const QPointF centre(side / 2, side / 2);
    QTransform transform;
    transform.translate(centre.x(), centre.y());
    transform.scale(scale(), scale());
    transform.translate(-centre.x(), -centre.y());
    return transform.map(continuousRoundedRect(QRectF(0, 0, side, side), cornerRadius));
}

Shadow CheckChip::glow() const {
    if (state_ != OnboardingStepState::done) {
        return {};  // a clear shadow draws nothing
    }
    return Shadow{scaledShape(), withOpacity(Theme::brandHi.on(this), 0.4), glowRadius, {}};
}

void CheckChip::paintEvent(QPaintEvent* /*event*/) {
    const bool done = state_ == OnboardingStepState::done;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPainterPath shape = scaledShape();
    if (done) {
        painter.fillPath(shape, Theme::wispGradient(shape.boundingRect(), this));
    } else {
        painter.fillPath(shape, Theme::panel2.on(this));
    }
    // The number scales with its square.
    painter.translate(side / 2, side / 2);
    painter.scale(scale(), scale());
    painter.translate(-side / 2, -side / 2);
    painter.setPen(done ? QColor(Qt::white) : Theme::muted.on(this));
    Fonts::drawText(painter, QRectF(0, 0, side, side), Qt::AlignCenter, label(), font());
}

}  // namespace quillbeam
