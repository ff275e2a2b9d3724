#include "QuillbeamWispApp/Theme/Fonts.hpp"

#include <QCoreApplication>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QHash>
#include <QPainter>
#include <QRawFont>
#include <QScreen>
#include <QStringList>
#include <QTextLayout>

#include <cmath>
#include <vector>

namespace quillbeam::Fonts {
namespace {

// A fractional size is shaped at this many times its size, so its advances keep a quarter pixel.
constexpr qreal kShapingFactor = 4;

// A size carries its fraction in points (QFont keeps a fractional point size); Qt still resolves it
// to a whole pixel size, converted at the logical resolution text is laid out at.
qreal pointsPerPixel() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    const qreal dpi = screen != nullptr ? screen->logicalDotsPerInchY() : 96.0;
    return 72.0 / dpi;
}

QFont sized(QStringList families, QFont::StyleHint hint, qreal px, QFont::Weight weight) {
    QFont font;
    font.setFamilies(families);
    font.setStyleHint(hint);
    font.setPointSizeF(px * pointsPerPixel());
    font.setWeight(weight);
    font.setKerning(true);
    return font;
}

struct Shaping {
    QFont font;
    qreal scale;  // from the shaped size to the exact one
};

Shaping shapingOf(const QFont& font) {
    if (isWholeSize(font)) return {font, 1.0};
    const qreal px = pixelSize(font);
    QFont shaped(font);
    const int large = qRound(px * kShapingFactor);
    const qreal scale = px / large;
    shaped.setPixelSize(large);
    // Spacing in pixels grows with the size.
    if (font.letterSpacingType() == QFont::AbsoluteSpacing && font.letterSpacing() != 0) {
        shaped.setLetterSpacing(QFont::AbsoluteSpacing, font.letterSpacing() / scale);
    }
    if (font.wordSpacing() != 0) shaped.setWordSpacing(font.wordSpacing() / scale);
    return {shaped, scale};
}

// The face of a shaped run at the exact size. Each face keeps its own glyph cache, so the faces are
// kept: a new one for every paint would render every glyph again.
QRawFont exactFace(const QRawFont& shaped, qreal px) {
    static QHash<QRawFont, QList<QRawFont>>* faces = nullptr;
    if (faces == nullptr) {
        faces = new QHash<QRawFont, QList<QRawFont>>;
        qAddPostRoutine([] {
            delete faces;
            faces = nullptr;
        });
    }
    QList<QRawFont>& sizes = (*faces)[shaped];
    for (const QRawFont& face : sizes) {
        if (qFuzzyCompare(face.pixelSize(), px)) return face;
    }
    QRawFont face(shaped);
    face.setPixelSize(px);
    sizes.append(face);
    return face;
}

QString prepared(QString text, int flags) {
    if (flags & Qt::TextSingleLine) {
        text.replace(QLatin1Char('\n'), QLatin1Char(' '));
        text.replace(QChar::LineSeparator, QLatin1Char(' '));
    } else {
        text.replace(QLatin1Char('\n'), QChar::LineSeparator);
    }
    return text;
}

// Lays `layout` out as QPainter::drawText lays a text out in `rect`: lines on whole pixels below
// each other, each line aligned on its own. Line positions are in the shaped units, from the
// rect's top left; the answer is where the text stands, at the exact size.
QRectF layOut(QTextLayout& layout, const QRectF& rect, int flags, qreal scale) {
    const bool wraps = (flags & (Qt::TextWordWrap | Qt::TextWrapAnywhere)) != 0;
    QTextOption option;
    option.setWrapMode((flags & Qt::TextWrapAnywhere) ? QTextOption::WrapAnywhere
                       : wraps                        ? QTextOption::WordWrap
                                                      : QTextOption::ManualWrap);
    if (!wraps) option.setFlags(QTextOption::IncludeTrailingSpaces);
    layout.setTextOption(option);
    layout.setCacheEnabled(true);

    const qreal lineWidth = wraps ? qMax<qreal>(0, rect.width()) / scale : qreal(0x01000000);
    const qreal leading = QFontMetricsF(layout.font()).leading() * scale;
    std::vector<qreal> tops;
    qreal height = -leading;
    qreal width = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(lineWidth);
        height = std::ceil(height + leading - 1e-6);
        tops.push_back(height);
        height += (line.ascent() + line.descent()) * scale;
        width = qMax(width, line.naturalTextWidth() * scale);
    }
    layout.endLayout();
    if (tops.empty()) height = 0;

