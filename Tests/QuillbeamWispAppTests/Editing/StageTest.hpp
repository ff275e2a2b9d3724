#pragma once

// The fixture of the pad-stage tests: the editing screen over the simulated world, with helpers
// that bind actions to the edited profile, swap the edited pad, and reach the stage's pieces by
// their object names.

#include "QuillbeamWispAppTests/Editing/EditingScreenTest.hpp"

#include "QuillbeamWispApp/Screens/Editing/ActionPill.hpp"
#include "QuillbeamWispApp/Screens/Editing/KeycapView.hpp"
#include "QuillbeamWispApp/Screens/Editing/PadStageView.hpp"
#include "QuillbeamWispApp/Theme/Theme.hpp"

#include <QApplication>

#include <optional>
#include <string>
#include <vector>

namespace quillbeam::testing {

class StageTest : public EditingScreenTest {
protected:
    PadStageView& stage() { return screen->stage(); }
    ActionPill& pill(int keyId) { return part<ActionPill>(name("pill", keyId).c_str()); }
    KeycapView& keycap(int keyId) { return part<KeycapView>(name("keycap", keyId).c_str()); }
    QWidget& connector(int keyId) { return part(name("connector", keyId).c_str()); }
    // The rename field of the key, or null while it has none (one going away counts as none).
    RenameField* renameField(int keyId) {
        auto* field = screen->findChild<RenameField*>(QString::fromStdString(name("rename", keyId)));
        return field != nullptr && field->isVisible() ? field : nullptr;
    }
    QRect inStage(const QWidget& widget) { return geometryIn(widget, stage()); }

    // The edited profile's bindings, replaced as the profile list would hand them over.
    void bindAll(std::vector<KeyMapping> mappings) {
        Profile profile = world->mapping.profile();
        profile.mappings = std::move(mappings);
        world->profiles.update(profile);
        world->mapping.switchProfile(profile);
        settleScreen();
    }
    // The edited pad cut to its first `keys` keys.
    void padOf(int keys) {
        WispDevice pad = defaultPad();
        pad.layout.keys.resize(static_cast<std::size_t>(keys));
        world->mapping.switchDevice(pad);
        settleScreen();
    }
    void select(int keyId) {
        world->mapping.select(keyId);
        settleScreen();
    }
    // The screen's window in one appearance (the application's stays as it is).
    void appear(Appearance appearance) {
        Theme::setWindowAppearance(screen.get(), appearance);
        settleScreen();
    }
    // The window active, so a field can take the keyboard focus.
    void activate() {
        screen->activateWindow();
        QApplication::setActiveWindow(screen.get());
        processPending();
    }
    // As a mouse does it: a click, then the second press (the double click) and its release.
    static void doubleClick(QWidget& widget) {
        const QPoint middle = widget.rect().center();
        QTest::mouseClick(&widget, Qt::LeftButton, Qt::NoModifier, middle);
        QTest::mouseDClick(&widget, Qt::LeftButton, Qt::NoModifier, middle);
        QTest::mouseRelease(&widget, Qt::LeftButton, Qt::NoModifier, middle);
        processPending();
    }
    // The loop's next turn, where the deferred focus step runs.
    void nextTurn() {
        loop.runUntilIdle();
        processPending();
    }

    static KeyMapping binding(int keyId, Output output, std::optional<std::string> label = std::nullopt) {
        return {keyId, std::move(output), std::move(label)};
    }

private:
    static std::string name(const char* piece, int keyId) {
        return std::string("editing.stage.") + piece + "." + std::to_string(keyId);
    }
};

}  // namespace quillbeam::testing
