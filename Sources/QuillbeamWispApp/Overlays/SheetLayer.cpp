#include "QuillbeamWispApp/Overlays/SheetLayer.hpp"

#include "QuillbeamWispApp/Theme/ContinuousCorners.hpp"
#include "QuillbeamWispApp/Theme/Shadow.hpp"
#include "QuillbeamWispApp/Theme/Theme.hpp"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>

namespace quillbeam {
namespace {

constexpr qreal dimOpacity = 0.35;

bool isInside(const QWidget* widget, const QWidget* container) {
    return widget != nullptr && container != nullptr && (widget == container || container->isAncestorOf(widget));
}

// The controls of the sheet that take the keyboard focus, in focus-chain order.
QList<QWidget*> focusableControls(QWidget* content) {
    QList<QWidget*> controls;
    QWidget* w = content;
    do {
        if (isInside(w, content) && w->isVisibleTo(content->window()) && w->isEnabled() &&
            (w->focusPolicy() & Qt::TabFocus) != 0) {
            controls.append(w);
        }
        w = w->nextInFocusChain();
    } while (w != nullptr && w != content);
    return controls;
}

}  // namespace

SheetLayer::SheetLayer(QWidget* host) : QWidget(host) {
    setObjectName(QStringLiteral("sheetLayer"));
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_NoMousePropagation);
    host->installEventFilter(this);
    setGeometry(host->rect());
    hide();
    focusWatch_ = connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) { keepFocus(now); });
}

// Destroying the widgets below moves the focus, and QObject would only disconnect after the layer
// is no longer a SheetLayer.
SheetLayer::~SheetLayer() { disconnect(focusWatch_); }

void SheetLayer::present(QWidget* content, EscapeKey escape) {
    dismiss();
    QWidget* focused = QApplication::focusWidget();
    focusBefore_ = focused != nullptr && focused->window() == window() && !isInside(focused, this) ? focused : nullptr;
    content_ = content;
    escape_ = escape;
    content->setParent(this);
    setGeometry(parentWidget()->rect());
    placeContent();
    content->show();
    show();
    raise();
    focusFirstControl();
}

void SheetLayer::dismiss() {
    if (content_ == nullptr) {
        return;
    }
    QWidget* content = content_;
    content_ = nullptr;
    // The focus goes back where it was, rather than on to whatever control follows the sheet.
    if (QWidget* focused = QApplication::focusWidget(); isInside(focused, this)) {
        if (focusBefore_ != nullptr && focusBefore_->isVisible() && focusBefore_->isEnabled()) {
            focusBefore_->setFocus(Qt::OtherFocusReason);
        } else {
            focused->clearFocus();
        }
    }
    focusBefore_ = nullptr;
    hide();
    content->hide();
    content->deleteLater();
    emit dismissed();
}

QRect SheetLayer::sheetRect() const { return content_ != nullptr ? content_->geometry() : QRect(); }

void SheetLayer::placeContent() {
    if (content_ == nullptr) {
        return;
    }
    const QSize size = content_->minimumSize() == content_->maximumSize() ? content_->minimumSize()
                                                                           : content_->sizeHint().expandedTo(content_->minimumSize());
    const QPoint topLeft((width() - size.width()) / 2, (height() - size.height()) / 2);
    content_->setGeometry(QRect(topLeft, size));
}

void SheetLayer::focusFirstControl() {
    const QList<QWidget*> controls = focusableControls(content_);
    if (controls.isEmpty()) {
        setFocus(Qt::OtherFocusReason);
    } else {
        controls.front()->setFocus(Qt::TabFocusReason);
    }
}

void SheetLayer::keepFocus(QWidget* now) {
    if (content_ == nullptr || now == nullptr || now == this || isInside(now, content_)) {
        return;
    }
    if (now->window() == window()) {
        focusFirstControl();
    }
}

bool SheetLayer::focusNextPrevChild(bool next) {
    if (content_ == nullptr) {
        return QWidget::focusNextPrevChild(next);
    }
    const QList<QWidget*> controls = focusableControls(content_);
    if (controls.isEmpty()) {
        setFocus(Qt::TabFocusReason);
        return true;
    }
    const qsizetype at = controls.indexOf(QApplication::focusWidget());
    const qsizetype count = controls.size();
    const qsizetype target = at < 0 ? 0 : (at + (next ? 1 : count - 1)) % count;
    controls.at(target)->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

bool SheetLayer::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        setGeometry(parentWidget()->rect());
        placeContent();
    }
    return QWidget::eventFilter(watched, event);
}

void SheetLayer::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), QColor::fromRgbF(0, 0, 0, dimOpacity));
    if (content_ == nullptr) {
        return;
    }
    const QRectF sheet = QRectF(content_->geometry());
    paintShadow(painter, {continuousRoundedRect(sheet, 2), QColor::fromRgbF(0, 0, 0, 0.4), 30, QPointF(0, 10)});
    painter.setPen(QPen(Theme::stroke.on(this), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(sheet.adjusted(-0.5, -0.5, 0.5, 0.5));
}

void SheetLayer::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        if (escape_ == EscapeKey::dismisses) {
            dismiss();
        }
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void SheetLayer::mousePressEvent(QMouseEvent* event) { event->accept(); }

}  // namespace quillbeam
