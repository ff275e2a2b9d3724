#include "QuillbeamWispApp/Components/DeviceBodyView.hpp"

#include "QuillbeamWispApp/Theme/ContinuousCorners.hpp"
#include "QuillbeamWispApp/Theme/Shadow.hpp"
#include "QuillbeamWispApp/Theme/Theme.hpp"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPathStroker>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace quillbeam {
namespace {

constexpr qreal bodyRadius = 16;
constexpr qreal keyRadius = 9;
constexpr qreal bodyGlowRadius = 34;
constexpr qreal bodyGlowOpacity = 0.25;
constexpr qreal keyGlowRadius = 9;
constexpr qreal keyGlowOpacity = 0.55;
constexpr qreal litBorder = 1.8;

// The body's face and the keys' fill: fixed dark colours in both appearances.
QColor bodyTop() { return QColor::fromRgbF(0.176F, 0.18F, 0.196F); }
QColor bodyBottom() { return QColor::fromRgbF(0.11F, 0.114F, 0.129F); }
QColor keyFill() { return QColor::fromRgbF(0.137F, 0.141F, 0.157F); }

// A pen whose dashes are given in points (Qt counts them in line widths).
QPen dashedPen(const QColor& color, qreal width, qreal on, qreal off) {
    QPen pen(color, width, Qt::CustomDashLine, Qt::FlatCap, Qt::MiterJoin);
    pen.setDashPattern({on / width, off / width});
    return pen;
}

}  // namespace

DeviceBodyView::DeviceBodyView(EventLoop& loop, int keyCount, QSizeF keySize, bool animated, bool dashed,
                               bool reduceMotion, QWidget* parent)
    : QWidget(parent),
      loop_(loop),
      keyCount_(std::max(keyCount, 0)),
      keySize_(keySize),
      animated_(animated),
      dashed_(dashed),
      reduceMotion_(reduceMotion) {
    setObjectName(QStringLiteral("deviceBody"));
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(sizeHint());
    for (int i = 0; i < keyCount_; ++i) {
        auto value = std::make_unique<AnimatedValue>(0.0);
        // A key's light changes only the key and its glow.
        connect(value.get(), &AnimatedValue::changed, this, [this, i] { update(keyArea(i)); });
        lit_.push_back(std::move(value));
    }
    if (!dashed_) {
        // The body's glow reaches past the view; its outline lies on the body's edge.
        glow_ = new ShadowEffect(this, bodyGlowRadius * 1.6, [this] {
            return std::vector<Shadow>{{continuousRoundedRect(QRectF(rect()), bodyRadius),
                                        withOpacity(Theme::brandHi.on(this), bodyGlowOpacity), bodyGlowRadius, QPointF()}};
        });
        glow_->setPartReach(0);
        glow_->setOverlay([this](QPainter& painter) {
            painter.setRenderHint(QPainter::Antialiasing);
            painter.strokePath(continuousRoundedRect(QRectF(rect()), bodyRadius), QPen(Theme::stroke.on(this), 1));
        });
    }
}

DeviceBodyView::~DeviceBodyView() { nextStep_.cancel(); }

QSizeF DeviceBodyView::bodySize(int keyCount, QSizeF keySize) {
    const int n = std::max(keyCount, 0);
    return {keySize.width() * n + gap * std::max(n - 1, 0) + 2 * pad, keySize.height() + 2 * pad};
}

QSize DeviceBodyView::sizeHint() const {
    const QSizeF size = bodySize(keyCount_, keySize_);
    return {static_cast<int>(std::ceil(size.width())), static_cast<int>(std::ceil(size.height()))};
}

QRectF DeviceBodyView::keyRect(int index) const {
    const QSizeF body = bodySize(keyCount_, keySize_);
    const qreal row = keySize_.width() * keyCount_ + gap * std::max(keyCount_ - 1, 0);
    const qreal left = (body.width() - row) / 2;
    return {QPointF(left + index * (keySize_.width() + gap), (body.height() - keySize_.height()) / 2), keySize_};
}

QRect DeviceBodyView::keyArea(int index) const {
    // The key's border at its widest and its glow's blur.
    const qreal reach = std::max<qreal>(litBorder, shadowReach(keyGlowRadius)) + 1.0;
    return keyRect(index).adjusted(-reach, -reach, reach, reach).toAlignedRect();
}

void DeviceBodyView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    startSweep();
}

void DeviceBodyView::hideEvent(QHideEvent* event) {
    stopSweep();
    QWidget::hideEvent(event);
}

void DeviceBodyView::startSweep() {
    if (sweeping_ || !animated_ || reduceMotion_) {
        return;
    }
    sweeping_ = true;
    step(0);
}

void DeviceBodyView::stopSweep() {
    if (!sweeping_) {
        return;
    }
    sweeping_ = false;
    nextStep_.cancel();
    // The pass in progress ends at once, with no key lit.
    setLitKey(-1, false);
}

void DeviceBodyView::step(int index) {
    using std::chrono::milliseconds;
    if (index < keyCount_) {
        setLitKey(index, true);
        nextStep_ = loop_.postAfter(milliseconds(litDurationMs), [this, index] { step(index + 1); });
    } else {
        setLitKey(-1, true);
        nextStep_ = loop_.postAfter(milliseconds(darkDurationMs), [this] { step(0); });
    }
}

void DeviceBodyView::setLitKey(int index, bool animate) {
    litKey_ = index;
    for (int i = 0; i < keyCount_; ++i) {
        AnimatedValue& value = *lit_.at(static_cast<std::size_t>(i));
        const qreal target = i == index ? 1.0 : 0.0;
        if (animate) {
            value.animateTo(target, fadeDurationMs, easeInOut());
        } else {
            value.setValue(target);
        }
    }
}

void DeviceBodyView::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF body(rect());
    const QColor stroke = Theme::stroke.on(this);
    const QColor brandHi = Theme::brandHi.on(this);

    if (dashed_) {
        painter.strokePath(continuousBorderPath(body, bodyRadius, 1.5), dashedPen(stroke, 1.5, 7, 6));
    } else {
        QLinearGradient face(body.topLeft(), body.bottomLeft());
        face.setColorAt(0, bodyTop());
        face.setColorAt(1, bodyBottom());
        painter.fillPath(continuousRoundedRect(body, bodyRadius), face);
    }

    for (int i = 0; i < keyCount_; ++i) {
        const qreal lit = std::clamp(lit_.at(static_cast<std::size_t>(i))->value(), 0.0, 1.0);
        const QRectF key = keyRect(i);
        const QPainterPath shape = continuousRoundedRect(key, keyRadius);
        const qreal width = 1.0 + (litBorder - 1.0) * lit;
        const QColor color = blend(stroke, brandHi, lit);
        const QPainterPath border = continuousBorderPath(key, keyRadius, width);
        const QPen pen = dashed_ ? dashedPen(color, width, 5, 5) : QPen(color, width);
        if (lit > 0) {
            // The glow is cast by what the key shows: its face, or on a dashed body only its dashes.
            QPainterPathStroker dashes(pen);
            const QPainterPath caster = dashed_ ? dashes.createStroke(border) : shape;
            paintShadow(painter, {caster, withOpacity(brandHi, keyGlowOpacity * lit), keyGlowRadius, QPointF()});
        }
        if (!dashed_) {
            painter.fillPath(shape, keyFill());
        }
        painter.strokePath(border, pen);
    }
}

}  // namespace quillbeam
