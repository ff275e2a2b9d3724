#pragma once

// A line or paragraph of plain text in one palette colour, resolved each time it is painted, so an
// appearance switch recolours it without touching its palette.

#include "QuillbeamWispApp/Theme/Theme.hpp"
#include "QuillbeamWispCore/L10n.hpp"

#include <QLabel>

namespace quillbeam {

// The key's text in the current language, looked up now.
inline QString localized(L10n::Key key) { return QString::fromStdString(L10n::t(key)); }

class ThemedLabel : public QLabel {
    Q_OBJECT
public:
    ThemedLabel(const QFont& font, const DynamicColor& color, QWidget* parent = nullptr);

    void setColor(const DynamicColor& color);
    [[nodiscard]] const DynamicColor& color() const { return *color_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const DynamicColor* color_;
};

}  // namespace quillbeam
