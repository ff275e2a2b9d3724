// The drawing ground: every palette colour, the brand gradient, the fonts and the symbols.

#include "Shots.hpp"

#include "QuillbeamWispApp/Theme/ContinuousCorners.hpp"
#include "QuillbeamWispApp/Theme/Fonts.hpp"
#include "QuillbeamWispApp/Theme/Symbols.hpp"
#include "QuillbeamWispApp/Theme/Theme.hpp"

#include <QPainter>

#include <array>
#include <utility>

namespace quillbeam::shots {
namespace {

struct NamedColor {
    const char* name;
    const DynamicColor* color;
};

constexpr std::array<NamedColor, 15> dynamicColors = {{
    {"ink", &Theme::ink},
    {"panel", &Theme::panel},
    {"panel2", &Theme::panel2},
    {"stroke", &Theme::stroke},
    {"txt", &Theme::txt},
    {"muted", &Theme::muted},
    {"faded", &Theme::faded},
    {"brand", &Theme::brand},
    {"brandHi", &Theme::brandHi},
    {"brandSoft", &Theme::brandSoft},
    {"good", &Theme::good},
    {"stageGlow", &Theme::stageGlow},
    {"keycap", &Theme::keycap},
    {"dotGrid", &Theme::dotGrid},
    {"padShadow", &Theme::padShadow},
}};

class PaletteBoard : public QWidget {
protected:
    void paintEvent(QPaintEvent* /*event*/) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillRect(rect(), Theme::ink.on(this));
        p.setFont(Fonts::system(11, QFont::DemiBold));
        const auto swatch = [&](QPointF at, const QString& name, QBrush fill) {
            const QRectF box(at, QSizeF(120, 44));
            p.fillPath(continuousRoundedRect(box, 9), fill);
            p.strokePath(continuousBorderPath(box, 9, 1), QPen(Theme::stroke.on(this), 1));
            p.setPen(Theme::txt.on(this));
            p.drawText(QRectF(at.x(), at.y() + 48, 120, 16), Qt::AlignLeft | Qt::AlignVCenter, name);
        };
        for (std::size_t i = 0; i < dynamicColors.size(); ++i) {
            const QPointF at(20 + static_cast<qreal>(i % 5) * 136, 20 + static_cast<qreal>(i / 5) * 76);
            swatch(at, QString::fromLatin1(dynamicColors.at(i).name), dynamicColors.at(i).color->on(this));
        }
        const std::array<std::pair<const char*, QColor>, 3> fixed = {
            {{"padLabel", Theme::padLabel()}, {"padLegend", Theme::padLegend()}, {"padLegendSelected", Theme::padLegendSelected()}}};
        for (std::size_t i = 0; i < fixed.size(); ++i) {
            swatch(QPointF(20 + static_cast<qreal>(i) * 136, 248), QString::fromLatin1(fixed.at(i).first), fixed.at(i).second);
        }
        const QRectF gradientBox(428, 248, 256, 44);
        p.fillPath(continuousRoundedRect(gradientBox, 9), Theme::wispGradient(gradientBox, this));
        p.setPen(Theme::txt.on(this));
        p.drawText(QRectF(428, 296, 256, 16), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("wispGradient"));
    }
};

class TypeBoard : public QWidget {
protected:
    void paintEvent(QPaintEvent* /*event*/) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillRect(rect(), Theme::ink.on(this));
        qreal y = 20;
        const auto line = [&](const QFont& font, const QColor& color, const QString& text) {
            p.setPen(color);
            const qreal h = Fonts::Metrics(font).height();
            Fonts::drawText(p, QRectF(20, y, width() - 40, h), Qt::AlignLeft | Qt::AlignVCenter, text, font);
            y += h + 8;
        };
        const QString sample = QString::fromStdString(L10n::t(L10n::Key::onboardTitle));
        line(Fonts::system(20, QFont::Bold), Theme::txt.on(this), sample);
        line(Fonts::system(13, QFont::Bold), Theme::txt.on(this), QString::fromStdString(L10n::t(L10n::Key::step1Title)));
        line(Fonts::system(11.5), Theme::muted.on(this), QString::fromStdString(L10n::t(L10n::Key::heroCaption)));
        line(Fonts::system(10, QFont::Black), Theme::brandSoft.on(this), QString::fromStdString(L10n::t(L10n::Key::setupLabel)));
        line(Fonts::mono(15, QFont::Bold), Theme::brandSoft.on(this), QStringLiteral("⌘⇧C  ⌥RSpace  A+B"));

        y += 8;
        const std::array<Symbol, 8> all = {Symbol::keyboardFill, Symbol::keyboard, Symbol::arrowClockwise, Symbol::gearshape,
                                           Symbol::waveformAndMic, Symbol::checkmarkCircleFill, Symbol::plus, Symbol::arrowUpToLine};
        const std::array<std::pair<qreal, QFont::Weight>, 3> sizes = {
            {{9.5, QFont::DemiBold}, {12, QFont::Normal}, {24, QFont::Normal}}};
        for (const auto& [size, weight] : sizes) {
            qreal x = 20;
            for (const Symbol symbol : all) {
                const QSizeF box = symbolSize(symbol, size);
                paintSymbol(p, symbol, QRectF(QPointF(x, y), box), size, Theme::txt.on(this), weight);
                x += box.width() + 14;
            }
            y += size + 14;
        }
        const QRectF button(20, y, 150, 30);
        p.fillPath(continuousRoundedRect(button, 9), Theme::wispGradient(button, this));
        paintSymbol(p, Symbol::arrowUpToLine, QRectF(button.left() + 18, button.top(), 14, 30), 12, Qt::white);
        p.setPen(Qt::white);
        Fonts::drawText(p, button.adjusted(38, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                        QString::fromStdString(L10n::t(L10n::Key::writeToPad)), Fonts::system(11.5, QFont::Bold));
    }
};

}  // namespace

QUILLBEAM_SHOT("palette", "swatches") { env.present(std::make_unique<PaletteBoard>(), QSize(704, 324)); }

QUILLBEAM_SHOT("palette", "typeAndSymbols") { env.present(std::make_unique<TypeBoard>(), QSize(520, 320)); }

}  // namespace quillbeam::shots
