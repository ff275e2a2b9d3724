// The two overlay mechanisms with stand-in contents: a popover under its button, a sheet over the
// dimmed window.

#include "Shots.hpp"

#include "QuillbeamWispApp/Overlays/Popover.hpp"
#include "QuillbeamWispApp/Overlays/SheetLayer.hpp"
#include "QuillbeamWispApp/Theme/ContinuousCorners.hpp"
#include "QuillbeamWispApp/Theme/Fonts.hpp"
#include "QuillbeamWispApp/Theme/Symbols.hpp"
#include "QuillbeamWispApp/Theme/Theme.hpp"

#include <QPainter>

namespace quillbeam::shots {
namespace {

// Paints a palette colour and, optionally, a text.
class Filled : public QWidget {
public:
    Filled(const DynamicColor& color, std::optional<std::string> text) : color_(color), text_(std::move(text)) {}

protected:
    void paintEvent(QPaintEvent* /*event*/) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillRect(rect(), color_.on(this));
        if (text_) {
            p.setFont(Fonts::system(12, QFont::DemiBold));
            p.setPen(Theme::txt.on(this));
            p.drawText(rect().adjusted(16, 16, -16, -16), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                       QString::fromStdString(*text_));
        }
    }

private:
    const DynamicColor& color_;
    std::optional<std::string> text_;
};

class SquareButton : public QWidget {
protected:
    void paintEvent(QPaintEvent* /*event*/) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box(rect());
        p.fillPath(continuousRoundedRect(box, 8), Theme::panel2.on(this));
        p.strokePath(continuousBorderPath(box, 8, 1), QPen(Theme::stroke.on(this), 1));
        paintSymbol(p, Symbol::gearshape, box, 13, Theme::muted.on(this));
    }
};

class TransparentText : public QWidget {
protected:
    void paintEvent(QPaintEvent* /*event*/) override {
        QPainter p(this);
        p.setFont(Fonts::system(10, QFont::Bold));
        p.setPen(Theme::faded.on(this));
        p.drawText(QRectF(16, 16, width() - 32, 14), Qt::AlignLeft | Qt::AlignVCenter,
                   QString::fromStdString(L10n::t(L10n::Key::settingsLabel)));
        p.setFont(Fonts::system(11, QFont::Normal));
        p.setPen(Theme::muted.on(this));
        p.drawText(QRectF(16, 40, width() - 32, height() - 56), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                   QString::fromStdString(L10n::t(L10n::Key::popNone)));
    }
};

}  // namespace

QUILLBEAM_SHOT("overlays", "popover") {
    auto window = std::make_unique<Filled>(Theme::ink, std::nullopt);
    auto* button = new SquareButton;
    button->setObjectName(QStringLiteral("settingsButton"));
    button->setParent(window.get());
    button->setGeometry(420, 20, 31, 31);
    auto* content = new TransparentText;
    content->setFixedSize(260, 110);
    auto* popover = new Popover(button, content);
    env.present(std::move(window), QSize(520, 240));
    popover->open();
}

QUILLBEAM_SHOT("overlays", "sheet") {
    auto window = std::make_unique<Filled>(Theme::panel2, L10n::t(L10n::Key::stageHintOffline));
    auto* layer = new SheetLayer(window.get());
    env.present(std::move(window), QSize(640, 460));
    auto* sheet = new Filled(Theme::ink, L10n::t(L10n::Key::flipDetail, {std::string("M")}));
    sheet->setFixedSize(460, 380);
    layer->present(sheet);
}

}  // namespace quillbeam::shots
