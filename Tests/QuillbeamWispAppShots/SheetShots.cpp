// The discovery sheet at each step of a discovery on the simulated desktop, with its errors, and
// the keyboard-picker sheet empty, with modifiers and with a chord; each alone and once in the
// editing screen's sheet layer.

#include "Shots.hpp"

#include "QuillbeamWispAppTests/Editing/EditingWorld.hpp"

#include "QuillbeamWispApp/Screens/Editing/DiscoverySheet.hpp"
#include "QuillbeamWispApp/Screens/Editing/KeyboardPickerSheet.hpp"
#include "QuillbeamWispApp/Overlays/Popover.hpp"  // MappingScreen.hpp dereferences its popovers inline
#include "QuillbeamWispApp/Screens/Editing/MappingScreen.hpp"
#include "QuillbeamWispViewModels/DiscoveryViewModel.hpp"
#include "QuillbeamWispViewModels/ProfileListViewModel.hpp"

#include <QVBoxLayout>

#include <chrono>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace quillbeam::shots {
namespace {

using namespace std::chrono_literals;

constexpr QSize kWindow{1000, 680};

// Owns the simulated desktop behind a sheet for as long as the shot is rendered, and the flag the
// sheet clears.
class SheetHost : public QWidget {
public:
    explicit SheetHost(ShotEnv& env) : world(env.loop, env.language) {}
    // The sheets observe the world's models: they go first.
    ~SheetHost() override { qDeleteAll(findChildren<QWidget*>(Qt::FindDirectChildrenOnly)); }

    std::unique_ptr<DiscoveryViewModel> makeWizard(const std::string& modeId) {
        return std::make_unique<DiscoveryViewModel>(
            modeId, world.engine, std::make_shared<IOKitKeyCapturer>(world.loop, world.world, world.log),
            world.wizardEnumerator, world.signatures, std::vector<int>{1, 2, 3});
    }

    FlagBinding flag() {
        return {[this] { return shown; }, [this](bool value) { shown = value; }};
    }

    // Puts the widget into the host, which takes its size.
    void hold(QWidget* content) {
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->addWidget(content);
    }

    testing::EditingWorld world;
    std::unique_ptr<DiscoveryViewModel> wizard;
    bool shown = true;
};

// The pad in mode M over Bluetooth under the registry's identity of that mode.
SimDeviceId plugPadInModeM(SheetHost& host) {
    return host.world.plug(SimDeviceSpec::tryadBluetooth(1452, 544, "Tryad-M"));
}

// A wizard for `modeId` in a sheet of its own, walked on by `walk` once the sheet is shown.
void discoveryShot(ShotEnv& env, const std::string& modeId,
                   const std::function<void(SheetHost&, DiscoveryViewModel&)>& walk) {
    auto host = std::make_unique<SheetHost>(env);
    host->wizard = host->makeWizard(modeId);
    SheetHost& held = *host;
    held.hold(new DiscoverySheet(*held.wizard, held.flag()));
    env.present(std::move(host), QSize(DiscoverySheet::sheetWidth, DiscoverySheet::sheetHeight));
    walk(held, *held.wizard);
    testing::processPending();
}

void captureEach(SheetHost& host, DiscoveryViewModel& wizard, SimDeviceId pad,
                 std::initializer_list<std::vector<HidUsagePair>> presses) {
    for (const auto& keys : presses) {
        wizard.captureKey(*wizard.step().keyId());
        for (const HidUsagePair key : keys) host.world.world.press(pad, key);
        for (const HidUsagePair key : keys) host.world.world.release(pad, key);
        host.world.loop.advance(1s);
    }
}

// The picker in a sheet of its own (with `padKey` selected in the editor), then the keys clicked.
void pickerShot(ShotEnv& env, std::optional<int> padKey, std::initializer_list<const char*> clicks) {
    auto host = std::make_unique<SheetHost>(env);
    SheetHost& held = *host;
    if (padKey) held.world.mapping.select(*padKey);
    auto* sheet = new KeyboardPickerSheet(held.world.mapping, held.flag());
    held.hold(sheet);
    env.present(std::move(host), sheet->size());
    for (const char* id : clicks) sheet->keycap(id)->click();
    testing::processPending();
}

}  // namespace

QUILLBEAM_SHOT("discoverySheet", "flipSwitch") {
    discoveryShot(env, "M", [](SheetHost&, DiscoveryViewModel&) {});
}

QUILLBEAM_SHOT("discoverySheet", "padNotSeen") {
    discoveryShot(env, "R", [](SheetHost&, DiscoveryViewModel& wizard) { wizard.checkPresence(); });
}

QUILLBEAM_SHOT("discoverySheet", "pressKey") {
    discoveryShot(env, "M", [](SheetHost& host, DiscoveryViewModel& wizard) {
        plugPadInModeM(host);
        wizard.checkPresence();
    });
}

