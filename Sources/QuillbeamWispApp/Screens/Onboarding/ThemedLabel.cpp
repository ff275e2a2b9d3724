#include "QuillbeamWispApp/Screens/Onboarding/ThemedLabel.hpp"

#include <QPainter>

namespace quillbeam {

ThemedLabel::ThemedLabel(const QFont& font, const DynamicColor& color, QWidget* parent)
    : QLabel(parent), color_(&color) {
    setFont(font);
    setTextFormat(Qt::PlainText);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

void ThemedLabel::setColor(const DynamicColor& color) {
    if (color_ != &color) {
        color_ = &color;
        update();
    }
}

void ThemedLabel::paintEvent(QPaintEvent* /*event*/) {
    // The same flags QLabel measures plain text with, so the text fills exactly the size it asked for.
    int flags = static_cast<int>(alignment());
    if (wordWrap()) {
        flags |= Qt::TextWordWrap;
    }
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(color_->on(this));
    painter.drawText(contentsRect(), flags, text());
}

}  // namespace quillbeam
