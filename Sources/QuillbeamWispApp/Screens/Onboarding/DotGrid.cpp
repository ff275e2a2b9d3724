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

QImage image(QSizeF size, qreal devicePixelRatio, const QColor& colour) {
    const auto toPixels = [devicePixelRatio](qreal points) { return static_cast<int>(std::ceil(points * devicePixelRatio)); };
    // Filling one path of every dot costs tens of milliseconds at a window's size. Where a few steps
    // of the grid span a whole number of pixels, the dots of that square are drawn once and repeated:
    // each copy covers the same pixels the whole path would have, the same way.
    constexpr int mostSteps = 8;
    int steps = 1;
    const auto whole = [devicePixelRatio](int n) {
        const qreal span = n * pitch * devicePixelRatio;
        return span == std::round(span);  // exactly: the path's dots then fall at the same sub-pixel offsets
    };
    while (steps <= mostSteps && !whole(steps)) {
        ++steps;
    }
    const bool tiled = steps <= mostSteps;
    const QSizeF drawn = tiled ? QSizeF(steps * pitch, steps * pitch) : size;
    QImage tile(toPixels(drawn.width()), toPixels(drawn.height()), QImage::Format_ARGB32_Premultiplied);
    tile.fill(Qt::transparent);
    {
        QPainter painter(&tile);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.scale(devicePixelRatio, devicePixelRatio);
        painter.fillPath(path(drawn), colour);
    }
    QImage result = tile;
    if (tiled) {
        // The tile repeated from the top left, copied row by row: a painter hands a fill this tall
        // to its thread pool, and starting that pool cost the first frame more than the copy.
        result = QImage(toPixels(size.width()), toPixels(size.height()), QImage::Format_ARGB32_Premultiplied);
        const auto rowBytes = static_cast<std::size_t>(tile.width()) * 4;
        const auto width = static_cast<std::size_t>(result.width()) * 4;
        for (int y = 0; y < result.height(); ++y) {
            const uchar* from = tile.constScanLine(y % tile.height());
            uchar* to = result.scanLine(y);
            for (std::size_t x = 0; x < width; x += rowBytes) {
                std::memcpy(to + x, from, std::min(rowBytes, width - x));
            }
        }
    }
    result.setDevicePixelRatio(devicePixelRatio);
    return result;
}

}  // namespace quillbeam::DotGrid
