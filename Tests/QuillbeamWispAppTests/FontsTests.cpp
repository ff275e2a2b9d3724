/*
 * Checks how Fonts measures and draws text, mostly by comparing it with Qt's own metrics and
 * painting. Small helpers paint a string onto a transparent image, once through Fonts::drawText
 * and once through QPainter::drawText, and then read back from the alpha channel how far and how
 * heavily it is inked. Fractional pixel sizes are held against the whole sizes around them, and
 * whole sizes must match Qt exactly. Later tests read the glyph runs to see which family draws a
 * text, for the screen texts in both languages and for the keyboard legends.
 */
#include "QuillbeamWispApp/Screens/Editing/PaintedText.hpp"
#include "QuillbeamWispApp/Screens/Onboarding/GradientButton.hpp"
#include "QuillbeamWispApp/Screens/Onboarding/ThemedLabel.hpp"
#include "QuillbeamWispApp/Theme/Fonts.hpp"
#include "QuillbeamWispApp/Theme/Theme.hpp"
#include "QuillbeamWispAppSupport/WidgetTesting.hpp"
#include "QuillbeamWispCore/L10n.hpp"
#include "QuillbeamWispViewModels/KeyboardLayout.hpp"

#include <QFontInfo>
#include <QFontMetricsF>
#include <QPainter>
#include <QRawFont>
#include <QSet>

#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

namespace quillbeam {
namespace {

const QString sample = QStringLiteral("Press and release Key 1.");

// The same families at a whole pixel size, as Qt draws it by itself.
QFont wholeSize(const QFont& font, int px) {
    QFont whole(font);
    // setPixelSize takes an int, so this is how the tests get the neighbours of a fractional size:
    // the copy keeps family, weight and spacing and differs in size alone.
    whole.setPixelSize(px);
    return whole;
}

// Left and right edge of what is inked (alpha over a half) in an image, in logical pixels.
std::pair<qreal, qreal> inkSpan(const QImage& image) {
    // The starting values are past both ends, so the first inked pixel replaces them. An image
    // with no ink keeps them and gives {width, 0}, which inkWidth turns into a negative width.
    int left = image.width();
    int right = -1;
    for (int y = 0; y < image.height(); ++y) {
        // Reading a row as QRgb relies on 32 bits per pixel, which the ARGB32 images from canvas()
        // have. constScanLine reads without detaching the image's shared data.
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(row[x]) > 127) {
                left = qMin(left, x);
                right = qMax(right, x);
            }
        }
    }
    const qreal dpr = image.devicePixelRatio();
    // right is the index of the last inked column, so one is added to reach its outer edge. At a
    // ratio of 2, inked columns 20 to 59 give the span 10 to 30.
    return {left / dpr, (right + 1) / dpr};
}

qreal inkWidth(const QImage& image) {
    const auto [left, right] = inkSpan(image);
    return right - left;
}

// How much is inked: the sum of alpha over the image, in logical pixels.
qreal inkAmount(const QImage& image) {
    qreal sum = 0;
    for (int y = 0; y < image.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) sum += qAlpha(row[x]) / 255.0;
    }
    // A logical pixel covers the ratio squared in device pixels: at 2x, four opaque pixels count
    // as 1. Amounts taken at different densities can thus be compared.
    return sum / (image.devicePixelRatio() * image.devicePixelRatio());
}

