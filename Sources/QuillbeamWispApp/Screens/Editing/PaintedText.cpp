#include "QuillbeamWispApp/Screens/Editing/PaintedText.hpp"

#include "QuillbeamWispApp/Theme/Fonts.hpp"
#include "QuillbeamWispApp/Theme/Shadow.hpp"
#include "QuillbeamWispApp/Theme/Theme.hpp"

#include <QPainter>

#include <cmath>
#include <utility>

namespace quillbeam {
namespace {

constexpr int kWrapFlags = Qt::TextWordWrap;

int ceilToInt(qreal value) { return static_cast<int>(std::ceil(value - 1e-6)); }

}  // namespace

PaintedText::PaintedText(TextSource text, QFont font, ColorSource color, Wrap wrap, QWidget* parent)
    : QWidget(parent), source_(std::move(text)), font_(std::move(font)), color_(std::move(color)), wrap_(wrap) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    if (wrap_ == Wrap::wraps) {
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Minimum);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    } else {
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    relabel();
}

QString PaintedText::text() const { return QString::fromStdString(source_()); }

void PaintedText::setAlignment(Qt::Alignment alignment) {
    alignment_ = alignment;
    update();
}

void PaintedText::relabel() {
    setAccessibleName(text());
    updateGeometry();
    update();
}

QSize PaintedText::sizeHint() const {
    const Fonts::Metrics metrics(font_);
    const QString shown = text();
    if (wrap_ == Wrap::singleLine) {
        return {ceilToInt(metrics.horizontalAdvance(shown)), ceilToInt(metrics.height())};
    }
    // Wrapped texts take the width their column gives them; alone they ask for one line.
    const int natural = ceilToInt(metrics.horizontalAdvance(shown));
    return {natural, heightForWidth(natural)};
}

QSize PaintedText::minimumSizeHint() const {
    if (wrap_ == Wrap::singleLine) return sizeHint();
    return {0, ceilToInt(Fonts::Metrics(font_).height())};
}

bool PaintedText::hasHeightForWidth() const { return wrap_ == Wrap::wraps; }

int PaintedText::heightForWidth(int width) const {
    if (wrap_ == Wrap::singleLine) return sizeHint().height();
    const Fonts::Metrics metrics(font_);
    const QRectF bounds = metrics.boundingRect(QRectF(0, 0, qMax(width, 1), 1e6), kWrapFlags | alignment_, text());
    return qMax(ceilToInt(bounds.height()), ceilToInt(metrics.height()));
}

void PaintedText::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setPen(color_(this));
    const int flags = (wrap_ == Wrap::wraps ? kWrapFlags : Qt::TextSingleLine) | alignment_ | Qt::AlignTop;
    Fonts::drawText(painter, QRectF(rect()), flags, text(), font_);
}

PaintedText::ColorSource paletteColor(const DynamicColor& color, qreal opacity) {
    return [&color, opacity](const QWidget* widget) { return withOpacity(color.on(widget), opacity); };
}

PaintedText::ColorSource fixedColor(QColor color) {
    return [color](const QWidget*) { return color; };
}

}  // namespace quillbeam
