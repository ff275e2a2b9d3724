#pragma once

// The painted controls of the editing screen: plain-style buttons drawn as continuous-corner
// surfaces, the symbol-and-text row inside them, a segmented picker and a small switch. Texts are
// looked up when measured or drawn; looks are asked when drawn, so they follow the view models and
// the appearance without being stored.

#include "QuillbeamWispApp/Screens/Editing/PaintedText.hpp"
#include "QuillbeamWispApp/Theme/Interaction.hpp"
#include "QuillbeamWispApp/Theme/Symbols.hpp"

#include <QAbstractButton>
#include <QColor>
#include <QFont>
#include <QMarginsF>
#include <QPainterPath>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QLayout;
class QPainter;

namespace quillbeam {

// A row of an optional leading mark (a symbol or a 6 pt dot) and an optional text, vertically
// centred.
struct ContentRow {
    std::optional<Symbol> symbol;
    qreal symbolPointSize = 12;
    QFont::Weight symbolWeight = QFont::Normal;
    bool dot = false;
    qreal spacing = 7;
    PaintedText::TextSource text;  // empty: the mark alone
    QFont font;

    [[nodiscard]] QString currentText() const;
    [[nodiscard]] QSizeF size() const;
    // The text as it fits in a row `width` wide: whole, or cut at its end with an ellipsis so the
    // marks keep their place.
    [[nodiscard]] QString shownText(qreal width) const;
    // The dot and the symbol with the space after each.
    [[nodiscard]] qreal marksWidth() const;
    // Centred in `area` (from its leading edge when it is too narrow); the dot takes `markColor`,
    // everything else `color`.
    void paint(QPainter& painter, const QRectF& area, const QColor& color, const QColor& markColor) const;
};

// How a surface is filled and outlined at the moment it is drawn.
struct SurfaceLooks {
    enum class Fill { clear, color, gradient };
    Fill fill = Fill::clear;
    QColor fillColor;
    QColor content;
    QColor border = Qt::transparent;  // clear: no border
    QColor mark;                      // the dot, when the row has one
    // These looks already say the button is off (muted on panel2): a disabled button showing them
    // is not faded further.
    bool readsDisabled = false;
};

struct SurfaceShape {
    SurfaceShape(QMarginsF padding, qreal radius) : padding(padding), radius(radius) {}

    QMarginsF padding;
    qreal radius = 8;  // larger than half the height gives a capsule
    bool fillsWidth = false;
    qreal minContentWidth = 0;
    std::optional<QSizeF> fixedSize;
};

// Fills `rect` with the continuous rounded rectangle and draws a border of `looks.border` inside
// its edge, when it is not clear.
void paintSurface(QPainter& painter, const QRectF& rect, qreal radius, const SurfaceLooks& looks,
                  const QWidget* widget);

// The platform's red, for error lines, as the appearance of `widget` shows it.
QColor platformRed(const QWidget* widget);

// A plain-style button: no bezel, the surface and content it describes. A hover or a press tints
// the surface (a text alone brightens, and dims while pressed); disabled, it is drawn faded unless
// its looks say so already. Its shape is also the area that takes clicks.
class SurfaceButton : public InteractiveButton, public Relabels {
    Q_OBJECT
public:
    using LooksSource = std::function<SurfaceLooks(const QWidget*)>;

    SurfaceButton(ContentRow content, SurfaceShape shape, LooksSource looks, QWidget* parent = nullptr);

    // The accessible name of a button without a text of its own.
    void setAccessibleText(PaintedText::TextSource text);
    void relabel() override;
    [[nodiscard]] SurfaceLooks looks() const { return looks_(this); }
    [[nodiscard]] QPainterPath shapePath() const;
    [[nodiscard]] QPainterPath focusOutline(qreal outset) const override;
    // The content's text as drawn now.
    [[nodiscard]] QString currentText() const { return content_.currentText(); }

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    [[nodiscard]] bool hitButton(const QPoint& pos) const override;

private:
    ContentRow content_;
    SurfaceShape shape_;
    LooksSource looks_;
    PaintedText::TextSource accessibleText_;
};

// A mark and a text that only show something (the ready badge, the popover's pad row).
class ContentLabel : public QWidget, public Relabels {
    Q_OBJECT
public:
    // Without `markColor` the mark takes the text's colour.
    ContentLabel(ContentRow content, PaintedText::ColorSource color, PaintedText::ColorSource markColor = {},
                 QWidget* parent = nullptr);
    void relabel() override;
    // The text as drawn at the label's width.
    [[nodiscard]] QString shownText() const { return content_.shownText(width()); }
    [[nodiscard]] QSize sizeHint() const override;
    // Narrower than its text: the text is cut at its end.
    [[nodiscard]] QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ContentRow content_;
    PaintedText::ColorSource color_;
    PaintedText::ColorSource markColor_;
};

// A card: a continuous-corner surface in one palette colour with a 1 pt border in stroke.
class Card : public QWidget {
    Q_OBJECT
public:
    Card(const DynamicColor& fill, qreal radius, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const DynamicColor& fill_;
    qreal radius_;
};

// A horizontal hairline across its width.
class Divider : public QWidget {
    Q_OBJECT
public:
    explicit Divider(QWidget* parent = nullptr);
    [[nodiscard]] QSize sizeHint() const override { return {0, 1}; }

protected:
    void paintEvent(QPaintEvent* event) override;
};

// Segments of equal width on a rounded track, the selected one raised. Each segment is a child
// button, so it has its own object and accessible name.
class SegmentedPicker : public QWidget, public Relabels {
    Q_OBJECT
public:
    struct Segment {
        std::string objectName;
        PaintedText::TextSource text;
    };
    using Selected = std::function<int()>;
    using Choose = std::function<void(int)>;

    SegmentedPicker(std::vector<Segment> segments, Selected selected, Choose choose, QWidget* parent = nullptr);

    void relabel() override;
    [[nodiscard]] int selectedIndex() const { return selected_(); }
    [[nodiscard]] QAbstractButton* segment(int index) const;
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    class SegmentButton;
    std::vector<SegmentButton*> buttons_;
    Selected selected_;
};

// A switch in the small control size: a capsule track with a round knob, brand-coloured when on.
class SmallSwitch : public InteractiveButton, public Relabels {
    Q_OBJECT
public:
    static constexpr qreal trackWidth = 32;
    static constexpr qreal trackHeight = 18;

    using IsOn = std::function<bool()>;
    using Toggle = std::function<void(bool)>;

    SmallSwitch(PaintedText::TextSource accessibleText, IsOn isOn, Toggle toggle, QWidget* parent = nullptr);

    void relabel() override;
    [[nodiscard]] bool isOn() const { return isOn_(); }
    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QPainterPath focusOutline(qreal outset) const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    PaintedText::TextSource accessibleText_;
    IsOn isOn_;
};

// The height a layout needs at `width`, whether or not it holds wrapping texts.
int heightForWidthOf(const QLayout& layout, int width);

// Every piece below `root` that looks texts up, re-labelled.
void relabelAll(QWidget& root);

}  // namespace quillbeam
