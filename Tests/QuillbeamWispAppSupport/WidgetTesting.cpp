#include "QuillbeamWispAppSupport/WidgetTesting.hpp"

#include <QApplication>
#include <QLayout>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace quillbeam::testing {

void processPending() {
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
}

void showSettled(QWidget& widget, QSize size) {
    if (size.isValid()) {
        widget.resize(size);
    } else if (widget.layout() != nullptr) {
        widget.adjustSize();
    }
    widget.show();
    processPending();
    if (widget.layout() != nullptr) {
        widget.layout()->activate();
    }
    processPending();
}

QImage render(QWidget& widget, qreal devicePixelRatio) {
    const QSize pixels(static_cast<int>(std::ceil(widget.width() * devicePixelRatio)),
                       static_cast<int>(std::ceil(widget.height() * devicePixelRatio)));
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(devicePixelRatio);
    image.fill(Qt::transparent);
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
    return image;
}

QColor pixelAt(const QImage& image, QPointF logical) {
    const qreal dpr = image.devicePixelRatio();
    const int x = std::clamp(static_cast<int>(std::floor(logical.x() * dpr)), 0, image.width() - 1);
    const int y = std::clamp(static_cast<int>(std::floor(logical.y() * dpr)), 0, image.height() - 1);
    return image.pixelColor(x, y);
}

bool near(const QColor& a, const QColor& b, int tolerance) {
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance && std::abs(a.alpha() - b.alpha()) <= tolerance;
}

QRect geometryIn(const QWidget& widget, const QWidget& ancestor) {
    return {widget.mapTo(&ancestor, QPoint(0, 0)), widget.size()};
}

PaintRecorder::PaintRecorder(QWidget& widget) : QObject(&widget) { widget.installEventFilter(this); }

void PaintRecorder::clear() {
    count_ = 0;
    painted_ = QRegion();
}

bool PaintRecorder::eventFilter(QObject* /*watched*/, QEvent* event) {
    if (event->type() == QEvent::Paint) {
        ++count_;
        painted_ += static_cast<QPaintEvent*>(event)->region();
    }
    return false;
}

AnimationClock::AnimationClock() { install(); }

AnimationClock::~AnimationClock() { uninstall(); }

void AnimationClock::advance(int ms) {
    processPending();
    constexpr int frame = 16;
    int left = ms;
    while (left > 0) {
        const int step = std::min(frame, left);
        left -= step;
        // Qt stops its driver once no animation runs and starts it again when one does, counting
        // the new run from zero. A tick while stopped would restart it at once and carry the idle
        // time into the next animation's first frame, so idle time passes without ticks.
        if (isRunning()) {
            elapsed_ += step;
            advanceAnimation();
        }
        QCoreApplication::sendPostedEvents();
    }
    processPending();
}

void AnimationClock::start() {
    elapsed_ = 0;
    QAnimationDriver::start();
}

void AnimationClock::advance() {
    if (isRunning()) {
        elapsed_ += 16;
        advanceAnimation();
    }
}

}  // namespace quillbeam::testing
