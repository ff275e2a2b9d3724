#include "QuillbeamWispApp/Theme/Symbols.hpp"

#include <QPainter>
#include <QPainterPathStroker>

#include <array>
#include <cmath>
#include <utility>

namespace quillbeam {
namespace {

// Symbols are designed on a grid 12 units high; one unit is a twelfth of the point size.
constexpr qreal gridHeight = 12.0;

struct Named {
    Symbol symbol;
    std::string_view name;
    qreal gridWidth;
};

constexpr std::array<Named, 8> symbols = {{
    {Symbol::keyboardFill, "keyboard.fill", 17.0},
    {Symbol::keyboard, "keyboard", 17.0},
    {Symbol::arrowClockwise, "arrow.clockwise", 12.0},
    {Symbol::gearshape, "gearshape", 12.0},
    {Symbol::waveformAndMic, "waveform.and.mic", 15.0},
    {Symbol::checkmarkCircleFill, "checkmark.circle.fill", 12.0},
    {Symbol::plus, "plus", 12.0},
    {Symbol::arrowUpToLine, "arrow.up.to.line", 12.0},
}};

const Named& entry(Symbol symbol) {
    for (const Named& named : symbols) {
        if (named.symbol == symbol) {
            return named;
        }
    }
    return symbols.front();
}

// Stroke width in grid units: regular is a little under a unit, bold a little over.
qreal strokeWidth(QFont::Weight weight) { return 0.55 + (static_cast<qreal>(weight) / 700.0) * 0.55; }

QPainterPath stroked(const QPainterPath& line, qreal width) {
    QPainterPathStroker stroker;
    stroker.setWidth(width);
    stroker.setCapStyle(Qt::RoundCap);
    stroker.setJoinStyle(Qt::RoundJoin);
    return stroker.createStroke(line);
}

QPainterPath polyline(std::initializer_list<QPointF> points) {
    QPainterPath path;
    bool first = true;
    for (const QPointF& p : points) {
        if (first) {
            path.moveTo(p);
            first = false;
        } else {
            path.lineTo(p);
        }
    }
    return path;
}

QPainterPath roundedBox(const QRectF& rect, qreal radius) {
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

// The key caps of both keyboards: two full rows and a row with the space bar.
QPainterPath keyboardKeys() {
    QPainterPath keys;
    constexpr qreal size = 1.5;
    for (int row = 0; row < 2; ++row) {
        for (int col = 0; col < 6; ++col) {
            keys.addRoundedRect(QRectF(2.55 + col * 2.1, 3.35 + row * 2.15, size, size), 0.35, 0.35);
        }
    }
    keys.addRoundedRect(QRectF(2.55, 7.65, size, size), 0.35, 0.35);
    keys.addRoundedRect(QRectF(4.65, 7.65, 7.7, size), 0.35, 0.35);
    keys.addRoundedRect(QRectF(12.95, 7.65, size, size), 0.35, 0.35);
    return keys;
}

QPainterPath gearOutline() {
    // Eight teeth around a body; each tooth a trapezoid between the root and the tip circle.
    QPainterPath gear;
    constexpr QPointF centre(6.0, 6.0);
    constexpr qreal tip = 5.6;
    constexpr qreal root = 4.35;
    constexpr int teeth = 8;
    const auto at = [&](qreal degrees, qreal radius) {
        const qreal a = degrees * M_PI / 180.0;
        return QPointF(centre.x() + radius * std::cos(a), centre.y() - radius * std::sin(a));
    };
    for (int k = 0; k < teeth; ++k) {
        const qreal a = k * 360.0 / teeth;
        const std::array<QPointF, 4> corners = {at(a - 13.0, root), at(a - 7.5, tip), at(a + 7.5, tip), at(a + 13.0, root)};
        if (k == 0) {
            gear.moveTo(corners[0]);
        } else {
            gear.lineTo(corners[0]);
        }
        for (std::size_t i = 1; i < corners.size(); ++i) {
            gear.lineTo(corners.at(i));
        }
    }
    gear.closeSubpath();
    return gear;
}

QPainterPath design(Symbol symbol, qreal w) {
    switch (symbol) {
        case Symbol::keyboardFill: {
            const QPainterPath body = roundedBox(QRectF(0.4, 1.6, 16.2, 8.8), 1.7);
            return body.subtracted(keyboardKeys());
        }
        case Symbol::keyboard:
            return stroked(roundedBox(QRectF(0.2 + w / 2, 1.4 + w / 2, 16.6 - w, 9.2 - w), 1.7), w).united(keyboardKeys());
        case Symbol::arrowClockwise: {
            QPainterPath arc;
            const QRectF circle(1.3, 2.0, 9.4, 9.4);
            arc.arcMoveTo(circle, 55.0);
            arc.arcTo(circle, 55.0, -325.0);
            QPainterPath head;
            head.addPolygon(QPolygonF({QPointF(5.3, 0.3), QPointF(8.3, 2.0), QPointF(5.3, 3.7)}));
            head.closeSubpath();
            return stroked(arc, w).united(stroked(head, w * 0.6).united(head));
        }
        case Symbol::gearshape: {
            QPainterPath hole;
            hole.addEllipse(QPointF(6.0, 6.0), 1.9, 1.9);
            return stroked(gearOutline(), w).united(stroked(hole, w));
        }
        case Symbol::waveformAndMic: {
            QPainterPath result;
            constexpr std::array<std::pair<qreal, qreal>, 4> bars = {{{0.9, 2.4}, {2.7, 6.6}, {4.5, 9.4}, {6.3, 4.6}}};
            for (const auto& [x, height] : bars) {
                result = result.united(stroked(polyline({QPointF(x, 6.0 - height / 2), QPointF(x, 6.0 + height / 2)}), w));
            }
            result = result.united(roundedBox(QRectF(9.6, 0.6, 3.8, 6.8), 1.9));
            QPainterPath cradle;
            const QRectF bowl(8.3, 1.6, 6.4, 7.6);
            cradle.arcMoveTo(bowl, 180.0);
            cradle.arcTo(bowl, 180.0, 180.0);
            result = result.united(stroked(cradle, w));
            result = result.united(stroked(polyline({QPointF(11.5, 9.2), QPointF(11.5, 11.1)}), w));
            return result.united(stroked(polyline({QPointF(9.9, 11.1), QPointF(13.1, 11.1)}), w));
        }
        case Symbol::checkmarkCircleFill: {
            QPainterPath disc;
            disc.addEllipse(QRectF(0.0, 0.0, 12.0, 12.0));
            const QPainterPath tick = polyline({QPointF(3.5, 6.3), QPointF(5.3, 8.1), QPointF(8.6, 4.0)});
            return disc.subtracted(stroked(tick, w * 1.15));
        }
        case Symbol::plus:
            return stroked(polyline({QPointF(1.2, 6.0), QPointF(10.8, 6.0)}), w)
                .united(stroked(polyline({QPointF(6.0, 1.2), QPointF(6.0, 10.8)}), w));
        case Symbol::arrowUpToLine: {
            const QPainterPath bar = stroked(polyline({QPointF(1.6, 1.0), QPointF(10.4, 1.0)}), w);
            const QPainterPath shaft = stroked(polyline({QPointF(6.0, 11.0), QPointF(6.0, 4.0)}), w);
            const QPainterPath head = stroked(polyline({QPointF(2.6, 7.2), QPointF(6.0, 3.8), QPointF(9.4, 7.2)}), w);
            return bar.united(shaft).united(head);
        }
    }
    return {};
}

}  // namespace

std::optional<Symbol> symbolNamed(std::string_view name) {
    for (const Named& named : symbols) {
        if (named.name == name) {
            return named.symbol;
        }
    }
    return std::nullopt;
}

std::string_view symbolName(Symbol symbol) { return entry(symbol).name; }

QSizeF symbolSize(Symbol symbol, qreal pointSize) {
    const qreal unit = pointSize / gridHeight;
    return {entry(symbol).gridWidth * unit, pointSize};
}

QPainterPath symbolPath(Symbol symbol, qreal pointSize, QFont::Weight weight) {
    const qreal unit = pointSize / gridHeight;
    // Every design ends in a boolean operation, whose outlines (holes included) fill by odd-even.
    const QPainterPath path = design(symbol, strokeWidth(weight));
    return QTransform::fromScale(unit, unit).map(path);
}

void paintSymbol(QPainter& painter, Symbol symbol, const QRectF& area, qreal pointSize, const QColor& color,
                 QFont::Weight weight) {
    const QSizeF size = symbolSize(symbol, pointSize);
    const QPointF origin(area.center().x() - size.width() / 2, area.center().y() - size.height() / 2);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(origin);
    painter.fillPath(symbolPath(symbol, pointSize, weight), color);
    painter.restore();
}

QPixmap symbolPixmap(Symbol symbol, qreal pointSize, const QColor& color, QFont::Weight weight,
                     qreal devicePixelRatio) {
    const QSizeF size = symbolSize(symbol, pointSize);
    QPixmap pixmap(static_cast<int>(std::ceil(size.width() * devicePixelRatio)),
                   static_cast<int>(std::ceil(size.height() * devicePixelRatio)));
    pixmap.setDevicePixelRatio(devicePixelRatio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    paintSymbol(painter, symbol, QRectF(QPointF(0, 0), size), pointSize, color, weight);
    return pixmap;
}

}  // namespace quillbeam
