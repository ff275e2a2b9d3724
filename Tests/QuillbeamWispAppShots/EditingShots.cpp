// The editing screen over the simulated world: each pad link, both popovers, a key ready and a
// recording under way, and every status of the write panel.

#include "Shots.hpp"

#include "QuillbeamWispAppTests/Editing/EditingWorld.hpp"

#include "QuillbeamWispApp/Screens/Editing/ActionPill.hpp"
#include "QuillbeamWispApp/Screens/Editing/HeaderBar.hpp"
#include "QuillbeamWispApp/Screens/Editing/KeycapView.hpp"
#include "QuillbeamWispApp/Screens/Editing/MappingScreen.hpp"
#include "QuillbeamWispApp/Screens/Editing/PadStageView.hpp"
#include "QuillbeamWispApp/Screens/Editing/PortableWritePanel.hpp"
#include "QuillbeamWispApp/Screens/Editing/RightColumn.hpp"
#include "QuillbeamWispCore/Uuid.hpp"

#include <QCoreApplication>
#include <QEnterEvent>
#include <QTest>
#include <QVBoxLayout>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace quillbeam::shots {
namespace {

using namespace std::chrono_literals;

// Owns the world the screen stands on, and takes the screen down first.
class EditingHost final : public QWidget {
public:
    EditingHost(ShotEnv& env, const std::vector<Profile>& storedProfiles)
        : world(std::make_unique<testing::EditingWorld>(env.loop, env.language, storedProfiles)) {
        world->settings.setAppearance(env.appearance == Appearance::dark ? AppAppearance::dark : AppAppearance::light);
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        screen = world->makeScreen().release();
        column->addWidget(screen);
    }
    ~EditingHost() override {
        delete screen;
        world.reset();
    }

    std::unique_ptr<testing::EditingWorld> world;
    MappingScreen* screen = nullptr;
};

constexpr QSize kWindow{1000, 680};

KeyMapping bind(int key, Output output, std::optional<std::string> label = std::nullopt) {
    return {key, std::move(output), std::move(label)};
}

void bindInList(testing::EditingWorld& world, const std::string& mode, std::vector<KeyMapping> mappings) {
    Profile profile = world.profileNamed(mode).value();
    profile.mappings = std::move(mappings);
    world.profiles.update(profile);
    if (world.mapping.profile().id == profile.id) world.mapping.switchProfile(profile);
}

// Builds the screen, lets `prepare` set the scene, shows it, then lets `after` act on the shown
// screen (clicks need a laid-out screen).
void editing(ShotEnv& env, const std::function<void(EditingHost&)>& prepare,
             const std::function<void(EditingHost&)>& after = {}, const std::vector<Profile>& stored = {}) {
    auto host = std::make_unique<EditingHost>(env, stored);
    EditingHost& scene = *host;
    if (prepare) prepare(scene);
    env.present(std::move(host), kWindow);
    if (after) {
        after(scene);
        testing::processPending();
    }
}

void click(QWidget& widget) {
    QTest::mouseClick(&widget, Qt::LeftButton, Qt::NoModifier, widget.rect().center());
    testing::processPending();
}

void clickWrite(EditingHost& host) { click(host.screen->rightColumn().writePanel().writeButton()); }

void bluetoothPad(EditingHost& host) { host.world->plug(SimDeviceSpec::tryadBluetooth()); }

}  // namespace

QUILLBEAM_SHOT("editing", "disconnected") { editing(env, {}); }

QUILLBEAM_SHOT("editing", "wireless") { editing(env, bluetoothPad); }

QUILLBEAM_SHOT("editing", "usb") {
    editing(env, [](EditingHost& host) { host.world->plug(SimDeviceSpec::tryadUsb()); });
}

QUILLBEAM_SHOT("editing", "longPadName") {
    editing(env, [](EditingHost& host) {
        host.world->plug(SimDeviceSpec::tryadBluetooth(1256, 28705, "Tryad-P of the second floor meeting room"));
    });
}

QUILLBEAM_SHOT("editing", "devicePopoverWireless") {
    editing(env, bluetoothPad, [](EditingHost& host) { click(host.screen->headerBar().deviceChip()); });
}

QUILLBEAM_SHOT("editing", "devicePopoverLongName") {
    editing(
        env,
        [](EditingHost& host) {
            host.world->plug(SimDeviceSpec::tryadBluetooth(1256, 28705, "Tryad-P of the second floor meeting room"));
        },
        [](EditingHost& host) { click(host.screen->headerBar().deviceChip()); });
}

