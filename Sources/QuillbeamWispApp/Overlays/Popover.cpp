#include "QuillbeamWispApp/Overlays/Popover.hpp"

#include "QuillbeamWispApp/Theme/ContinuousCorners.hpp"
#include "QuillbeamWispApp/Theme/Shadow.hpp"
#include "QuillbeamWispApp/Theme/Theme.hpp"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace quillbeam {

Popover::Popover(QWidget* anchor, QWidget* content) : QWidget(anchor->window()), anchor_(anchor), content_(content) {
    setObjectName(anchor->objectName() + QStringLiteral("Popover"));
    setAttribute(Qt::WA_NoMousePropagation);
    content_->setParent(this);
    content_->move(shadowMargin, shadowMargin + arrowHeight);
    anchor->installEventFilter(this);
    anchor->window()->installEventFilter(this);
    content_->installEventFilter(this);
    hide();
}

Popover::~Popover() {
    if (open_) {
        qApp->removeEventFilter(this);
    }
}

void Popover::setOpen(bool open) {
    if (open) {
        this->open();
    } else {
        close();
    }
}

void Popover::open() {
    if (open_ || anchor_ == nullptr) {
        return;
    }
    open_ = true;
    qApp->installEventFilter(this);
    place();
    show();
    raise();
    emit opened();
}

void Popover::close() {
    if (!open_) {
        return;
    }
    open_ = false;
    qApp->removeEventFilter(this);
    const bool hadFocus = isAncestorOf(QApplication::focusWidget());
    hide();
    if (hadFocus && anchor_ != nullptr) {
        anchor_->setFocus(Qt::PopupFocusReason);
    }
    emit closed();
}

QRect Popover::panelGeometry() const {
    return QRect(geometry().topLeft() + QPoint(shadowMargin, shadowMargin + arrowHeight), content_->size());
}

void Popover::place() {
    if (anchor_ == nullptr) {
        return;
    }
    QWidget* window = parentWidget();
    content_->adjustSize();
    const QSize panel = content_->size();
    const QRect anchorRect(anchor_->mapTo(window, QPoint(0, 0)), anchor_->size());
    const int tipX = anchorRect.center().x() + (anchorRect.width() % 2 == 0 ? 1 : 0);
    int panelLeft = tipX - panel.width() / 2;
    panelLeft = std::clamp(panelLeft, windowMargin, std::max(windowMargin, window->width() - windowMargin - panel.width()));
    const int top = anchorRect.bottom() + 1 + gapBelowAnchor;
    setGeometry(panelLeft - shadowMargin, top - shadowMargin, panel.width() + 2 * shadowMargin,
                panel.height() + arrowHeight + 2 * shadowMargin);
    content_->move(shadowMargin, shadowMargin + arrowHeight);
    const int minTip = shadowMargin + static_cast<int>(cornerRadius) + arrowWidth / 2;
    arrowX_ = std::clamp(tipX - x(), minTip, std::max(minTip, width() - minTip));
    update();
}

QPainterPath Popover::outline() const {
    const QRectF panel(shadowMargin, shadowMargin + arrowHeight, content_->width(), content_->height());
    QPainterPath arrow;
    const qreal tipY = shadowMargin;
    arrow.moveTo(arrowX_ - arrowWidth / 2.0, panel.top() + 0.5);
    arrow.cubicTo(arrowX_ - arrowWidth / 4.0, panel.top() + 0.5, arrowX_ - 2.0, tipY, arrowX_, tipY);
    arrow.cubicTo(arrowX_ + 2.0, tipY, arrowX_ + arrowWidth / 4.0, panel.top() + 0.5, arrowX_ + arrowWidth / 2.0,
                  panel.top() + 0.5);
    arrow.lineTo(arrowX_ + arrowWidth / 2.0, panel.top() + 4);
    arrow.lineTo(arrowX_ - arrowWidth / 2.0, panel.top() + 4);
    arrow.closeSubpath();
    return continuousRoundedRect(panel, cornerRadius).united(arrow);
}

void Popover::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPainterPath shape = outline();
    paintShadow(painter, {shape, QColor::fromRgbF(0, 0, 0, 0.28), shadowBlur, QPointF(0, shadowOffset)});
    painter.fillPath(shape, Theme::panel.on(this));
    painter.strokePath(shape, QPen(Theme::stroke.on(this), 1));
}

bool Popover::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (watched == content_ && type == QEvent::LayoutRequest && open_) {
        place();
        return false;
    }
    if ((watched == anchor_ || watched == parentWidget()) &&
        (type == QEvent::Move || type == QEvent::Resize) && open_) {
        place();
        return false;
    }
    if (watched == anchor_ && type == QEvent::Hide) {
        close();
        return false;
    }
    if (!open_) {
        return false;
    }
    if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick) {
        auto* target = qobject_cast<QWidget*>(watched);
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (target == nullptr || target->window() != window()) {
            return false;
        }
        const QPoint inWindow = window()->mapFromGlobal(mouse->globalPosition().toPoint());
        if (panelGeometry().contains(inWindow) || (isAncestorOf(target) && target != this)) {
            return false;
        }
        const bool onAnchor = anchor_ != nullptr && QRect(anchor_->mapTo(window(), QPoint(0, 0)), anchor_->size()).contains(inWindow);
        close();
        return onAnchor;  // the button's own press would open it again
    }
    if (type == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        auto* target = qobject_cast<QWidget*>(watched);
        if (target != nullptr && target->window() == window()) {
            close();
            return true;
        }
    }
    return false;
}

}  // namespace quillbeam
