#include "QuillbeamWispApp/Screens/Editing/MappingScreen.hpp"

#include "QuillbeamWispApp/Overlays/Popover.hpp"
#include "QuillbeamWispApp/Overlays/SheetLayer.hpp"
#include "QuillbeamWispApp/Screens/Editing/DevicePopover.hpp"
#include "QuillbeamWispApp/Screens/Editing/DiscoverySheet.hpp"
#include "QuillbeamWispApp/Screens/Editing/EditingControls.hpp"
#include "QuillbeamWispApp/Screens/Editing/HeaderBar.hpp"
#include "QuillbeamWispApp/Screens/Editing/KeyboardPickerSheet.hpp"
#include "QuillbeamWispApp/Screens/Editing/ModeTabs.hpp"
#include "QuillbeamWispApp/Screens/Editing/PadStageView.hpp"
#include "QuillbeamWispApp/Screens/Editing/RightColumn.hpp"
#include "QuillbeamWispApp/Screens/Editing/SettingsPopover.hpp"
#include "QuillbeamWispApp/Theme/Theme.hpp"
#include "QuillbeamWispViewModels/DeviceListViewModel.hpp"
#include "QuillbeamWispViewModels/DiscoveryViewModel.hpp"
#include "QuillbeamWispViewModels/MappingViewModel.hpp"
#include "QuillbeamWispViewModels/ProfileListViewModel.hpp"
#include "QuillbeamWispViewModels/SettingsStore.hpp"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include <set>
#include <utility>
#include <vector>

namespace quillbeam {
namespace {

// The wizard always walks the pad's three keys, whatever the edited layout holds.
const std::vector<int> kDiscoveryKeyIds{1, 2, 3};

}  // namespace

MappingScreen::MappingScreen(MappingScreenInputs inputs, MappingScreenServices services, QWidget* parent)
    : QWidget(parent),
      inputs_(std::move(inputs)),
      services_(std::move(services)),
      bridge_(*this, [this] { redraw(); }) {
    setObjectName(QStringLiteral("editing"));
    // The focus a window hands out when it opens rests here, not on a control that Space would
    // press; Tab goes on to the controls.
    setFocusPolicy(Qt::TabFocus);

    header_ = new HeaderBar(inputs_.deviceList, state_, this);
    tabs_ = new ModeTabStrip(inputs_.profiles, this);
    stage_ = new PadStageView(
        inputs_.vm, inputs_.profiles, inputs_.deviceList, state_, services_.loop,
        [this](const std::string& modeId) { openDiscovery(modeId); }, this);
    rightColumn_ = new RightColumn(inputs_.vm, inputs_.profiles, inputs_.deviceList, state_, inputs_.serialLink,
                                   services_.loop, services_.background, this);

    auto* content = new QHBoxLayout;
    content->setContentsMargins(contentInset, contentInset, contentInset, contentInset);
    content->setSpacing(contentSpacing);
    content->addWidget(stage_, 1);
    // The column is as tall as the row, so a line appearing in a panel moves nothing above it.
    content->addWidget(rightColumn_);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(header_);
    column->addWidget(tabs_);
    column->addLayout(content, 1);

    devicePopover_ = new Popover(&header_->deviceChip(), new DevicePopover(inputs_.deviceList));
    settingsPopover_ = new Popover(&header_->settingsButton(), new SettingsPopover(inputs_.settings));
    // A click elsewhere (or Escape) closes a popover; its flag follows.
    connect(devicePopover_, &Popover::closed, this, [this] {
        if (state_.showDevicePopover()) state_.setShowDevicePopover(false);
    });
    connect(settingsPopover_, &Popover::closed, this, [this] {
        if (state_.showSettingsPopover()) state_.setShowSettingsPopover(false);
    });

    sheets_ = new SheetLayer(this);
    connect(sheets_, &SheetLayer::dismissed, this, [this] { sheetDismissed(); });

    lastActiveId_ = inputs_.profiles.activeId();
    bridge_.observe(inputs_.vm);
    bridge_.observe(inputs_.profiles);
    bridge_.observe(inputs_.deviceList);
    bridge_.observe(inputs_.settings);
    bridge_.observe(state_);
}

MappingScreen::~MappingScreen() {
    // A sheet's content observes the wizard held in the view state, which goes before the
    // children would; the popovers' content observes the screen's models.
    delete sheets_;
    delete devicePopover_.data();
    delete settingsPopover_.data();
}

void MappingScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    refreshDiscoveredModes();
}

void MappingScreen::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Theme::ink.on(this));
}

