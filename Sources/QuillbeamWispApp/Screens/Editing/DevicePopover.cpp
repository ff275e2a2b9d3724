#include "QuillbeamWispApp/Screens/Editing/DevicePopover.hpp"

#include "QuillbeamWispApp/Screens/Editing/HeaderBar.hpp"
#include "QuillbeamWispApp/Theme/Fonts.hpp"
#include "QuillbeamWispApp/Theme/Theme.hpp"
#include "QuillbeamWispCore/L10n.hpp"
#include "QuillbeamWispViewModels/DeviceListViewModel.hpp"

#include <QVBoxLayout>

namespace quillbeam {
namespace {

using TextKey = L10n::Key;

// The pad's model name beside the USB dot; a name, not a text of the table.
constexpr const char* kModelName = "Tryad";

std::string linkDetail(const PadLink& link) {
    switch (link.kind()) {
        case PadLink::Kind::usb: return L10n::t(TextKey::popUSB);
        case PadLink::Kind::wireless: return L10n::t(TextKey::popWireless);
        case PadLink::Kind::disconnected: break;
    }
    return L10n::t(TextKey::popNone);
}

std::string padName(const PadLink& link) {
    if (const auto* wireless = link.asWireless()) return wireless->enumeratedName;
    return kModelName;
}

}  // namespace

DevicePopover::DevicePopover(DeviceListViewModel& deviceList, QWidget* parent)
    : QWidget(parent), deviceList_(deviceList) {
    setObjectName(QStringLiteral("editing.devicePopover"));
    setFixedWidth(panelWidth);

    auto* section = new PaintedText([] { return L10n::t(TextKey::deviceLabel); }, Fonts::system(10, QFont::Bold),
                                    paletteColor(Theme::faded), PaintedText::Wrap::singleLine, this);
    section->setObjectName(QStringLiteral("editing.devicePopover.section"));

    ContentRow row;
    row.dot = true;
    row.spacing = 7;
    row.text = [&deviceList] { return padName(deviceList.padLink()); };
    row.font = Fonts::system(12.5, QFont::DemiBold);
    padRow_ = new ContentLabel(
        row, paletteColor(Theme::txt),
        [&deviceList](const QWidget* widget) { return linkColor(deviceList.padLink(), widget); }, this);
    padRow_->setObjectName(QStringLiteral("editing.devicePopover.pad"));

    noneTitle_ = new PaintedText([] { return L10n::t(TextKey::chipNone); }, Fonts::system(12.5, QFont::DemiBold),
                                 paletteColor(Theme::txt), PaintedText::Wrap::wraps, this);
    noneTitle_->setObjectName(QStringLiteral("editing.devicePopover.none"));

    auto* detail = new PaintedText([&deviceList] { return linkDetail(deviceList.padLink()); }, Fonts::system(11),
                                   paletteColor(Theme::muted), PaintedText::Wrap::wraps, this);
    detail->setObjectName(QStringLiteral("editing.devicePopover.detail"));

    ContentRow refreshContent;
    refreshContent.symbol = Symbol::arrowClockwise;
    refreshContent.symbolPointSize = 11;
    refreshContent.symbolWeight = QFont::DemiBold;
    refreshContent.spacing = 6;
    refreshContent.text = [] { return L10n::t(TextKey::refresh); };
    refreshContent.font = Fonts::system(11.5, QFont::Bold);
    refresh_ = new SurfaceButton(
        refreshContent, {QMarginsF(12, 7, 12, 7), 8},
        [](const QWidget* widget) {
            return SurfaceLooks{SurfaceLooks::Fill::color,
                                Theme::panel2.on(widget),
                                Theme::txt.on(widget),
                                Theme::stroke.on(widget),
                                {}};
        },
        this);
    refresh_->setObjectName(QStringLiteral("editing.devicePopover.refresh"));
    // The popover stays open: the device list's notification redraws it with the new link.
    connect(refresh_, &QAbstractButton::clicked, this, [&deviceList] { deviceList.refresh(); });

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);
    column->addWidget(section, 0, Qt::AlignLeft);
    column->addWidget(padRow_, 0, Qt::AlignLeft);
    column->addWidget(noneTitle_);
    column->addWidget(detail);
    column->addWidget(new Divider(this));
    column->addWidget(refresh_, 0, Qt::AlignLeft);
    relabel();
}

void DevicePopover::relabel() {
    const bool linked = deviceList_.padLink().kind() != PadLink::Kind::disconnected;
    padRow_->setVisible(linked);
    noneTitle_->setVisible(!linked);
    updateGeometry();
    update();
}

QSize DevicePopover::sizeHint() const { return {panelWidth, heightForWidthOf(*layout(), panelWidth)}; }

}  // namespace quillbeam
