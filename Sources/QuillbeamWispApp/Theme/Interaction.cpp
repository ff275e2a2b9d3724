#include "QuillbeamWispApp/Theme/Interaction.hpp"

#include "QuillbeamWispApp/Theme/Shadow.hpp"
#include "QuillbeamWispApp/Theme/Theme.hpp"

#include <QEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>

#include <cmath>
#include <vector>

namespace quillbeam {
namespace {

constexpr qreal kPaletteHover = 0.06;
constexpr qreal kPalettePress = 0.13;
constexpr qreal kDarkHover = 0.14;
constexpr qreal kDarkPress = 0.22;
// How far the ring reaches past a control's own rectangle, antialiasing included.
const int kRingReach =
    static_cast<int>(std::ceil(InteractiveButton::focusGap + InteractiveButton::focusRingWidth)) + 1;

// The ring of the control that holds the focus. It lives in the nearest ancestor of that control
// with room for it on every side, above the control's siblings, and follows the control while it
// or an ancestor up to there moves.
class FocusRing final : public QWidget {
public:
    explicit FocusRing(QWidget* host) : QWidget(host) {
        setObjectName(QStringLiteral("focusRing"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
    }

    void follow(InteractiveButton* target) {
        unwatch();
        target_ = target;
        if (target == nullptr) {
            hide();
            return;
        }
        QWidget* host = hostFor(*target);
        if (parentWidget() != host) setParent(host);
        for (QWidget* w = target; w != nullptr && w != host; w = w->parentWidget()) {
            w->installEventFilter(this);
            watched_.emplace_back(w);
        }
        place();
    }

    [[nodiscard]] InteractiveButton* target() const { return target_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
            case QEvent::Move:
            case QEvent::Resize:
            case QEvent::Show:
            case QEvent::Hide:
            case QEvent::ZOrderChange: place(); break;
            default: break;
        }
        return QWidget::eventFilter(watched, event);
    }

    void paintEvent(QPaintEvent*) override {
        if (target_ == nullptr) return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QPointF origin = QPointF(target_->mapTo(parentWidget(), QPoint(0, 0)) - pos());
        const QPainterPath ring = target_->focusOutline(InteractiveButton::focusGap + InteractiveButton::focusRingWidth / 2)
                                      .translated(origin);
        painter.strokePath(ring, QPen(Theme::brandHi.on(target_), InteractiveButton::focusRingWidth));
    }

private:
    static QWidget* hostFor(const QWidget& target) {
        QWidget* host = target.parentWidget();
        while (host != nullptr && !host->isWindow()) {
            const QRect grown = QRect(target.mapTo(host, QPoint(0, 0)), target.size())
                                    .adjusted(-kRingReach, -kRingReach, kRingReach, kRingReach);
            if (host->rect().contains(grown)) return host;
            host = host->parentWidget();
        }
        return host != nullptr ? host : target.window();
    }

    void place() {
        if (target_ == nullptr || parentWidget() == nullptr) return;
        const QRect area(target_->mapTo(parentWidget(), QPoint(0, 0)), target_->size());
        setGeometry(area.adjusted(-kRingReach, -kRingReach, kRingReach, kRingReach));
        setVisible(target_->isVisible());
        raise();
        update();
    }

    void unwatch() {
        for (const QPointer<QWidget>& w : watched_) {
            if (w != nullptr) w->removeEventFilter(this);
        }
        watched_.clear();
    }

    QPointer<InteractiveButton> target_;
    std::vector<QPointer<QWidget>> watched_;
};

QPointer<FocusRing>& theRing() {
    static QPointer<FocusRing> ring;
    return ring;
}

// Whether the keyboard has been moving the focus: set by Tab and shortcuts, cleared by the mouse.
bool& keyboardFocusing() {
    static bool focusing = false;
    return focusing;
}

}  // namespace

InteractiveButton::InteractiveButton(QWidget* parent) : QAbstractButton(parent) { setFocusPolicy(Qt::TabFocus); }

void InteractiveButton::focusInEvent(QFocusEvent* event) {
    QAbstractButton::focusInEvent(event);
    switch (event->reason()) {
        case Qt::TabFocusReason:
        case Qt::BacktabFocusReason:
        case Qt::ShortcutFocusReason: keyboardFocusing() = true; break;
        case Qt::MouseFocusReason: keyboardFocusing() = false; break;
        default: break;
    }
    if (!keyboardFocusing()) return;
    QPointer<FocusRing>& ring = theRing();
    if (ring == nullptr) ring = new FocusRing(window());
    ring->follow(this);
}

void InteractiveButton::mousePressEvent(QMouseEvent* event) {
    // The pointer is in use again: focus handed over from now on shows no ring until the next Tab.
    keyboardFocusing() = false;
    QAbstractButton::mousePressEvent(event);
}

void InteractiveButton::focusOutEvent(QFocusEvent* event) {
    QAbstractButton::focusOutEvent(event);
    if (FocusRing* ring = theRing(); ring != nullptr && ring->target() == this) ring->follow(nullptr);
}

QPainterPath InteractiveButton::focusOutline(qreal outset) const {
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()).adjusted(-outset, -outset, outset, outset), 4 + outset, 4 + outset);
    return path;
}

void InteractiveButton::paintInteraction(QPainter& painter, const QPainterPath& shape, Surface surface) const {
    if (!isEnabled()) return;
    const bool pressed = isDown();
    if (!pressed && !hovered()) return;
    QColor tint;
    if (surface == Surface::dark) {
        tint = pressed ? withOpacity(Qt::black, kDarkPress) : withOpacity(Qt::white, kDarkHover);
    } else {
        tint = withOpacity(Theme::txt.on(this), pressed ? kPalettePress : kPaletteHover);
    }
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(shape, tint);
    painter.restore();
}

void InteractiveButton::enterEvent(QEnterEvent* event) {
    hovered_ = true;
    update();
    QAbstractButton::enterEvent(event);
}

void InteractiveButton::leaveEvent(QEvent* event) {
    hovered_ = false;
    update();
    QAbstractButton::leaveEvent(event);
}

bool isPlainReturn(const QKeyEvent& event) {
    const bool returnKey = event.key() == Qt::Key_Return || event.key() == Qt::Key_Enter;
    return returnKey && (event.modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

}  // namespace quillbeam
