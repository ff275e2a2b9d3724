#pragma once

// Real blurred shadows and glows. A shadow is the shape filled with its colour and blurred with a
// Gaussian of the given radius (the blur radius of the screens: the Gaussian's sigma is half of it),
// drawn under the shape, moved by its offset. The blurred image is cached per shape, colour, radius
// and pixel density, so repainting an unchanged glow costs one image blit.

#include <QColor>
#include <QGraphicsEffect>
#include <QPainterPath>
#include <QPointF>

#include <cmath>
#include <functional>
#include <vector>

class QPainter;
class QWidget;

namespace quillbeam {

struct Shadow {
    QPainterPath shape;  // in the painter's logical coordinates
    QColor color;        // opacity included
    qreal radius = 0;    // blur radius in points
    QPointF offset;

    // A shadow of a clear colour (the screens' "none") paints nothing.
    [[nodiscard]] bool isVisible() const { return color.alpha() > 0 && !shape.isEmpty(); }
};

// How far past its shape a shadow of this blur radius reaches, in points: three standard deviations
// of its Gaussian (half the radius each), rounded up, and a pixel.
[[nodiscard]] constexpr int shadowReach(qreal radius) {
    const qreal deviations = 3.0 * (radius > 0 ? radius : 0.0) / 2.0;
    const int whole = static_cast<int>(deviations);
    return (deviations > whole ? whole + 1 : whole) + 1;
}

// Paints the shadow with the painter's transform and device pixel ratio; the painter's state is kept.
void paintShadow(QPainter& painter, const Shadow& shadow);

// The pixel density of what the painter really draws on. While a widget is rendered into an image
// the painter still names the widget as its device, so a raster made for the widget's own density
// would be blown up on a denser image.
[[nodiscard]] qreal paintDensity(const QPainter& painter);

// An opacity in the steps of an 8-bit colour channel, the finest change a pixel can show.
[[nodiscard]] inline long opacitySteps(qreal opacity) { return std::lround(opacity * 255.0); }

// A colour with its opacity multiplied by `opacity` (a palette colour "at opacity 0.55").
QColor withOpacity(QColor color, qreal opacity);
// The colour `amount` of the way from `from` to `to` (0 gives `from`, 1 gives `to`), opacity included.
QColor blend(const QColor& from, const QColor& to, qreal amount);

// Glows that reach beyond a widget's own rectangle: installed on the widget, it paints the shadows
// the widget describes under the widget's own drawing, up to `reach` points outside its bounds.
// The provider is asked each time the widget is drawn, in the widget's coordinates.
class ShadowEffect : public QGraphicsEffect {
    Q_OBJECT
public:
    using Provider = std::function<std::vector<Shadow>()>;

    ShadowEffect(QWidget* target, qreal reach, Provider provider);

    // Drawing over the widget's own that may reach past its rectangle, like a line on its edge.
    void setOverlay(std::function<void(QPainter&)> overlay) { overlay_ = std::move(overlay); }

    // How far beyond itself a change of a part of the widget shows, where its shadows stay as they
    // are (a key lighting up on a body whose glow does not move); the whole `reach` by default.
    // An update of the whole widget always repaints its whole reach.
    void setPartReach(qreal reach) { partReach_ = reach; }

    // Opacity of the widget's own drawing (its shadows keep their colours' opacity).
    void setContentOpacity(qreal opacity);
    [[nodiscard]] qreal contentOpacity() const { return contentOpacity_; }

protected:
    [[nodiscard]] QRectF boundingRectFor(const QRectF& rect) const override;
    void draw(QPainter* painter) override;

private:
    qreal reach_;
    qreal partReach_;
    Provider provider_;
    std::function<void(QPainter&)> overlay_;
    qreal contentOpacity_ = 1.0;
};

}  // namespace quillbeam
