#pragma once

// The system symbols the screens name, as our own vector icons. A symbol at point size p stands in a
// box p points high (wider for the keyboards and the waveform); its strokes thicken with the weight.

#include <QColor>
#include <QFont>
#include <QPainterPath>
#include <QPixmap>
#include <QRectF>
#include <QSizeF>

#include <optional>
#include <string_view>

class QPainter;

namespace quillbeam {

enum class Symbol {
    keyboardFill,         // "keyboard.fill"
    keyboard,             // "keyboard"
    arrowClockwise,       // "arrow.clockwise"
    gearshape,            // "gearshape"
    waveformAndMic,       // "waveform.and.mic"
    checkmarkCircleFill,  // "checkmark.circle.fill"
    plus,                 // "plus"
    arrowUpToLine,        // "arrow.up.to.line"
};

// The symbol of a system symbol name ("keyboard.fill"); none for a name not drawn here.
std::optional<Symbol> symbolNamed(std::string_view name);
std::string_view symbolName(Symbol symbol);

// The box the symbol takes at `pointSize`.
QSizeF symbolSize(Symbol symbol, qreal pointSize);
// The symbol as one filled path in its box, whose top-left corner is the origin.
QPainterPath symbolPath(Symbol symbol, qreal pointSize, QFont::Weight weight = QFont::Normal);
// Fills the symbol centred in `area`.
void paintSymbol(QPainter& painter, Symbol symbol, const QRectF& area, qreal pointSize, const QColor& color,
                 QFont::Weight weight = QFont::Normal);
// The symbol as an image (a tray icon, an item of a menu) at the given pixel density.
QPixmap symbolPixmap(Symbol symbol, qreal pointSize, const QColor& color, QFont::Weight weight = QFont::Normal,
                     qreal devicePixelRatio = 1.0);

}  // namespace quillbeam
