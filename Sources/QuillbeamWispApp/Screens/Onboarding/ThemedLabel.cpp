#include "QuillbeamWispApp/Screens/Onboarding/ThemedLabel.hpp"

#include "QuillbeamWispApp/Theme/Fonts.hpp"

#include <QPainter>

#include <cmath>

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

int ThemedLabel::textFlags() const {
    // The same flags QLabel measures plain text with, so the text fills exactly the size it asked for.
    int flags = static_cast<int>(alignment());
    if (wordWrap()) flags |= Qt::TextWordWrap;
    return flags;
}

QSize ThemedLabel::sizeForWidth(int width) const {
    // QLabel measures at the whole size Qt resolves; this measures the same way at the exact size.
    const Fonts::Metrics metrics(font());
    const QMargins contents = contentsMargins();
    const int extraWidth = 2 * margin() + qMax(indent(), 0) + contents.left() + contents.right();
    const int extraHeight = 2 * margin() + contents.top() + contents.bottom();
    const int flags = textFlags() & ~(Qt::AlignVCenter | Qt::AlignHCenter);
    const bool tryWidth = width < 0 && wordWrap();
    const qreal given = tryWidth ? qMin<qreal>(metrics.averageCharWidth() * 80, maximumWidth()) : width < 0 ? 2000 : width;
    const qreal room = qMax<qreal>(given - extraWidth, 0);
    const auto measure = [&](qreal w) { return metrics.boundingRect(QRectF(0, 0, w, 2000), flags, text()); };
    QRectF bounds = measure(room);
    if (tryWidth && bounds.height() < 4 * metrics.lineSpacing() && bounds.width() > room / 2) bounds = measure(room / 2);
    if (tryWidth && bounds.height() < 2 * metrics.lineSpacing() && bounds.width() > room / 4) bounds = measure(room / 4);
    const auto up = [](qreal value) { return static_cast<int>(std::ceil(value - 1e-6)); };
    return QSize(up(bounds.width()) + extraWidth, up(bounds.height()) + extraHeight).expandedTo(minimumSize());
}

QSize ThemedLabel::sizeHint() const {
    if (Fonts::isWholeSize(font())) return QLabel::sizeHint();
    return sizeForWidth(-1);
}

QSize ThemedLabel::minimumSizeHint() const {
    if (Fonts::isWholeSize(font())) return QLabel::minimumSizeHint();
    const QSize hint = sizeHint();
    QSize least(sizeForWidth(0).width(), sizeForWidth(QWIDGETSIZE_MAX).height());
    if (hint.height() < least.height()) least.setHeight(hint.height());
    return least;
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
    const int height = Fonts::isWholeSize(font()) ? QLabel::heightForWidth(width) : sizeForWidth(width).height();
    heights_.insert(width, height);
    return height;
}

void ThemedLabel::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.setPen(color_->on(this));
    Fonts::drawText(painter, QRectF(contentsRect()), textFlags(), text(), font());
}

}  // namespace quillbeam
