#pragma once

// A primary button: its label in bold white on the brand gradient, clipped to a rounded rectangle
// with continuous corners (or a capsule), with no bezel of its own.

#include "QuillbeamWispApp/Theme/Interaction.hpp"

#include <QMarginsF>
#include <QPainterPath>

#include <optional>

namespace quillbeam {

class GradientButton : public InteractiveButton {
    Q_OBJECT
public:
    struct Style {
        qreal fontSize;
        QMarginsF padding;
        // Corner radius; a capsule when absent.
        std::optional<qreal> cornerRadius;
    };

    explicit GradientButton(Style style, QWidget* parent = nullptr);

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override { return sizeHint(); }
    // The filled shape in the button's coordinates; glows follow it.
    [[nodiscard]] QPainterPath shape() const;
    [[nodiscard]] QPainterPath focusOutline(qreal outset) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    [[nodiscard]] bool hitButton(const QPoint& pos) const override;

private:
    Style style_;
};

}  // namespace quillbeam
