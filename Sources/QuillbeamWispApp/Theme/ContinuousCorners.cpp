#include "QuillbeamWispApp/Theme/ContinuousCorners.hpp"

#include <algorithm>
#include <array>
#include <functional>

namespace quillbeam {
namespace {

// One corner in units of the radius, as (distance from the corner along the edge the path arrives
// on, distance along the edge it leaves on). The curve is symmetric about the corner's diagonal.
constexpr qreal reach = 1.52866483;
struct CornerPoint {
    qreal along, across;
};
constexpr std::array<CornerPoint, 10> cornerCurve = {{
    {1.08849323, 0.0}, {0.86840689, 0.02183349}, {0.66993427, 0.06549600},  // first cubic
    {0.63149399, 0.07491100},                                               // short line
    {0.37282392, 0.16905899}, {0.16906013, 0.37282401}, {0.07491176, 0.63149399},
    {0.02183353, 0.86840701}, {0.0, 1.08849299}, {0.0, reach},
}};

}  // namespace

QPainterPath continuousRoundedRect(const QRectF& rect, qreal radius) {
    QPainterPath path;
    if (rect.isEmpty()) {
        return path;
    }
    const qreal limit = std::min(rect.width(), rect.height()) / 2.0;
    radius = std::max(radius, 0.0);
    if (radius <= 0.0) {
        path.addRect(rect);
        return path;
    }
    if (radius * reach > limit) {
        const qreal r = std::min(radius, limit);
        path.addRoundedRect(rect, r, r);
        return path;
    }

    const qreal l = rect.left();
    const qreal t = rect.top();
    const qreal ri = rect.right();
    const qreal b = rect.bottom();
    const qreal r = radius;
    // Each corner maps (along, across) into the rectangle, going clockwise from the top edge.
    const std::array<std::function<QPointF(CornerPoint)>, 4> corners = {
        [&](CornerPoint p) { return QPointF(ri - p.along * r, t + p.across * r); },  // top right
        [&](CornerPoint p) { return QPointF(ri - p.across * r, b - p.along * r); },  // bottom right
        [&](CornerPoint p) { return QPointF(l + p.along * r, b - p.across * r); },   // bottom left
        [&](CornerPoint p) { return QPointF(l + p.across * r, t + p.along * r); },   // top left
    };

    path.moveTo(corners[3](cornerCurve.back()));
    for (const auto& corner : corners) {
        path.lineTo(corner({reach, 0.0}));
        const auto at = [&](std::size_t i) { return corner(cornerCurve.at(i)); };
        path.cubicTo(at(0), at(1), at(2));
        path.lineTo(at(3));
        path.cubicTo(at(4), at(5), at(6));
        path.cubicTo(at(7), at(8), at(9));
    }
    path.closeSubpath();
    return path;
}

QPainterPath capsule(const QRectF& rect) {
    const qreal r = std::min(rect.width(), rect.height()) / 2.0;
    QPainterPath path;
    path.addRoundedRect(rect, r, r);
    return path;
}

QPainterPath continuousBorderPath(const QRectF& rect, qreal radius, qreal lineWidth) {
    const qreal half = lineWidth / 2.0;
    return continuousRoundedRect(rect.adjusted(half, half, -half, -half), std::max(radius - half, 0.0));
}

}  // namespace quillbeam
