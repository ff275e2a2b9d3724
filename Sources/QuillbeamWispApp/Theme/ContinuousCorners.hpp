#pragma once

// Rounded rectangles with continuous corners: the curvature ramps up along each edge into the corner
// instead of jumping onto a circular arc. Every panel, chip, button and key of the app uses these.

#include <QPainterPath>
#include <QRectF>

namespace quillbeam {

// The rounded rectangle of `rect` with corner radius `radius`. When the rectangle is too small for
// the smooth corner (each one reaches about 1.53 radii along its edges), the corners fall back to
// circular arcs of at most half the shorter side, so a huge radius gives a capsule.
QPainterPath continuousRoundedRect(const QRectF& rect, qreal radius);

// The capsule of `rect`: fully rounded along its shorter side.
QPainterPath capsule(const QRectF& rect);

// The path along which a border of `lineWidth` lies wholly inside the rounded rectangle: the rect
// inset by half the line, the radius reduced by the same amount.
QPainterPath continuousBorderPath(const QRectF& rect, qreal radius, qreal lineWidth);

}  // namespace quillbeam