    const auto offset = [flags](qreal room, qreal used, int centre, int end) {
        if (flags & end) return room - used;
        if (flags & centre) return (room - used) / 2;
        return qreal(0);
    };
    const qreal top = offset(rect.height(), height, Qt::AlignVCenter, Qt::AlignBottom);
    for (int i = 0; i < layout.lineCount(); ++i) {
        QTextLine line = layout.lineAt(i);
        const qreal left =
            offset(rect.width(), line.horizontalAdvance() * scale, Qt::AlignHCenter, Qt::AlignRight);
        line.setPosition(QPointF(left, top + tops[static_cast<std::size_t>(i)]) / scale);
    }
    const qreal left = offset(rect.width(), width, Qt::AlignHCenter, Qt::AlignRight);
    return {rect.x() + left, rect.y() + top, width, height};
}

QList<QGlyphRun> exactRuns(const QTextLayout& layout, qreal scale) {
    QList<QGlyphRun> runs = layout.glyphRuns();
    if (scale == 1.0) return runs;
    for (QGlyphRun& run : runs) {
        QList<QPointF> positions = run.positions();
        for (QPointF& position : positions) position *= scale;
        const QRawFont shaped = run.rawFont();
        run.setRawFont(exactFace(shaped, shaped.pixelSize() * scale));
        run.setPositions(positions);
        run.setBoundingRect(QRectF(run.boundingRect().topLeft() * scale, run.boundingRect().size() * scale));
    }
    return runs;
}

}  // namespace

QFont system(qreal pixelSize, QFont::Weight weight) {
    return sized({textFamily, chineseFamily}, QFont::SansSerif, pixelSize, weight);
}

QFont mono(qreal pixelSize, QFont::Weight weight) {
    QFont font = sized({monoFamily, chineseFamily}, QFont::Monospace, pixelSize, weight);
    font.setFixedPitch(true);
    return font;
}

qreal pixelSize(const QFont& font) {
    return font.pixelSize() > 0 ? font.pixelSize() : font.pointSizeF() / pointsPerPixel();
}

bool isWholeSize(const QFont& font) {
    const qreal px = pixelSize(font);
    return std::abs(px - std::round(px)) < 1e-3;
}

Metrics::Metrics(const QFont& font) : font_(font) {
    Shaping shaping = shapingOf(font);
    shaped_ = std::move(shaping.font);
    scale_ = shaping.scale;
}

qreal Metrics::horizontalAdvance(const QString& text) const {
    return QFontMetricsF(shaped_).horizontalAdvance(text) * scale_;
}

qreal Metrics::ascent() const { return QFontMetricsF(shaped_).ascent() * scale_; }

qreal Metrics::descent() const { return QFontMetricsF(shaped_).descent() * scale_; }

qreal Metrics::height() const { return QFontMetricsF(shaped_).height() * scale_; }

qreal Metrics::lineSpacing() const { return QFontMetricsF(shaped_).lineSpacing() * scale_; }

qreal Metrics::averageCharWidth() const { return QFontMetricsF(shaped_).averageCharWidth() * scale_; }

QRectF Metrics::boundingRect(const QRectF& rect, int flags, const QString& text) const {
    if (scale_ == 1.0) return QFontMetricsF(font_).boundingRect(rect, flags, text);
    QTextLayout layout(prepared(text, flags), shaped_);
    return layOut(layout, rect, flags, scale_);
}

QString Metrics::elidedText(const QString& text, Qt::TextElideMode mode, qreal width) const {
    return QFontMetricsF(shaped_).elidedText(text, mode, width / scale_);
}

void drawText(QPainter& painter, const QRectF& rect, int flags, const QString& text, const QFont& font) {
    const Shaping shaping = shapingOf(font);
    if (shaping.scale == 1.0) {
        const QFont before = painter.font();
        painter.setFont(font);
        painter.drawText(rect, flags, text);
        painter.setFont(before);
        return;
    }
    QTextLayout layout(prepared(text, flags), shaping.font);
    const QRectF bounds = layOut(layout, rect, flags, shaping.scale);
    const bool clips = !(flags & Qt::TextDontClip) && !rect.contains(bounds);
    painter.save();
    if (clips) painter.setClipRect(rect, Qt::IntersectClip);
    for (const QGlyphRun& run : exactRuns(layout, shaping.scale)) painter.drawGlyphRun(rect.topLeft(), run);
    painter.restore();
}

QList<QGlyphRun> glyphRuns(const QFont& font, const QString& text) {
    const Shaping shaping = shapingOf(font);
    QTextLayout layout(prepared(text, Qt::TextSingleLine), shaping.font);
    layOut(layout, QRectF(), Qt::TextSingleLine, shaping.scale);
    return exactRuns(layout, shaping.scale);
}

}  // namespace quillbeam::Fonts
