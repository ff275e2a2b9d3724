#include "QuillbeamWispApp/Screens/Onboarding/EntranceEffect.hpp"

#include <QPainter>
#include <QWidget>

#include <algorithm>

namespace quillbeam {

EntranceEffect::EntranceEffect(QWidget* target, qreal drop) : QGraphicsEffect(target), drop_(drop) {
    target->setGraphicsEffect(this);
}

void EntranceEffect::setProgress(qreal progress) {
    progress = std::clamp(progress, 0.0, 1.0);
    if (qFuzzyCompare(1.0 + progress, 1.0 + progress_)) {
        return;
    }
    progress_ = progress;
    // In place, the widget is drawn as if it had no effect: cheaper on every repaint, and exact at
    // any pixel density.
    setEnabled(progress_ < 1.0);
    updateBoundingRect();
    update();
}

QRectF EntranceEffect::boundingRectFor(const QRectF& rect) const { return rect.adjusted(0, 0, 0, drop_); }

void EntranceEffect::draw(QPainter* painter) {
    if (progress_ <= 0.0) {
        return;
    }
    // Drawn as an image at the device's pixel density, so the moving, fading copy stays sharp.
    QPoint origin;
    const QPixmap pixmap = sourcePixmap(Qt::DeviceCoordinates, &origin, QGraphicsEffect::NoPad);
    if (pixmap.isNull()) {
        return;
    }
    painter->save();
    painter->setWorldTransform(QTransform());
    painter->setOpacity(painter->opacity() * opacity());
    painter->drawPixmap(QPointF(origin) + QPointF(0, offset()), pixmap);
    painter->restore();
}

}  // namespace quillbeam
