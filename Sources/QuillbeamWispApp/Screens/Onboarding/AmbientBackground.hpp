#pragma once

// What lies behind the whole onboarding screen: the faint dot grid and two soft glows of the brand
// colours, which swell and fade with the screen's glow.

#include <QPixmap>
#include <QWidget>

namespace quillbeam {

class AmbientBackground : public QWidget {
    Q_OBJECT
public:
    struct Glow {
        qreal restOpacity;  // while the glow is down
        qreal upOpacity;    // while it is up
        QPointF centre;     // in fractions of the area
        qreal radius;
    };
    static constexpr Glow highGlow{0.09, 0.16, {0.28, 0.55}, 380};  // of brandHi
    static constexpr Glow lowGlow{0.05, 0.10, {0.78, 0.30}, 420};   // of brand

    explicit AmbientBackground(QWidget* parent = nullptr);

    // 0 while the glow is down, 1 while it is up, and in between while it moves.
    void setGlowLevel(qreal level);
    [[nodiscard]] qreal glowLevel() const { return glowLevel_; }
    [[nodiscard]] static qreal opacity(const Glow& glow, qreal level);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    [[nodiscard]] const QPixmap& dots(qreal devicePixelRatio);

    qreal glowLevel_ = 0.0;
    qreal repaintedLevel_ = 0.0;  // the level the whole area was last repainted for
    // The grid's repeating band (or, where none repeats, the whole grid) at the last size, pixel
    // density and colour.
    QPixmap dots_;
    qreal dotsRepeat_ = 0;  // the band's height; 0 for the whole grid
    QRgb dotsColour_ = 0;
};

}  // namespace quillbeam
