#include "QuillbeamWispApp/Screens/Editing/KeyringLoop.hpp"

#include "QuillbeamWispApp/Theme/Shadow.hpp"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPathStroker>

namespace quillbeam {
namespace {

constexpr qreal kShadowOpacity = 0.18;
constexpr qreal kShadowRadius = 3;
const QPointF kShadowOffset(-1, 2);

QPen loopPen(const QBrush& brush) { return {brush, KeyringLoop::lineWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin}; }

}  // namespace

QPainterPath keyringArc(const QRectF& rect) {
    QPainterPath path(rect.topRight());
    path.quadTo(rect.topLeft(), QPointF(rect.left(), rect.center().y()));
    path.quadTo(rect.bottomLeft(), rect.bottomRight());
    return path;
}

KeyringLoop::KeyringLoop(bool mirrored, QWidget* parent) : QWidget(parent), mirrored_(mirrored) {
    setObjectName(QStringLiteral("editing.stage.keyring"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedSize(sizeHint());
}

QSize KeyringLoop::sizeHint() const {
    return {static_cast<int>(frameWidth) + 2 * margin, static_cast<int>(frameHeight) + 2 * margin};
}

QTransform KeyringLoop::mirror() const {
    if (!mirrored_) return {};
    const qreal centre = frameRect().center().x();
    return QTransform::fromTranslate(centre, 0).scale(-1, 1).translate(-centre, 0);
}

QPainterPath KeyringLoop::strokeShape() const {
    QPainterPathStroker stroker(loopPen(Qt::black));
    return mirror().map(stroker.createStroke(keyringArc(frameRect())));
}

void KeyringLoop::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The mirror flips the loop and its shadow alike, as one drawing.
    painter.setTransform(mirror(), true);
    const QRectF frame = frameRect();
    QPainterPathStroker stroker(loopPen(Qt::black));
    paintShadow(painter, {stroker.createStroke(keyringArc(frame)), QColor::fromRgbF(0, 0, 0, kShadowOpacity),
                          kShadowRadius, kShadowOffset});
    QLinearGradient metal(frame.topLeft(), frame.bottomLeft());
    metal.setColorAt(0, Qt::white);
    metal.setColorAt(1, QColor::fromRgbF(0.93F, 0.94F, 0.96F));
    painter.strokePath(keyringArc(frame), loopPen(metal));
}

}  // namespace quillbeam
