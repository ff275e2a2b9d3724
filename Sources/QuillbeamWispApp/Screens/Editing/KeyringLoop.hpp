#pragma once

// The keyring that hangs off the pad's right edge: an open arc stroked in a white-to-silver
// gradient with a soft shadow of its own. Drawn unmirrored the arc is a "C" that opens to the right;
// the stage mirrors it so that it bulges outward from the pad.

#include <QPainterPath>
#include <QRectF>
#include <QWidget>

namespace quillbeam {

// The arc's outline within `rect`: from the top-right corner in a quadratic curve to the middle of
// the left edge (the top-left corner its control point), on to the bottom-right corner (the
// bottom-left corner its control point). Not closed.
QPainterPath keyringArc(const QRectF& rect);

class KeyringLoop : public QWidget {
    Q_OBJECT
public:
    static constexpr qreal frameWidth = 22;
    static constexpr qreal frameHeight = 66;
    static constexpr qreal lineWidth = 6;
    // Room around the frame for the stroke's half width and the shadow.
    static constexpr int margin = 8;

    // `mirrored`: flipped left to right about the frame's centre, shadow included.
    explicit KeyringLoop(bool mirrored, QWidget* parent = nullptr);

    // The 22 by 66 frame inside the widget.
    [[nodiscard]] static QRectF frameRect() { return {margin, margin, frameWidth, frameHeight}; }
    // The stroked arc as an area, in widget coordinates (for a shadow cast together with the pad).
    [[nodiscard]] QPainterPath strokeShape() const;

    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    [[nodiscard]] QTransform mirror() const;

    bool mirrored_;
};

}  // namespace quillbeam
