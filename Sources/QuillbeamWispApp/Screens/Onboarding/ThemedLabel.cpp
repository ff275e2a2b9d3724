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

ThemedLabel::Measured ThemedLabel::measured() const {
    return {text(), font(), wordWrap(), margin(), indent(), contentsMargins(), alignment()};
}

int ThemedLabel::heightForWidth(int width) const {
    // QLabel shapes and lays the text out anew on every call, and layouts ask again and again for the
    // same few widths: that shaping was the dearest part of laying out a window of wrapped texts.
    Measured now = measured();
    if (!(now == heightsOf_)) {
        heightsOf_ = std::move(now);
        heights_.clear();
    }
    const auto known = heights_.constFind(width);
    if (known != heights_.cend()) {
        return *known;
    }
    const int height = QLabel::heightForWidth(width);
    heights_.insert(width, height);
    return height;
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
