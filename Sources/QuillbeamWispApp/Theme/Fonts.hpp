#pragma once

// The application's fonts, by pixel size: a size in points of the screens is the same number of
// logical pixels (13 pt is a 13 px font). Families are asked of fontconfig by name.

#include <QFont>

namespace quillbeam::Fonts {

// Inter, with WenQuanYi Micro Hei for the Chinese texts.
QFont system(qreal pixelSize, QFont::Weight weight = QFont::Normal);
// The desktop's monospace font ("monospaced design"), with the same Chinese fallback.
QFont mono(qreal pixelSize, QFont::Weight weight = QFont::Normal);

// The font's size in logical pixels, whichever way it was set.
qreal pixelSize(const QFont& font);

}  // namespace quillbeam::Fonts
