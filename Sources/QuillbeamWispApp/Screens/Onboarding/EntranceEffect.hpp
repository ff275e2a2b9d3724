#pragma once

// Fades a widget in while it rises into place: at progress 0 it is invisible and drawn `drop` points
// below its place, at 1 it is drawn as it is. Only the drawing moves; the layout keeps its place.

#include <QGraphicsEffect>

namespace quillbeam {

class EntranceEffect : public QGraphicsEffect {
    Q_OBJECT
public:
    EntranceEffect(QWidget* target, qreal drop);

    void setProgress(qreal progress);
    [[nodiscard]] qreal progress() const { return progress_; }
    [[nodiscard]] qreal opacity() const { return progress_; }
    [[nodiscard]] qreal offset() const { return drop_ * (1.0 - progress_); }

protected:
    [[nodiscard]] QRectF boundingRectFor(const QRectF& rect) const override;
    void draw(QPainter* painter) override;

private:
    qreal drop_;
    qreal progress_ = 0.0;
};

}  // namespace quillbeam