QUILLBEAM_SHOT("editing", "devicePopoverUsb") {
    editing(
        env, [](EditingHost& host) { host.world->plug(SimDeviceSpec::tryadUsb()); },
        [](EditingHost& host) { click(host.screen->headerBar().deviceChip()); });
}

QUILLBEAM_SHOT("editing", "devicePopoverNone") {
    editing(env, {}, [](EditingHost& host) { click(host.screen->headerBar().deviceChip()); });
}

QUILLBEAM_SHOT("editing", "settingsPopover") {
    editing(env, bluetoothPad, [](EditingHost& host) {
        host.world->settings.setStartAtLogin(true);
        click(host.screen->headerBar().settingsButton());
    });
}

QUILLBEAM_SHOT("editing", "keyReady") {
    editing(env, [](EditingHost& host) {
        bluetoothPad(host);
        host.world->mapping.select(2);
        host.world->mapping.assign(Output::chord({Modifier::command}, Key("c")));
        host.world->mapping.rename(2, "Copy");
    });
}

// A label of one long word: cut with an ellipsis in the assign panel's title. Key 2 is bound to
// a sequence of no keys: its plus stands in the keycap's middle.
QUILLBEAM_SHOT("editing", "longWordAndEmptySequence") {
    editing(env, [](EditingHost& host) {
        bluetoothPad(host);
        bindInList(*host.world, "P",
                   {bind(1, Output::chord({Modifier::command}, Key("c")),
                         "Supercalifragilisticexpialidocious_without_a_single_break"),
                    bind(2, Output::sequence({}))});
        host.world->mapping.select(1);
    });
}

QUILLBEAM_SHOT("editing", "recording") {
    editing(env, [](EditingHost& host) {
        bluetoothPad(host);
        host.world->mapping.select(1);
        host.world->mapping.record(nullptr);
    });
}

QUILLBEAM_SHOT("editing", "recordingCaughtNothing") {
    editing(env, [](EditingHost& host) {
        bluetoothPad(host);
        host.world->mapping.select(1);
        host.world->mapping.record(nullptr);
        host.world->loop.advance(25s);
    });
}

QUILLBEAM_SHOT("editing", "writing") {
    editing(
        env, [](EditingHost& host) { bindInList(*host.world, "P", {bind(1, Output::sequence({Key("a")}))}); },
        clickWrite);
}

// Another write of the process holds the pad's port (one started in a window since closed).
QUILLBEAM_SHOT("editing", "writeWaiting") {
    editing(
        env,
        [](EditingHost& host) {
            bindInList(*host.world, "P", {bind(1, Output::sequence({Key("a")}))});
            host.world->padLink->writeTurns().take({}, [] {});
        },
        clickWrite);
}

QUILLBEAM_SHOT("editing", "written") {
    editing(
        env,
        [](EditingHost& host) {
            host.world->plug(SimDeviceSpec::tryadUsb());
            bindInList(*host.world, "P", {bind(1, Output::chord({Modifier::command}, Key("c")))});
            bindInList(*host.world, "M",
                       {bind(1, Output::sequence({Key("a")})), bind(2, Output::chord({}, Key("f1"))),
                        bind(3, Output::chord({}, Key("f2")))});
        },
        [](EditingHost& host) {
            clickWrite(host);
            host.world->finishWrite();
        });
}

QUILLBEAM_SHOT("editing", "writtenEveryMode") {
    editing(
        env,
        [](EditingHost& host) {
            host.world->plug(SimDeviceSpec::tryadUsb());
            for (const char* mode : {"P", "M", "R"})
                bindInList(*host.world, mode, {bind(1, Output::sequence({Key("a")}))});
        },
        [](EditingHost& host) {
            clickWrite(host);
            host.world->finishWrite();
        });
}

QUILLBEAM_SHOT("editing", "needPad") {
    editing(
        env,
        [](EditingHost& host) {
            bindInList(*host.world, "P", {bind(1, Output::sequence({Key("a")}))});
            host.world->padLink->failWith(TryadError::noPort());
        },
        [](EditingHost& host) {
            clickWrite(host);
            host.world->finishWrite();
        });
}

QUILLBEAM_SHOT("editing", "nothingToWrite") {
    editing(env, {}, [](EditingHost& host) {
        clickWrite(host);
        host.world->finishWrite();
    });
}

QUILLBEAM_SHOT("editing", "fourTabs") {
    const auto profile = [](const char* name) { return Profile{Uuid::random(), name, {}}; };
    editing(env, [](EditingHost& host) { host.world->profiles.setActive(host.world->profileNamed("Work")->id); }, {},
            {profile("P"), profile("M"), profile("R"), profile("Work")});
}

