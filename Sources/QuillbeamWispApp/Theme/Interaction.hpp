#pragma once

// How every clickable control answers the pointer and the keyboard: a hover and a press tint its
// surface, a disabled one is drawn faded, and while it holds the keyboard focus a ring in brandHi
// stands a little outside its outline. Controls take the focus from Tab only, never from a click.
// The ring shows once the keyboard moved the focus (Tab, Backtab, a shortcut), and again when the
// focus comes back from a sheet, a popover or another window after that; the focus a window hands
// its first control when it opens shows none.

#include <QAbstractButton>
#include <QPainterPath>

class QKeyEvent;
class QPainter;

namespace quillbeam {

// Return, or the keypad's Enter (which comes with the keypad modifier), with no other modifier
// held: the key that presses a sheet's primary button.
[[nodiscard]] bool isPlainReturn(const QKeyEvent& event);

class InteractiveButton : public QAbstractButton {
    Q_OBJECT
public:
    // Past the outline: the gap, then the ring.
    static constexpr qreal focusGap = 2;
    static constexpr qreal focusRingWidth = 2;
    // What a disabled control's drawing is multiplied by.
    static constexpr qreal disabledOpacity = 0.45;

    explicit InteractiveButton(QWidget* parent = nullptr);

    // The pointer is over the enabled control.
    [[nodiscard]] bool hovered() const { return hovered_ && isEnabled(); }
    // The control's outline grown by `outset` on every side, in its own coordinates; the focus ring
    // is drawn along it.
    [[nodiscard]] virtual QPainterPath focusOutline(qreal outset) const;

    // What tints a surface.
    enum class Surface {
        palette,  // a palette surface with palette-coloured content
        dark,     // the brand gradient or a dark keycap, with light content
    };
    // Tints `shape` for the hover or the press now in effect; nothing at rest.
    void paintInteraction(QPainter& painter, const QPainterPath& shape, Surface surface) const;

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    bool hovered_ = false;
};

}  // namespace quillbeam