void MappingScreen::redraw() {
    if (redrawing_) {
        redrawAgain_ = true;
        return;
    }
    redrawing_ = true;
    do {
        redrawAgain_ = false;
        redrawOnce();
    } while (redrawAgain_);
    redrawing_ = false;
}

void MappingScreen::redrawOnce() {
    tabs_->sync();
    relabelAll(*this);
    relabelAll(*devicePopover_->content());
    relabelAll(*settingsPopover_->content());
    followPopovers();
    followSheets();
    watchDiscovery();

    // The discovery sheet went away, whichever way: drop its wizard, read the modes again.
    if (lastShowDiscovery_ && !state_.showDiscovery()) {
        lastShowDiscovery_ = false;
        state_.setDiscoveryVM(nullptr);
        refreshDiscoveredModes();
    }
    lastShowDiscovery_ = state_.showDiscovery();

    if (inputs_.profiles.activeId() != lastActiveId_) {
        lastActiveId_ = inputs_.profiles.activeId();
        refreshDiscoveredModes();
    }
    updateGeometry();
    update();
}

void MappingScreen::followPopovers() {
    if (devicePopover_->isOpen() != state_.showDevicePopover()) devicePopover_->setOpen(state_.showDevicePopover());
    if (settingsPopover_->isOpen() != state_.showSettingsPopover()) {
        settingsPopover_->setOpen(state_.showSettingsPopover());
    }
}

void MappingScreen::followSheets() {
    if (presented_ == Sheet::keyboardPicker && !state_.showKeyboardPicker()) present(Sheet::none);
    if (presented_ == Sheet::discovery && !state_.showDiscovery()) present(Sheet::none);
    // One sheet at a time: a flag raised while the other sheet is up waits for it to go.
    if (presented_ == Sheet::none && state_.showKeyboardPicker()) present(Sheet::keyboardPicker);
    if (presented_ == Sheet::none && state_.showDiscovery() && state_.discoveryVM()) present(Sheet::discovery);
}

void MappingScreen::present(Sheet sheet) {
    // Marked first, so the layer's own dismissal signal finds nothing left to clear.
    presented_ = sheet;
    switch (sheet) {
        case Sheet::none: sheets_->dismiss(); break;
        case Sheet::keyboardPicker:
            // A fresh sheet with each presentation: its selection starts empty.
            sheets_->present(new KeyboardPickerSheet(inputs_.vm, state_.showKeyboardPickerBinding()),
                             SheetLayer::EscapeKey::dismisses);
            break;
        case Sheet::discovery:
            sheets_->present(new DiscoverySheet(*state_.discoveryVM(), state_.showDiscoveryBinding()),
                             SheetLayer::EscapeKey::dismisses);
            break;
    }
}

void MappingScreen::sheetDismissed() {
    // The layer closed a sheet by itself (Escape): treated like the sheet's own close.
    const Sheet closed = presented_;
    presented_ = Sheet::none;
    if (closed == Sheet::keyboardPicker) state_.setShowKeyboardPicker(false);
    if (closed == Sheet::discovery) state_.setShowDiscovery(false);
}

void MappingScreen::refreshDiscoveredModes() {
    std::set<std::string> modes;
    if (inputs_.signatures) {
        for (const StoredDeviceSignatures& record : inputs_.signatures->load()) {
            if (record.modeId) modes.insert(*record.modeId);
        }
    }
    state_.setDiscoveredModeIds(std::move(modes));
}

void MappingScreen::openDiscovery(const std::string& modeId) {
    state_.openDiscovery(std::make_unique<DiscoveryViewModel>(
        modeId, inputs_.engine, services_.makeCapturer(), inputs_.enumerator, inputs_.signatures, kDiscoveryKeyIds));
}

void MappingScreen::watchDiscovery() {
    DiscoveryViewModel* const wizard = state_.discoveryVM();
    // The same address with a dead subscription is a new wizard in the old one's place.
    if (wizard == watchedWizard_ && (wizard == nullptr || discoverySaved_.active())) return;
    watchedWizard_ = wizard;
    discoverySaved_.reset();
    if (!wizard) return;
    // Once saved, the discovered codes reach the edited pad at once, so its keys can be recorded
    // and assigned without waiting for another selection.
    discoverySaved_ = wizard->subscribeScoped([this, wizard, saved = false]() mutable {
        if (saved || wizard->step() != DiscoveryViewModel::Step::done()) return;
        saved = true;
        inputs_.vm.reloadSignatures();
    });
}

}  // namespace quillbeam
