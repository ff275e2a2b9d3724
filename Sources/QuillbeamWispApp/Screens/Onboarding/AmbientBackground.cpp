#include "QuillbeamWispApp/Screens/Onboarding/AmbientBackground.hpp"

#include "QuillbeamWispApp/Screens/Onboarding/DotGrid.hpp"
#include "QuillbeamWispApp/Theme/Shadow.hpp"
#include "QuillbeamWispApp/Theme/Theme.hpp"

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
    painter.fillRect(area, gradient);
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
    update();
}

const QPixmap& AmbientBackground::dots(qreal devicePixelRatio) {
    const QColor colour = Theme::dotGrid.on(this);
    const QSize pixels(static_cast<int>(std::ceil(width() * devicePixelRatio)),
                       static_cast<int>(std::ceil(height() * devicePixelRatio)));
    if (dots_.size() != pixels || !qFuzzyCompare(dots_.devicePixelRatioF(), devicePixelRatio) ||
        dotsColour_ != colour.rgba()) {
        dots_ = QPixmap::fromImage(DotGrid::image(size(), devicePixelRatio, colour));
        dotsColour_ = colour.rgba();
    }
    return dots_;
}

void AmbientBackground::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    const QRectF area = rect();
    // The grid changes only with the size and the appearance; the glows move, so they are painted fresh.
    painter.drawPixmap(QPointF(0, 0), dots(paintDensity(painter)));
    painter.setRenderHint(QPainter::Antialiasing);
    paintGlow(painter, area, highGlow, Theme::brandHi.on(this), glowLevel_);
    paintGlow(painter, area, lowGlow, Theme::brand.on(this), glowLevel_);
}

}  // namespace quillbeam
