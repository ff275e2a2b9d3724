#include "QuillbeamWispApp/Screens/Onboarding/DotGrid.hpp"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace quillbeam::DotGrid {

std::vector<QRectF> dots(QSizeF size) {
    std::vector<QRectF> result;
    // Counted in whole steps so that no rounding of repeated additions adds or drops a row.
    for (int row = 0; row * pitch < size.height(); ++row) {
        for (int column = 0; column * pitch < size.width(); ++column) {
            result.emplace_back(column * pitch, row * pitch, dotSize, dotSize);
        }
    }
    return result;
}

QPainterPath path(QSizeF size) {
    QPainterPath result;
    for (const QRectF& square : dots(size)) {
        result.addEllipse(square);
    }
    return result;
}

namespace {

// How many steps of the grid span a whole number of pixels, up to eight; 0 where none do.
int repeatSteps(qreal devicePixelRatio) {
    constexpr int mostSteps = 8;
    for (int steps = 1; steps <= mostSteps; ++steps) {
        const qreal span = steps * pitch * devicePixelRatio;
        if (span == std::round(span)) return steps;  // exactly: the path's dots then fall at the same sub-pixel offsets
    }
    return 0;
}

int toPixels(qreal points, qreal devicePixelRatio) { return static_cast<int>(std::ceil(points * devicePixelRatio)); }

QImage drawn(QSizeF size, qreal devicePixelRatio, const QColor& colour) {
    QImage result(toPixels(size.width(), devicePixelRatio), toPixels(size.height(), devicePixelRatio),
                  QImage::Format_ARGB32_Premultiplied);
    result.fill(Qt::transparent);
    {
        QPainter painter(&result);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.scale(devicePixelRatio, devicePixelRatio);
        painter.fillPath(path(size), colour);
    }
    result.setDevicePixelRatio(devicePixelRatio);
    return result;
}

// `square` repeated from the top left over `pixels`, copied row by row: a painter hands a fill this
// tall to its thread pool, and starting that pool cost the first frame more than the copy.
QImage repeated(const QImage& square, QSize pixels) {
    QImage result(pixels, QImage::Format_ARGB32_Premultiplied);
    const auto rowBytes = static_cast<std::size_t>(square.width()) * 4;
    const auto width = static_cast<std::size_t>(result.width()) * 4;
    for (int y = 0; y < result.height(); ++y) {
        const uchar* from = square.constScanLine(y % square.height());
        uchar* to = result.scanLine(y);
        for (std::size_t x = 0; x < width; x += rowBytes) {
            std::memcpy(to + x, from, std::min(rowBytes, width - x));
        }
    }
    result.setDevicePixelRatio(square.devicePixelRatio());
    return result;
}

}  // namespace

QImage image(QSizeF size, qreal devicePixelRatio, const QColor& colour) {
    // Filling one path of every dot costs tens of milliseconds at a window's size. Where a few steps
    // of the grid span a whole number of pixels, the dots of that square are drawn once and repeated:
    // each copy covers the same pixels the whole path would have, the same way.
    const int steps = repeatSteps(devicePixelRatio);
    if (steps == 0) return drawn(size, devicePixelRatio, colour);
    const QImage square = drawn(QSizeF(steps * pitch, steps * pitch), devicePixelRatio, colour);
    return repeated(square, QSize(toPixels(size.width(), devicePixelRatio), toPixels(size.height(), devicePixelRatio)));
}

Band band(qreal width, qreal devicePixelRatio, const QColor& colour) {
    const int steps = repeatSteps(devicePixelRatio);
    if (steps == 0) return {};
    const QImage square = drawn(QSizeF(steps * pitch, steps * pitch), devicePixelRatio, colour);
    return {repeated(square, QSize(toPixels(width, devicePixelRatio), square.height())), steps * pitch};
}

}  // namespace quillbeam::DotGrid
