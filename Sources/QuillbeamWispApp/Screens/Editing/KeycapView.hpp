#pragma once

// One key of the pad on the stage, below its pill: a rounded keycap with "Key N" in its corner and,
// in its middle, the legend of the bound action (a large "+" without one) over a small caption.
// Its looks follow two flags, bound and selected; a change of selection fades the border, the
// legend colour and the glow over 0.18 s (ease-out). A click selects the key; a double click does
// no more than that (renaming is the pill's).

#include "QuillbeamWispApp/Screens/Editing/PaintedText.hpp"
#include "QuillbeamWispApp/Theme/Interaction.hpp"
#include "QuillbeamWispApp/Theme/Motion.hpp"

#include <QAbstractButton>
#include <QColor>

namespace quillbeam {

class MappingViewModel;
class ShadowEffect;
struct PhysicalKey;

class KeycapView : public InteractiveButton, public Relabels {
    Q_OBJECT
public:
    static constexpr int capWidth = 90;
    static constexpr int capHeight = 100;
    static constexpr qreal cornerRadius = 14;
    static constexpr int selectionDurationMs = 180;

    KeycapView(const PhysicalKey& key, MappingViewModel& vm, QWidget* parent = nullptr);

    [[nodiscard]] int keyId() const { return keyId_; }
    [[nodiscard]] bool selected() const;
    [[nodiscard]] bool mapped() const;

    // What the keycap shows at this moment of its selection fade.
    struct Looks {
        QColor faceTop;
        QColor faceBottom;
        QColor border;
        qreal borderWidth;
        QColor legend;
        qreal legendSize;
        bool caption;
        QColor glow;  // clear: none
    };
    [[nodiscard]] Looks looks() const;
    [[nodiscard]] QString legend() const;
    [[nodiscard]] QString caption() const;
    [[nodiscard]] QString cornerCaption() const;
    // 0 unselected to 1 selected, following the selection with its fade.
    [[nodiscard]] qreal selection() const { return selection_.value(); }

    // Starts the fade when the selection moved.
    void relabel() override;
    [[nodiscard]] QSize sizeHint() const override { return {capWidth, capHeight}; }
    [[nodiscard]] QPainterPath focusOutline(qreal outset) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    [[nodiscard]] bool hitButton(const QPoint& pos) const override;

private:
    MappingViewModel& vm_;
    int keyId_;
    AnimatedValue selection_;
    ShadowEffect* effect_;
};

}  // namespace quillbeam
