#include "QuillbeamWispApp/Theme/Fonts.hpp"

#include <QFontDatabase>
#include <QFontInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QStringList>

namespace quillbeam::Fonts {
namespace {

const QString chineseFallback = QStringLiteral("WenQuanYi Micro Hei");

// QFont takes only whole pixel sizes, so fractional ones (11.5 px) go in as points, converted at the
// logical resolution text is laid out at.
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

// The family the desktop's monospace font resolves to. The platform names it by an alias
// ("monospace") that only fontconfig's substitution turns into a real family.
QString desktopMonospaceFamily() {
    static const QString family = [] {
        QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        font.setStyleHint(QFont::TypeWriter);
        return QFontInfo(font).family();
    }();
    return family;
}

}  // namespace

QFont system(qreal pixelSize, QFont::Weight weight) {
    return sized({QStringLiteral("Inter"), chineseFallback}, QFont::SansSerif, pixelSize, weight);
}

QFont mono(qreal pixelSize, QFont::Weight weight) {
    const QString desktopMono = desktopMonospaceFamily();
    return sized({desktopMono, QStringLiteral("monospace"), QStringLiteral("Inter"), chineseFallback}, QFont::Monospace, pixelSize, weight);
}

qreal pixelSize(const QFont& font) {
    return font.pixelSize() > 0 ? font.pixelSize() : font.pointSizeF() / pointsPerPixel();
}

}  // namespace quillbeam::Fonts
