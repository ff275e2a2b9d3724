#include "QuillbeamWispApp/Screens/Editing/PaintedText.hpp"

#include "QuillbeamWispApp/Theme/Fonts.hpp"
#include "QuillbeamWispApp/Theme/Shadow.hpp"
#include "QuillbeamWispApp/Theme/Theme.hpp"

#include <QPainter>
#include <QTextLayout>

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
    if (wraps()) {
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Minimum);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    } else {
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    relabel();
}

QString PaintedText::text() const { return QString::fromStdString(source_()); }

QString PaintedText::shownText() const {
    return wrap_ == Wrap::wrapsEliding ? elidedLines(width()).join(QLatin1Char('\n')) : text();
}

QStringList PaintedText::elidedLines(qreal width) const {
    const QString whole = text();
    QTextLayout layout(whole, font_);
    QTextOption option(alignment_);
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    const Fonts::Metrics metrics(font_);
    QStringList lines;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(qMax(width, 1.0));
        const QString part = whole.mid(line.textStart(), line.textLength()).trimmed();
        lines.append(metrics.horizontalAdvance(part) > width ? metrics.elidedText(part, Qt::ElideRight, width) : part);
    }
    layout.endLayout();
    return lines;
}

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
    if (!wraps()) return sizeHint();
    return {0, ceilToInt(Fonts::Metrics(font_).height())};
}

bool PaintedText::hasHeightForWidth() const { return wraps(); }

int PaintedText::heightForWidth(int width) const {
    if (!wraps()) return sizeHint().height();
    const Fonts::Metrics metrics(font_);
    if (wrap_ == Wrap::wrapsEliding) {
        return ceilToInt(static_cast<qreal>(qMax<qsizetype>(elidedLines(width).size(), 1)) * metrics.height());
    }
    const QRectF bounds = metrics.boundingRect(QRectF(0, 0, qMax(width, 1), 1e6), kWrapFlags | alignment_, text());
    return qMax(ceilToInt(bounds.height()), ceilToInt(metrics.height()));
}

void PaintedText::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setPen(color_(this));
    if (wrap_ == Wrap::wrapsEliding) {
        const qreal height = Fonts::Metrics(font_).height();
        qreal y = 0;
        for (const QString& line : elidedLines(width())) {
            Fonts::drawText(painter, QRectF(0, y, width(), height), alignment_ | Qt::AlignTop | Qt::TextSingleLine, line,
                            font_);
            y += height;
        }
        return;
    }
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
