#pragma once

// The application's fonts, by pixel size: a size in points of the screens is the same number of
// logical pixels (13 pt is a 13 px font). Families are named, never left to the desktop's aliases,
// and the install step puts each of them on the machine.
//
// QFont resolves every size to a whole pixel size (10.5 px is drawn at 11). So a text is measured
// with `Metrics` and drawn with `drawText`, which keep the exact size: a fractional size is shaped
// at four times the size and drawn with the glyphs of each run's own face at the exact size. A
// whole size takes Qt's own path. Qt's widgets that draw a font themselves (QLineEdit, QLabel)
// draw it at the whole size, so they are given whole sizes.

#include <QFont>
#include <QGlyphRun>
#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QString>

class QPainter;

namespace quillbeam::Fonts {

inline const QString textFamily = QStringLiteral("Inter");
// Simplified Chinese, in every weight the screens use.
inline const QString chineseFamily = QStringLiteral("Noto Sans CJK SC");
// Fixed-pitch, with the modifier glyphs ⌘ ⇧ ⌥ ⌃ of its own.
inline const QString monoFamily = QStringLiteral("DejaVu Sans Mono");

// Inter, with Noto Sans CJK SC for the Chinese texts.
QFont system(qreal pixelSize, QFont::Weight weight = QFont::Normal);
// DejaVu Sans Mono, with the same Chinese fallback.
QFont mono(qreal pixelSize, QFont::Weight weight = QFont::Normal);

// The font's size in logical pixels, whichever way it was set; fractions kept.
qreal pixelSize(const QFont& font);
// Whether Qt draws the font at its size by itself.
bool isWholeSize(const QFont& font);

// QFontMetricsF at the font's exact size. The flags are those of QPainter::drawText: alignment,
// Qt::TextSingleLine, Qt::TextWordWrap, Qt::TextDontClip.
class Metrics {
public:
    explicit Metrics(const QFont& font);

    [[nodiscard]] qreal horizontalAdvance(const QString& text) const;
    [[nodiscard]] qreal ascent() const;
    [[nodiscard]] qreal descent() const;
    // One line: ascent and descent.
    [[nodiscard]] qreal height() const;
    [[nodiscard]] qreal lineSpacing() const;
    [[nodiscard]] qreal averageCharWidth() const;
    // Where drawText(rect, flags, text) puts the text.
    [[nodiscard]] QRectF boundingRect(const QRectF& rect, int flags, const QString& text) const;
    [[nodiscard]] QString elidedText(const QString& text, Qt::TextElideMode mode, qreal width) const;

private:
    QFont font_;
    QFont shaped_;  // what the text is shaped with
    qreal scale_;   // from the shaped size to the exact one
};

// The text in `rect` as QPainter::drawText(rect, flags, text) places it, at the font's exact size,
// in the painter's pen. The painter's font is left as it was.
void drawText(QPainter& painter, const QRectF& rect, int flags, const QString& text, const QFont& font);

// The glyphs drawText draws for one line of `text`, laid from (0, 0) at its top left: each run
// names the face and the pixel size it is drawn with.
QList<QGlyphRun> glyphRuns(const QFont& font, const QString& text);

}  // namespace quillbeam::Fonts
