#pragma once

// The onboarding background's grid of faint dots.

#include <QColor>
#include <QImage>
#include <QPainterPath>
#include <QRectF>
#include <QSizeF>

#include <vector>

namespace quillbeam::DotGrid {

inline constexpr qreal pitch = 22.0;
inline constexpr qreal dotSize = 1.6;

// The squares the dots are inscribed in, row by row. Only the size bounds the grid: it starts at 0 on
// both axes wherever the area lies, and an empty area has no dots.
std::vector<QRectF> dots(QSizeF size);

// One circle per dot.
QPainterPath path(QSizeF size);

// The grid over `size` points, antialiased, at the pixel density `devicePixelRatio`.
QImage image(QSizeF size, qreal devicePixelRatio, const QColor& colour);

// The top rows of image() over `width` points that repeat down it every `height` points: the grid
// is this image again and again from the top. A null image where no square of up to eight steps
// repeats over whole pixels at this density.
struct Band {
    QImage image;
    qreal height = 0;
};
Band band(qreal width, qreal devicePixelRatio, const QColor& colour);

}  // namespace quillbeam::DotGrid
