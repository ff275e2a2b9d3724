#pragma once

// A text that is looked up each time it is measured or drawn, so a language change only needs a
// re-layout and a repaint. One line at its natural width, or wrapped within the width it is given,
// growing in height (never truncated).

#include <QColor>
#include <QFont>
#include <QWidget>

#include <functional>
#include <string>

namespace quillbeam {

class DynamicColor;

// A piece of the editing screen that looks its texts up again when the screen re-labels it.
class Relabels {
public:
    virtual ~Relabels() = default;
    // Re-reads texts for accessible names and sizes, then asks for a repaint.
    virtual void relabel() = 0;
};

class PaintedText : public QWidget, public Relabels {
    Q_OBJECT
public:
    using TextSource = std::function<std::string()>;
    // The colour to draw with, resolved against the widget's appearance when drawn.
    using ColorSource = std::function<QColor(const QWidget*)>;

    // `wrapsEliding` wraps like `wraps`, but a word longer than a line is cut with an ellipsis
    // instead of running past the edge.
    enum class Wrap { singleLine, wraps, wrapsEliding };

    PaintedText(TextSource text, QFont font, ColorSource color, Wrap wrap, QWidget* parent = nullptr);

    [[nodiscard]] QString text() const;
    // What is drawn at the current width, its lines joined by line feeds.
    [[nodiscard]] QString shownText() const;
    [[nodiscard]] const QFont& textFont() const { return font_; }
    [[nodiscard]] QColor textColor() const { return color_(this); }
    // Horizontal placement inside the widget; leading by default.
    void setAlignment(Qt::Alignment alignment);
    void relabel() override;

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;
    [[nodiscard]] bool hasHeightForWidth() const override;
    [[nodiscard]] int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    [[nodiscard]] bool wraps() const { return wrap_ != Wrap::singleLine; }
    // The lines of an eliding text at `width`, each within it.
    [[nodiscard]] QStringList elidedLines(qreal width) const;

    TextSource source_;
    QFont font_;
    ColorSource color_;
    Wrap wrap_;
    Qt::Alignment alignment_ = Qt::AlignLeft;
};

// A colour source for a palette colour at an opacity.
PaintedText::ColorSource paletteColor(const DynamicColor& color, qreal opacity = 1.0);
// A colour source for one fixed colour.
PaintedText::ColorSource fixedColor(QColor color);

}  // namespace quillbeam
