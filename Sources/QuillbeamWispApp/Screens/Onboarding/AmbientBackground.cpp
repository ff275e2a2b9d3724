#include "QuillbeamWispApp/Screens/Onboarding/AmbientBackground.hpp"

#include "QuillbeamWispApp/Screens/Onboarding/DotGrid.hpp"
#include "QuillbeamWispApp/Theme/Shadow.hpp"
#include "QuillbeamWispApp/Theme/Theme.hpp"

#include <QPaintEvent>
#include <QPainter>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>

namespace quillbeam {
namespace {

void paintGlow(QPainter& painter, const QRectF& area, const AmbientBackground::Glow& glow, const QColor& colour,
               qreal level) {
    const QPointF centre(area.left() + area.width() * glow.centre.x(), area.top() + area.height() * glow.centre.y());
    QRadialGradient gradient(centre, glow.radius);
    const QColor inner = withOpacity(colour, AmbientBackground::opacity(glow, level));
    gradient.setColorAt(0.0, inner);
    gradient.setColorAt(1.0, withOpacity(colour, 0.0));
    // Beyond its radius the gradient is clear and leaves every pixel as it is. Rows still start at
    // the area's left edge: Qt steps the gradient along a row from where the fill starts, and a
    // later start lands a few pixels a step apart.
    const QRectF reach(QPointF(area.left(), centre.y() - glow.radius),
                       QPointF(centre.x() + glow.radius, centre.y() + glow.radius));
    painter.fillRect(area.intersected(reach.toAlignedRect()), gradient);
}

}  // namespace

AmbientBackground::AmbientBackground(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("ambientBackground"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

qreal AmbientBackground::opacity(const Glow& glow, qreal level) {
    return glow.restOpacity + (glow.upOpacity - glow.restOpacity) * level;
}

void AmbientBackground::setGlowLevel(qreal level) {
    if (qFuzzyCompare(1.0 + level, 1.0 + glowLevel_)) {
        return;
    }
    glowLevel_ = level;
    // Most frames of the pulse move the glows by a fraction of a colour step, which no pixel shows;
    // the whole window behind them is repainted only once a glow's centre has moved by a whole step
    // (or reached either end), so no pixel is ever more than a step from its exact colour.
    const auto moved = [level, this](const Glow& glow) {
        return std::abs(opacity(glow, level) - opacity(glow, repaintedLevel_)) * 255.0 >= 1.0;
    };
    if (moved(highGlow) || moved(lowGlow) || level <= 0.0 || level >= 1.0) {
        repaintedLevel_ = level;
        update();
    }
}

const QPixmap& AmbientBackground::dots(qreal devicePixelRatio) {
    const QColor colour = Theme::dotGrid.on(this);
    const int pixelWidth = static_cast<int>(std::ceil(width() * devicePixelRatio));
    const int pixelHeight = static_cast<int>(std::ceil(height() * devicePixelRatio));
    const bool current = !dots_.isNull() && dots_.width() == pixelWidth &&
                         (dotsRepeat_ > 0 || dots_.height() == pixelHeight) &&
                         qFuzzyCompare(dots_.devicePixelRatioF(), devicePixelRatio) && dotsColour_ == colour.rgba();
    if (!current) {
        // One band that repeats down the window is all there is to keep, where the grid has one: no
        // image of the whole window to fill before the first frame.
        DotGrid::Band band = DotGrid::band(width(), devicePixelRatio, colour);
        dotsRepeat_ = band.height;
        dots_ = QPixmap::fromImage(!band.image.isNull() ? std::move(band.image)
                                                        : DotGrid::image(size(), devicePixelRatio, colour));
        dotsColour_ = colour.rgba();
    }
    return dots_;
}

void AmbientBackground::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    const QRectF area = rect();
    const qreal density = paintDensity(painter);
    const QPixmap& grid = dots(density);
    const QColor high = Theme::brandHi.on(this);
    const QColor low = Theme::brand.on(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Qt hands a fill of 96 rows or more to its thread pool and waits for it; for the faint change
    // of a pulse frame that handing over costs more than the painting, so the area is painted in
    // bands below that height. Each pixel still gets the same three layers in the same order.
    const int band = std::max(1, static_cast<int>(std::floor(95.0 / std::max(density, 1.0))) - 1);
    const QRect dirty = event->rect();
    for (int top = dirty.top(); top <= dirty.bottom(); top += band) {
        painter.setClipRect(QRect(dirty.left(), top, dirty.width(), std::min(band, dirty.bottom() + 1 - top)));
        // The grid changes only with the size and the appearance; the glows move, so they are
        // painted fresh.
        if (dotsRepeat_ > 0) {
            // The same pixels as one image of the whole grid, blended the same way.
            for (auto k = static_cast<int>(std::floor(top / dotsRepeat_)); k * dotsRepeat_ < std::min(top + band, height());
                 ++k) {
                painter.drawPixmap(QPointF(0, k * dotsRepeat_), grid);
            }
        } else {
            painter.drawPixmap(QPointF(0, 0), grid);
        }
        paintGlow(painter, area, highGlow, high, glowLevel_);
        paintGlow(painter, area, lowGlow, low, glowLevel_);
    }
}

}  // namespace quillbeam
