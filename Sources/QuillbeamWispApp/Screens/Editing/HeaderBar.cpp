#include "QuillbeamWispApp/Screens/Editing/HeaderBar.hpp"

#include "QuillbeamWispApp/Components/BrandWordmark.hpp"
#include "QuillbeamWispApp/Screens/Editing/EditingTexts.hpp"
#include "QuillbeamWispApp/Screens/Editing/EditingViewState.hpp"
#include "QuillbeamWispApp/Theme/Fonts.hpp"
#include "QuillbeamWispApp/Theme/Theme.hpp"
#include "QuillbeamWispCore/L10n.hpp"
#include "QuillbeamWispViewModels/DeviceListViewModel.hpp"

#include <QHBoxLayout>
#include <QPainter>

namespace quillbeam {
QColor linkColor(const PadLink& link, const QWidget* widget) {
    switch (link.kind()) {
        case PadLink::Kind::usb: return Theme::good.on(widget);
        case PadLink::Kind::wireless: return Theme::brandSoft.on(widget);
        case PadLink::Kind::disconnected: break;
    }
    return Theme::muted.on(widget);
}

HeaderBar::HeaderBar(DeviceListViewModel& deviceList, EditingViewState& state, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("editing.header"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    auto* wordmark = new BrandWordmark(wordmarkHeight, AppResources::shared(), this);
    wordmark->setObjectName(QStringLiteral("editing.header.wordmark"));

    ContentRow chipContent;
    chipContent.dot = true;
    chipContent.spacing = 7;
    chipContent.text = [&deviceList] { return chipTitle(deviceList.padLink()); };
    chipContent.font = Fonts::system(11.5, QFont::DemiBold);
    chip_ = new SurfaceButton(
        chipContent, {QMarginsF(12, 5, 12, 5), 999},
        [&deviceList](const QWidget* widget) {
            return SurfaceLooks{SurfaceLooks::Fill::color, Theme::panel2.on(widget), Theme::txt.on(widget),
                                Theme::stroke.on(widget), linkColor(deviceList.padLink(), widget)};
        },
        this);
    chip_->setObjectName(QStringLiteral("editing.header.deviceChip"));
    connect(chip_, &QAbstractButton::clicked, this,
            [&state] { state.setShowDevicePopover(!state.showDevicePopover()); });

    ContentRow gear;
    gear.symbol = Symbol::gearshape;
    gear.symbolPointSize = 13;
    SurfaceShape square{{}, 8};
    square.fixedSize = QSizeF(31, 31);
    settings_ = new SurfaceButton(
        gear, square,
        [](const QWidget* widget) {
            return SurfaceLooks{SurfaceLooks::Fill::color,
                                Theme::panel2.on(widget),
                                Theme::muted.on(widget),
                                Theme::stroke.on(widget),
                                {}};
        },
        this);
    settings_->setObjectName(QStringLiteral("editing.header.settingsButton"));
    settings_->setAccessibleText([] { return L10n::t(L10n::Key::settingsLabel); });
    connect(settings_, &QAbstractButton::clicked, this,
            [&state] { state.setShowSettingsPopover(!state.showSettingsPopover()); });

    ContentRow badgeContent;
    badgeContent.text = [] { return L10n::t(L10n::Key::active); };
    badgeContent.font = Fonts::system(12.5, QFont::Bold);
    badge_ = new SurfaceButton(
        badgeContent, {QMarginsF(15, 8, 15, 8), 9},
        [](const QWidget*) {
            return SurfaceLooks{SurfaceLooks::Fill::gradient, {}, Qt::white, Qt::transparent, {}};
        },
        this);
    badge_->setObjectName(QStringLiteral("editing.header.activeBadge"));
    // A badge that looks like a button and does nothing when pressed.

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(22, 14, 22, 14);
    row->setSpacing(13);
    row->addWidget(wordmark, 0, Qt::AlignVCenter);
    row->addWidget(chip_, 0, Qt::AlignVCenter);
    row->addStretch(1);
    row->addWidget(settings_, 0, Qt::AlignVCenter);
    row->addWidget(badge_, 0, Qt::AlignVCenter);
}

void HeaderBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Theme::panel.on(this));
    painter.fillRect(QRectF(0, height() - 1, width(), 1), Theme::stroke.on(this));
}

}  // namespace quillbeam