QUILLBEAM_SHOT("discoverySheet", "listening") {
    discoveryShot(env, "M", [](SheetHost& host, DiscoveryViewModel& wizard) {
        const SimDeviceId pad = plugPadInModeM(host);
        wizard.checkPresence();
        captureEach(host, wizard, pad, {{SimUsage::letter('k')}});
        wizard.captureKey(2);
    });
}

QUILLBEAM_SHOT("discoverySheet", "nothingCaught") {
    discoveryShot(env, "M", [](SheetHost& host, DiscoveryViewModel& wizard) {
        plugPadInModeM(host);
        wizard.checkPresence();
        wizard.captureKey(1);
        host.world.loop.advance(13s);  // the capture ends without a press
    });
}

QUILLBEAM_SHOT("discoverySheet", "review") {
    discoveryShot(env, "M", [](SheetHost& host, DiscoveryViewModel& wizard) {
        const SimDeviceId pad = plugPadInModeM(host);
        wizard.checkPresence();
        captureEach(host, wizard, pad,
                    {{SimUsage::letter('k')}, {SimUsage::volumeUp}, {SimUsage::leftControl, SimUsage::letter('c')}});
    });
}

QUILLBEAM_SHOT("discoverySheet", "saveFailed") {
    discoveryShot(env, "M", [](SheetHost& host, DiscoveryViewModel& wizard) {
        // A data directory that cannot be made, under a path that is the same on every machine.
        host.world.signatures->directory = "/dev/null/QuillbeamWisp";
        const SimDeviceId pad = plugPadInModeM(host);
        wizard.checkPresence();
        captureEach(host, wizard, pad, {{SimUsage::letter('k')}, {SimUsage::letter('j')}, {SimUsage::letter('l')}});
        wizard.save();
    });
}

QUILLBEAM_SHOT("discoverySheet", "done") {
    discoveryShot(env, "M", [](SheetHost& host, DiscoveryViewModel& wizard) {
        const SimDeviceId pad = plugPadInModeM(host);
        wizard.checkPresence();
        captureEach(host, wizard, pad, {{SimUsage::letter('k')}, {SimUsage::letter('j')}, {SimUsage::letter('l')}});
        wizard.save();
    });
}

QUILLBEAM_SHOT("keyboardPicker", "empty") { pickerShot(env, std::nullopt, {}); }

QUILLBEAM_SHOT("keyboardPicker", "modifiers") {
    pickerShot(env, 1, {"mod-left_command", "mod-left_shift"});
}

QUILLBEAM_SHOT("keyboardPicker", "chord") {
    pickerShot(env, 2, {"mod-left_shift", "mod-left_command", "c"});
}

// Keys of the top and bottom rows chosen: their glows reach above and below the rows.
QUILLBEAM_SHOT("keyboardPicker", "topAndBottomRows") {
    pickerShot(env, 1, {"escape", "mod-left_control", "mod-left_command"});
}

// Reached by Tab: the focus ring on a keycap of the top row.
QUILLBEAM_SHOT("keyboardPicker", "focusedKeycap") {
    pickerShot(env, 1, {"f1"});
    QWidget& host = *env.presented();
    host.activateWindow();
    testing::processPending();
    testing::find<KeyboardPickerSheet>(host, QStringLiteral("editing.keyboardPicker")).keycap("f2")->setFocus(Qt::TabFocusReason);
    testing::processPending();
}

QUILLBEAM_SHOT("keyboardPicker", "wordKey") {
    pickerShot(env, 3, {"mod-left_control", "mod-left_option", "delete_or_backspace"});
}

// Both sheets as the editing screen presents them: centred over the dimmed window.
namespace {

MappingScreen& screenShot(ShotEnv& env) {
    auto host = std::make_unique<SheetHost>(env);
    SheetHost& held = *host;
    MappingScreen* screen = held.world.makeScreen().release();
    held.hold(screen);
    env.present(std::move(host), kWindow);
    return *screen;
}

}  // namespace

QUILLBEAM_SHOT("discoverySheet", "inScreen") {
    MappingScreen& screen = screenShot(env);
    auto& host = static_cast<SheetHost&>(*env.presented());
    plugPadInModeM(host);
    // The wizard of the mode whose tab is chosen, as the stage's discover button opens it.
    host.world.profiles.setActive(host.world.profileNamed("M")->id);
    testing::processPending();
    screen.viewState().openDiscovery(host.makeWizard("M"));
    screen.viewState().discoveryVM()->checkPresence();
    testing::processPending();
}

QUILLBEAM_SHOT("keyboardPicker", "inScreen") {
    MappingScreen& screen = screenShot(env);
    static_cast<SheetHost&>(*env.presented()).world.mapping.select(1);
    screen.viewState().setShowKeyboardPicker(true);
    testing::processPending();
    auto& sheet = testing::find<KeyboardPickerSheet>(screen, QStringLiteral("editing.keyboardPicker"));
    for (const char* id : {"mod-left_command", "k"}) sheet.keycap(id)->click();
    testing::processPending();
}

}  // namespace quillbeam::shots