// The pad stage: every kind of action and a label on the pills and keycaps, a selected key, the
// rename field, an undiscovered mode, and pads of one key and of none.
namespace {

void threeKinds(EditingHost& host) {
    bindInList(*host.world, "P",
               {bind(1, Output::chord({Modifier::command, Modifier::shift}, Key("c"))),
                bind(2, Output::sequence({Key("a"), Key("b")})),
                bind(3, Output::modifiers({Modifier::command, Modifier::option}))});
}

void labelled(EditingHost& host) {
    bindInList(*host.world, "P",
               {bind(1, Output::chord({Modifier::command}, Key("c")), "Copy"),
                bind(2, Output::chord({Modifier::rightOption}, Key("spacebar"))),
                bind(3, Output::sequence({Key("h"), Key("e"), Key("l"), Key("l"), Key("o")}),
                     "Say hello to everyone in the room")});
}

void doubleClick(QWidget& widget) {
    const QPoint middle = widget.rect().center();
    QTest::mouseClick(&widget, Qt::LeftButton, Qt::NoModifier, middle);
    QTest::mouseDClick(&widget, Qt::LeftButton, Qt::NoModifier, middle);
    QTest::mouseRelease(&widget, Qt::LeftButton, Qt::NoModifier, middle);
    testing::processPending();
}

void padOf(EditingHost& host, int keys) {
    WispDevice pad = testing::defaultPad();
    pad.layout.keys.resize(static_cast<std::size_t>(keys));
    host.world->mapping.switchDevice(pad);
}

}  // namespace

QUILLBEAM_SHOT("editing", "stageActions") { editing(env, threeKinds); }

QUILLBEAM_SHOT("editing", "stageLabelled") { editing(env, labelled); }

QUILLBEAM_SHOT("editing", "stageSelected") {
    editing(
        env,
        [](EditingHost& host) {
            bluetoothPad(host);
            threeKinds(host);
        },
        [](EditingHost& host) { click(*host.screen->stage().pills().at(1)); });
}

QUILLBEAM_SHOT("editing", "stageSelectedEmpty") {
    editing(env, {}, [](EditingHost& host) { click(*host.screen->stage().keycaps().at(2)); });
}

QUILLBEAM_SHOT("editing", "stageRenaming") {
    editing(env, labelled, [](EditingHost& host) {
        doubleClick(*host.screen->stage().pills().at(0));
        host.world->loop.runUntilIdle();
        testing::processPending();
    });
}

// A binding without a label: the field opens empty and focused, with its placeholder.
QUILLBEAM_SHOT("editing", "stageRenamingEmpty") {
    editing(env, labelled, [](EditingHost& host) {
        doubleClick(*host.screen->stage().pills().at(1));
        host.world->loop.runUntilIdle();
        testing::processPending();
    });
}

// Write to pad held down under the pointer.
QUILLBEAM_SHOT("editing", "writePressed") {
    editing(env, bluetoothPad, [](EditingHost& host) {
        QWidget& write = host.screen->rightColumn().writePanel().writeButton();
        QTest::mousePress(&write, Qt::LeftButton, Qt::NoModifier, write.rect().center());
    });
}

// Reached by Tab: the focus ring on Record custom, and the pointer over Choose on keyboard.
QUILLBEAM_SHOT("editing", "focusedAndHovered") {
    editing(
        env,
        [](EditingHost& host) {
            bluetoothPad(host);
            host.world->mapping.select(1);
        },
        [](EditingHost& host) {
            host.activateWindow();
            testing::processPending();
            host.screen->rightColumn().assignPanel().recordButton().setFocus(Qt::TabFocusReason);
            QWidget& choose = host.screen->rightColumn().assignPanel().chooseButton();
            const QPointF middle(choose.rect().center());
            QEnterEvent enter(middle, middle, QPointF(choose.mapToGlobal(middle)));
            QCoreApplication::sendEvent(&choose, &enter);
        });
}

// Reached by Tab: the ring on a keycap of the stage.
QUILLBEAM_SHOT("editing", "focusedKeycap") {
    editing(env, threeKinds, [](EditingHost& host) {
        host.activateWindow();
        testing::processPending();
        host.screen->stage().keycaps().at(0)->setFocus(Qt::TabFocusReason);
    });
}

QUILLBEAM_SHOT("editing", "stageUndiscovered") {
    editing(env, [](EditingHost& host) { host.world->profiles.setActive(host.world->profileNamed("M")->id); });
}

QUILLBEAM_SHOT("editing", "stageOneKey") { editing(env, [](EditingHost& host) { padOf(host, 1); }); }

QUILLBEAM_SHOT("editing", "stageNoKeys") { editing(env, [](EditingHost& host) { padOf(host, 0); }); }

}  // namespace quillbeam::shots
