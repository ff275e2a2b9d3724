#include "QuillbeamWispApp/Screens/Onboarding/GradientButton.hpp"

#include "QuillbeamWispApp/Theme/ContinuousCorners.hpp"
#include "QuillbeamWispApp/Theme/Fonts.hpp"
#include "QuillbeamWispApp/Theme/Theme.hpp"

#include <QPainter>

#include <cmath>

namespace quillbeam {

GradientButton::GradientButton(Style style, QWidget* parent) : InteractiveButton(parent), style_(style) {
    setFont(Fonts::system(style.fontSize, QFont::Bold));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize GradientButton::sizeHint() const {
    const Fonts::Metrics metrics(font());
    const qreal width = metrics.horizontalAdvance(text()) + style_.padding.left() + style_.padding.right();
    const qreal height = metrics.height() + style_.padding.top() + style_.padding.bottom();
    return {static_cast<int>(std::ceil(width)), static_cast<int>(std::ceil(height))};
}

QPainterPath GradientButton::shape() const { return focusOutline(0); }

QPainterPath GradientButton::focusOutline(qreal outset) const {
    const QRectF bounds = QRectF(rect()).adjusted(-outset, -outset, outset, outset);
    return style_.cornerRadius ? continuousRoundedRect(bounds, *style_.cornerRadius + outset) : capsule(bounds);
}

bool GradientButton::hitButton(const QPoint& pos) const { return shape().contains(QPointF(pos) + QPointF(0.5, 0.5)); }

void GradientButton::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(shape(), Theme::wispGradient(QRectF(rect()), this));
    paintInteraction(painter, shape(), Surface::dark);
    painter.setPen(Qt::white);
    const QRectF label = QRectF(rect()).marginsRemoved(style_.padding);
    Fonts::drawText(painter, label, Qt::AlignCenter | Qt::TextSingleLine, text(), font());
}

}  // namespace quillbeam
