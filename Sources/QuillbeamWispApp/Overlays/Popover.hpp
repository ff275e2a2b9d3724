#pragma once

// A popover inside the window: a panel with an arrow, standing below the button that toggles it,
// centred on it (kept within the window). A click outside the panel or Escape closes it; a click
// on its own button closes it without reaching the button, so that toggling never reopens it.

#include "QuillbeamWispApp/Theme/Shadow.hpp"

#include <QPointer>
#include <QWidget>

namespace quillbeam {

class Popover : public QWidget {
    Q_OBJECT
public:
    // `content` is taken over and shown inside the panel at its size hint; the panel is painted in
    // the palette's `panel` colour with a `stroke` outline and a soft shadow.
    Popover(QWidget* anchor, QWidget* content);
    ~Popover() override;

    void open();
    void close();
    void setOpen(bool open);
    [[nodiscard]] bool isOpen() const { return open_; }

    [[nodiscard]] QWidget* content() const { return content_; }
    [[nodiscard]] QWidget* anchor() const { return anchor_; }
    // The panel without its arrow and shadow margin, in the window's coordinates.
    [[nodiscard]] QRect panelGeometry() const;

    static constexpr int arrowHeight = 9;
    static constexpr int arrowWidth = 18;
    static constexpr int gapBelowAnchor = 2;
    static constexpr int shadowBlur = 16;
    static constexpr int shadowOffset = 5;  // downward
    // Room for the whole shadow past its offset.
    static constexpr int shadowMargin = shadowReach(shadowBlur) + shadowOffset;
    static constexpr int windowMargin = 8;
    static constexpr qreal cornerRadius = 10;

signals:
    // Whatever closed it: a click outside, Escape, its button, close().
    void closed();
    void opened();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void place();
    [[nodiscard]] QPainterPath outline() const;

    QPointer<QWidget> anchor_;
    QWidget* content_;
    bool open_ = false;
    int arrowX_ = 0;  // the arrow's tip, in this widget's coordinates
};

}  // namespace quillbeam
