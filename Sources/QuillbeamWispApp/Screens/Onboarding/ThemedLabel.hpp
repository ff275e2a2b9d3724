#pragma once

// A line or paragraph of plain text in one palette colour, resolved each time it is painted, so an
// appearance switch recolours it without touching its palette.

#include "QuillbeamWispApp/Theme/Theme.hpp"
#include "QuillbeamWispCore/L10n.hpp"

#include <QFont>
#include <QHash>
#include <QLabel>
#include <QMargins>

namespace quillbeam {

// The key's text in the current language, looked up now.
inline QString localized(L10n::Key key) { return QString::fromStdString(L10n::t(key)); }

class ThemedLabel : public QLabel {
    Q_OBJECT
public:
    ThemedLabel(const QFont& font, const DynamicColor& color, QWidget* parent = nullptr);

    void setColor(const DynamicColor& color);
    [[nodiscard]] const DynamicColor& color() const { return *color_; }

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;
    [[nodiscard]] int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // What QLabel's height for a width depends on besides the width.
    struct Measured {
        QString text;
        QFont font;
        bool wordWrap = false;
        int margin = 0;
        int indent = 0;
        QMargins contents;
        Qt::Alignment alignment;
        bool operator==(const Measured&) const = default;
    };
    [[nodiscard]] Measured measured() const;
    // QLabel's size of plain text for a width (negative: its own choice), measured at the font's
    // exact size.
    [[nodiscard]] QSize sizeForWidth(int width) const;
    [[nodiscard]] int textFlags() const;

    const DynamicColor* color_;
    mutable Measured heightsOf_;
    mutable QHash<int, int> heights_;  // by width, for heightsOf_
};

}  // namespace quillbeam