// size is in logical pixels: 420 by 60 at a ratio of 2 becomes 840 by 120 device pixels. The fill
// is needed because a new QImage holds uninitialised memory, and the ink helpers read its alpha.
QImage canvas(QSizeF size, qreal dpr) {
    QImage image((size * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    image.fill(Qt::transparent);
    return image;
}

// Rect, flags and canvas are the same as in drawnByQt, so that the two images can be compared
// pixel for pixel.
QImage drawnWithFonts(const QFont& font, const QString& text, qreal dpr, const QColor& color = Qt::black) {
    QImage image = canvas({420, 60}, dpr);
    QPainter painter(&image);
    painter.setPen(color);
    Fonts::drawText(painter, QRectF(10, 10, 400, 40), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text, font);
    return image;
}

QImage drawnByQt(const QFont& font, const QString& text, qreal dpr) {
    QImage image = canvas({420, 60}, dpr);
    QPainter painter(&image);
    painter.setPen(Qt::black);
    painter.setFont(font);
    painter.drawText(QRectF(10, 10, 400, 40), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
    return image;
}

struct SizeCase {
    qreal px;
    QFont::Weight weight;
};

// The sizes with a fraction that the screens set their texts in.
const std::vector<SizeCase> fractionalSizes = {
    {9.5, QFont::ExtraBold}, {10.5, QFont::Normal}, {11.5, QFont::Normal}, {11.5, QFont::Bold},
    {12.4, QFont::Bold},     {12.5, QFont::DemiBold}, {24.8, QFont::Bold},
};

TEST(FontsTest, AFractionalSizeIsMeasuredAndDrawnAtThatSizeAtEveryDensity) {
    for (const auto& [px, weight] : fractionalSizes) {
        SCOPED_TRACE(px);
        const QFont font = Fonts::system(px, weight);
        // QFont::pixelSize() returns an int, so the fraction has to be read back through
        // Fonts::pixelSize.
        EXPECT_NEAR(Fonts::pixelSize(font), px, 1e-6);
        EXPECT_FALSE(Fonts::isWholeSize(font));
        const int below = static_cast<int>(std::floor(px));
        const int above = below + 1;
        // For 12.4 this gives below 12, above 13 and a fraction of 0.4, so the expected width lies
        // four tenths of the way from the width at 12 to the width at 13.
        const qreal fraction = px - below;

        // Widths go with the size, between the whole sizes around it.
        const qreal at = Fonts::Metrics(font).horizontalAdvance(sample);
        const qreal low = QFontMetricsF(wholeSize(font, below)).horizontalAdvance(sample);
        const qreal high = QFontMetricsF(wholeSize(font, above)).horizontalAdvance(sample);
        EXPECT_NEAR(at, low + fraction * (high - low), 0.01 * at);
        // Height is scaled up from the lower size instead: for 9.5 it is the height at 9 times 9.5
        // / 9, within 0.38 of a pixel.
        EXPECT_NEAR(Fonts::Metrics(font).height(),
                    QFontMetricsF(wholeSize(font, below)).height() * px / below, 0.04 * px);

        // Each run is drawn with a face at the exact size.
        const QList<QGlyphRun> runs = Fonts::glyphRuns(font, sample);
        // The loop below would pass without checking a thing if there were no runs, so an empty
        // list ends the test here.
        ASSERT_FALSE(runs.isEmpty());
        for (const QGlyphRun& run : runs) {
            EXPECT_DOUBLE_EQ(run.rawFont().pixelSize(), px);
            EXPECT_EQ(run.rawFont().familyName(), Fonts::textFamily);
        }

        // And what is inked is as wide as that, where Qt alone draws the nearest whole size.
        for (const qreal dpr : {1.0, 2.0}) {
            SCOPED_TRACE(dpr);
            const qreal ink = inkWidth(drawnWithFonts(font, sample, dpr));
            const qreal inkLow = inkWidth(drawnByQt(wholeSize(font, below), sample, dpr));
            const qreal inkHigh = inkWidth(drawnByQt(wholeSize(font, above), sample, dpr));
            EXPECT_NEAR(ink, inkLow + fraction * (inkHigh - inkLow), 1.5);
            // Confirms the contrast the test rests on: Qt alone rounds 12.4 down to 12, and qRound
            // takes the halves up, so 9.5 is drawn as 10.
            EXPECT_NEAR(inkWidth(drawnByQt(font, sample, dpr)), qRound(px) == below ? inkLow : inkHigh, 0.01);
        }
    }
}

TEST(FontsTest, LetterSpacingInPixelsStaysInPixelsAtAFractionalSize) {
    QFont spaced = Fonts::system(9.5, QFont::ExtraBold);
    const QString badge = QStringLiteral("WAITING");
    // Taken before the spacing is set on the same font. The seven letters of the badge then add 7
    // * 0.5 = 3.5 pixels, with the last letter spaced as well.
    const qreal plain = Fonts::Metrics(spaced).horizontalAdvance(badge);
    spaced.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
    EXPECT_NEAR(Fonts::Metrics(spaced).horizontalAdvance(badge), plain + badge.size() * 0.5, 0.05);
}

TEST(FontsTest, AWholeSizeIsWhatQtResolvesAndDrawsByItself) {
    for (const int px : {8, 10, 11, 13, 20}) {
        const QFont font = Fonts::system(px, QFont::Bold);
        EXPECT_TRUE(Fonts::isWholeSize(font));
        const QFontInfo info(font);
        EXPECT_EQ(info.family(), Fonts::textFamily);
        EXPECT_EQ(info.pixelSize(), px);
        // Unlike the fractional sizes, which are allowed a tolerance, a whole size has to give
        // Qt's own width, and below that the identical image.
        EXPECT_DOUBLE_EQ(Fonts::Metrics(font).horizontalAdvance(sample), QFontMetricsF(font).horizontalAdvance(sample));
        for (const qreal dpr : {1.0, 2.0}) {
            EXPECT_EQ(drawnWithFonts(font, sample, dpr), drawnByQt(font, sample, dpr)) << px << " " << dpr;
        }
    }
}

TEST(FontsTest, WrappedAndAlignedTextStandsWhereItsBoundsSay) {
    const QFont font = Fonts::system(11.5);
    const Fonts::Metrics metrics(font);
    const QString paragraph = QStringLiteral("Quillbeam needs two permissions before it can remap the keys of your pad.");
    const QRectF area(10, 10, 160, 120);
    // The three sets of flags put the paragraph at the top left, in the middle and at the bottom
    // right, so bounds that ignored the alignment would miss the ink in at least one of them.
    for (const int flags : {int(Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap),
                            int(Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextWordWrap),
                            int(Qt::AlignRight | Qt::AlignBottom | Qt::TextWordWrap)}) {
        SCOPED_TRACE(flags);
        const QRectF bounds = metrics.boundingRect(area, flags, paragraph);
        EXPECT_GT(bounds.height(), 2.5 * metrics.height());  // three lines or more
        EXPECT_LE(bounds.width(), area.width());
        EXPECT_TRUE(area.contains(bounds));
        // The area ends 10 pixels inside the canvas on each side, which leaves room for ink that
        // strays out of it to show up.
        QImage image = canvas({180, 140}, 2);
        {
            QPainter painter(&image);
            painter.setPen(Qt::black);
            Fonts::drawText(painter, area, flags, paragraph, font);
        }
        const auto [left, right] = inkSpan(image);
        // One pixel of slack on each side allows for glyphs that reach slightly past their
        // advance. The width check below works the other way and fails if the bounds are much
        // wider than the text.
        EXPECT_GE(left, bounds.left() - 1);
        EXPECT_LE(right, bounds.right() + 1);
        EXPECT_GT(right - left, bounds.width() - 4);
    }
    // A line that fits no width is cut at the edge of the rect; elided text fits within its width.
    const QString elided = metrics.elidedText(paragraph, Qt::ElideRight, 100);
    // U+2026 is the single ellipsis character, not three full stops.
    EXPECT_TRUE(elided.endsWith(QChar(0x2026)));
    EXPECT_LE(metrics.horizontalAdvance(elided), 100);
    // Twice as wide as the rect drawn into, so text running past the rect's right edge at 100
    // would be seen.
    QImage image = canvas({200, 40}, 1);
    {
        QPainter painter(&image);
        painter.setPen(Qt::black);
        Fonts::drawText(painter, QRectF(0, 0, 100, 40), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, paragraph, font);
    }
    EXPECT_LE(inkSpan(image).second, 100);
}

// Texts of the screens set in fractional sizes, drawn by the widgets that show them.
TEST(FontsTest, WidgetsMeasureAndDrawTheirFractionalSizes) {
    const QFont badgeFont = Fonts::system(9.5, QFont::ExtraBold);
    const QFont captionFont = Fonts::system(11.5);
    const QFont buttonFont = Fonts::system(11.5, QFont::Bold);

    ThemedLabel badge(badgeFont, Theme::muted);
    badge.setText(QStringLiteral("WAITING"));
    ThemedLabel caption(captionFont, Theme::muted);
    caption.setText(sample);
    PaintedText painted([] { return sample.toStdString(); }, captionFont, paletteColor(Theme::muted),
                        PaintedText::Wrap::singleLine);
    GradientButton button({.fontSize = 11.5, .padding = QMarginsF(13, 8, 13, 8), .cornerRadius = 9});
    button.setText(QStringLiteral("Open Settings"));

    const auto widthAt = [](const QFont& font, const QString& text) { return Fonts::Metrics(font).horizontalAdvance(text); };
    EXPECT_EQ(badge.sizeHint().width(), std::ceil(widthAt(badgeFont, QStringLiteral("WAITING"))));
    // The width at 10 pixels, the whole size 9.5 rounds to, must be clearly larger. This fails if
    // the label measures itself at the rounded size.
    EXPECT_LT(badge.sizeHint().width(),
              std::floor(QFontMetricsF(wholeSize(badgeFont, 10)).horizontalAdvance(QStringLiteral("WAITING"))));
    EXPECT_EQ(caption.sizeHint().width(), std::ceil(widthAt(captionFont, sample)));
    EXPECT_EQ(painted.sizeHint().width(), std::ceil(widthAt(captionFont, sample)));
    // 26 is the left and right padding of 13 each given to the button above.
    EXPECT_EQ(button.sizeHint().width(), std::ceil(widthAt(buttonFont, QStringLiteral("Open Settings")) + 26));
    EXPECT_EQ(caption.sizeHint().height(), std::ceil(Fonts::Metrics(captionFont).height()));

    // Shows the widget at its own size hint and measures the ink of its rendering. A painted
    // window background would be opaque from edge to edge, and inkWidth would then report the
    // widget's width instead of the text's.
    const auto shownInk = [](QWidget& widget, qreal dpr) {
        testing::showSettled(widget, widget.sizeHint());
        // Only what the widget draws, without the window's background.
        QImage image = canvas(widget.size(), dpr);
        QPainter painter(&image);
        widget.render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
        painter.end();
        return inkWidth(image);
    };
    for (const qreal dpr : {1.0, 2.0}) {
        SCOPED_TRACE(dpr);
        // The reference is drawn in the labels' own colour, since the alpha of the pen affects
        // which edge pixels count as ink.
        const QColor muted = Theme::muted.on(&caption);
        const qreal exact = inkWidth(drawnWithFonts(captionFont, sample, dpr, muted));
        // Makes sure the exact width and Qt's width at 12 are more than 4 pixels apart; otherwise
        // the tolerance of 0.5 below could not tell them apart.
        EXPECT_LT(exact, inkWidth(drawnByQt(wholeSize(captionFont, 12), sample, dpr)) - 4);
        EXPECT_NEAR(shownInk(caption, dpr), exact, 0.5);
        EXPECT_NEAR(shownInk(painted, dpr), exact, 0.5);
        EXPECT_NEAR(shownInk(badge, dpr), inkWidth(drawnWithFonts(badgeFont, QStringLiteral("WAITING"), dpr, muted)), 0.5);
    }
}

// The family each character is drawn from, by the runs that draw it.
QSet<QString> familiesOf(const QFont& font, const QString& text) {
    QSet<QString> families;
    for (const QGlyphRun& run : Fonts::glyphRuns(font, text)) {
        // Glyph index 0 is the font's "missing glyph" box. EXPECT does not return, so the
        // remaining families are still collected.
        EXPECT_FALSE(run.glyphIndexes().contains(0)) << text.toStdString() << " has a glyph missing from "
                                                     << run.rawFont().familyName().toStdString();
        families.insert(run.rawFont().familyName());
    }
    return families;
}

TEST(FontsTest, ChineseTextsComeFromTheChineseFamilyInEveryWeight) {
    const QString chinese = QStringLiteral("未检测到");
    // Order matters: Qt tries the families in turn, so Latin letters come from the first and the
    // characters it lacks fall through to the Chinese one.
    EXPECT_EQ(Fonts::system(13).families(), (QStringList{Fonts::textFamily, Fonts::chineseFamily}));
    EXPECT_EQ(familiesOf(Fonts::system(13, QFont::DemiBold), QStringLiteral("未检测到 Tryad")),
              (QSet<QString>{Fonts::chineseFamily, Fonts::textFamily}));

    // Heavier weights draw heavier strokes in Chinese as in Latin text.
    const auto ink = [](const QString& text, QFont::Weight weight, qreal px) {
        return inkAmount(drawnWithFonts(Fonts::system(px, weight), text, 1));
    };
    // One fractional and one whole size, as Fonts treats the two differently.
    for (const qreal px : {11.5, 13.0}) {
        for (const QString& text : {chinese, QStringLiteral("Tryad")}) {
            SCOPED_TRACE(text.toStdString() + " " + std::to_string(px));
            // If a weight fell back to the regular face, its ink would equal this amount, so 15
            // per cent more proves that a heavier face was used.
            const qreal regular = ink(text, QFont::Normal, px);
            EXPECT_GT(ink(text, QFont::DemiBold, px), 1.15 * regular);
            EXPECT_GT(ink(text, QFont::Bold, px), 1.15 * regular);
            EXPECT_GT(ink(text, QFont::Black, px), 1.15 * regular);
        }
    }

    // Every text of the screens in both languages is drawn from the two families, with no glyph
    // missing.
    for (const AppLanguage language : allAppLanguages()) {
        for (const L10n::Key key : L10n::allKeys()) {
            // The length is passed along with the data, so the conversion does not depend on a
            // terminating null.
            const QString text = QString::fromUtf8(L10n::text(key, language).data(),
                                                   static_cast<qsizetype>(L10n::text(key, language).size()));
            for (const QString& family : familiesOf(Fonts::system(13, QFont::Bold), text)) {
                EXPECT_TRUE(family == Fonts::textFamily || family == Fonts::chineseFamily)
                    << text.toStdString() << ": " << family.toStdString();
            }
        }
    }
}

TEST(FontsTest, MonospaceIsTheNamedFixedPitchFamilyWithTheModifierGlyphsOfItsOwn) {
    const QFont font = Fonts::mono(15, QFont::Bold);
    // What the app asks for names no alias the desktop resolves as it likes.
    EXPECT_EQ(font.families(), (QStringList{Fonts::monoFamily, Fonts::chineseFamily}));
    const QFontInfo info(font);
    EXPECT_EQ(info.family(), Fonts::monoFamily);
    EXPECT_TRUE(info.fixedPitch());
    EXPECT_EQ(info.pixelSize(), 15);
    EXPECT_EQ(familiesOf(font, QStringLiteral("⌘⇧⌥⌃ C ⌥RSpace A+B")), QSet<QString>{Fonts::monoFamily});
    // Every legend of the on-screen keyboard, in the keycaps' face and in the preview's.
    for (const auto& row : KeyboardLayout::rows()) {
        for (const KeyDef& key : row) {
            const QString label = QString::fromStdString(key.label);
            // Taking the expected family away and comparing with the empty set also lets a label
            // without any glyph runs pass, which a direct comparison with the family would not.
            EXPECT_EQ(familiesOf(font, label) - QSet<QString>{Fonts::monoFamily}, QSet<QString>{}) << key.label;
            EXPECT_EQ(familiesOf(Fonts::system(13, QFont::DemiBold), label) - QSet<QString>{Fonts::textFamily},
                      QSet<QString>{})
                << key.label;
        }
    }
    // The monospace family lacks these characters, so the whole text must come from the second
    // family in the list.
    EXPECT_EQ(familiesOf(font, QStringLiteral("点击下方的键")), QSet<QString>{Fonts::chineseFamily});
}

}  // namespace
}  // namespace quillbeam
