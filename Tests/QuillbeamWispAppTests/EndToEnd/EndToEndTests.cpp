// The whole application over the demonstration world, driven as a person drives it: through the
// application's window and the "Simulated Tryad" window, on the virtual clock. Only the pad write
// does real I/O, over the pseudo-terminal, bounded by the serial link's own time-outs.

#include "QuillbeamWispAppTests/EndToEnd/DemoProcess.hpp"

#include "QuillbeamWispApp/Overlays/SheetLayer.hpp"
#include "QuillbeamWispApp/Screens/Editing/EditingTexts.hpp"
#include "QuillbeamWispApp/Screens/Editing/HeaderBar.hpp"
#include "QuillbeamWispApp/Screens/Editing/KeyboardPickerSheet.hpp"
#include "QuillbeamWispApp/Screens/Editing/MappingScreen.hpp"
#include "QuillbeamWispApp/Screens/Editing/ModeTabs.hpp"
#include "QuillbeamWispApp/Screens/Editing/PadStageView.hpp"
#include "QuillbeamWispApp/Screens/Editing/PaintedText.hpp"
#include "QuillbeamWispApp/Screens/Onboarding/OnboardingScreen.hpp"
#include "QuillbeamWispViewModels/DeviceListViewModel.hpp"
#include "QuillbeamWispViewModels/DiscoveryViewModel.hpp"
#include "QuillbeamWispViewModels/MappingViewModel.hpp"
#include "QuillbeamWispViewModels/PortableWriteViewModel.hpp"
#include "QuillbeamWispViewModels/ProfileListViewModel.hpp"

#include <QAbstractButton>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace quillbeam {
namespace {

using namespace std::chrono_literals;
using testing::DemoProcess;
using testing::find;
using testing::processPending;

class EndToEndTest : public ::testing::Test {
protected:
    EndToEndTest() { app.start(); }

    template <typename T = QWidget>
    T& inApp(const char* name) {
        return find<T>(app.mainWindow(), QString::fromLatin1(name));
    }
    template <typename T = QWidget>
    T& inDemo(const char* name) {
        return find<T>(*app.demoWindow, QString::fromLatin1(name));
    }
    static void click(QWidget& widget) {
        QTest::mouseClick(&widget, Qt::LeftButton, Qt::NoModifier, widget.rect().center());
        processPending();
    }
    // A pad key of the "Simulated Tryad" window, pressed and released with the mouse.
    void tapPadKey(int key) {
        auto& button = inDemo<QPushButton>(("demo.key." + std::to_string(key)).c_str());
        QTest::mousePress(&button, Qt::LeftButton, Qt::NoModifier, button.rect().center());
        QTest::mouseRelease(&button, Qt::LeftButton, Qt::NoModifier, button.rect().center());
        processPending();
    }

    // Grants both permissions through the demonstration's switches and lets the poll move on.
    MappingScreen& grantAndEdit() {
        click(inDemo("demo.permission.accessibility"));
        click(inDemo("demo.permission.inputMonitoring"));
        app.poll();
        app.settle();
        if (app.root().mappingScreen() == nullptr) throw std::runtime_error("still onboarding");
        return *app.root().mappingScreen();
    }

    // What reached the applications from the pad, by key name and direction.
    std::vector<std::string> deliveredFrom(const std::string& sender) const {
        std::vector<std::string> keys;
        for (const DeliveredKey& key : app.demo.delivered()) {
            if (key.sender == sender) keys.push_back(key.name + (key.down ? " down" : " up"));
        }
        return keys;
    }

    MappingViewModel& mapping() { return app.services().mapping(); }
    std::optional<Output> boundTo(int key) {
        const auto binding = mapping().mapping(key);
        return binding ? std::optional<Output>(binding->output) : std::nullopt;
    }

    // A click on the pad key's keycap on the stage.
    void selectKey(int key) {
        click(inApp(("editing.stage.keycap." + std::to_string(key)).c_str()));
        ASSERT_EQ(mapping().selectedKeyId(), key);
    }

    ManualEventLoop loop;
    DemoProcess app{loop};
};

TEST_F(EndToEndTest, OnboardingLinksOpenTheDemoSwitchesAndGrantingBothShowsEditing) {
    ASSERT_NE(app.root().onboardingScreen(), nullptr);
    app.poll();
    EXPECT_FALSE(app.root().ready());

    // The onboarding's settings link opens the demonstration's switch for it.
    click(inApp("settingsButton1"));
    EXPECT_EQ(app.demoWindow->revealed(), DemoPermission::accessibility);
    EXPECT_TRUE(app.desktopUrls.opened().empty());
    click(inDemo("demo.permission.accessibility"));
    app.poll();
    EXPECT_FALSE(app.root().ready());
    EXPECT_EQ(app.demo.world().tapCount(), 1u);  // the tap is in as soon as Accessibility is

    click(inApp("settingsButton2"));
    EXPECT_EQ(app.demoWindow->revealed(), DemoPermission::inputMonitoring);
    click(inDemo("demo.permission.inputMonitoring"));
    app.poll();
    EXPECT_TRUE(app.root().ready());
    ASSERT_NE(app.root().mappingScreen(), nullptr);
    EXPECT_TRUE(app.root().mappingScreen()->isVisible());
}

TEST_F(EndToEndTest, AChordComposedAndWrittenIsPlayedByThePadOverBluetooth) {
    MappingScreen& screen = grantAndEdit();
    selectKey(1);
    click(inApp("editing.assignPanel.choose"));
    auto& picker = find<KeyboardPickerSheet>(screen, QStringLiteral("editing.keyboardPicker"));
    for (const char* id : {"mod-left_command", "c"}) {
        KeyboardPickerSheet::Keycap* cap = picker.keycap(id);
        ASSERT_NE(cap, nullptr) << id;
        QTest::mouseClick(cap, Qt::LeftButton, Qt::NoModifier, cap->face().center().toPoint() - cap->pos());
        processPending();
    }
    click(find(picker, QStringLiteral("editing.keyboardPicker.assign")));
    ASSERT_EQ(boundTo(1), Output::chord({Modifier::command}, Key("c")));

    // "Write to pad" goes over the real terminal to the emulated firmware.
    click(inApp("editing.writePanel.write"));
    app.finishWrite();
    // The firmware reports its version after the write.
    EXPECT_TRUE(find<PaintedText>(screen, QStringLiteral("editing.writePanel.status")).text().contains("1.0.0"))
        << find<PaintedText>(screen, QStringLiteral("editing.writePanel.status")).text().toStdString();
    const auto steps = app.demo.firmware().macroSteps("P", 1);
    ASSERT_TRUE(steps);
    EXPECT_EQ(describeMacro(*steps), "Meta+C");
    EXPECT_EQ(inDemo<QLabel>("demo.firmware.P.1").text(), QStringLiteral("Meta+C"));
    EXPECT_EQ(inDemo<QLabel>("demo.firmware.P.2").text(), QStringLiteral("factory"));

    // Pressed over Bluetooth, the pad plays the macro; the chord reaches the applications.
    app.demo.clearDelivered();
    tapPadKey(1);
    loop.advance(200ms);
    processPending();
    EXPECT_EQ(deliveredFrom("Tryad-P"),
              (std::vector<std::string>{"left_command down", "c down", "c up", "left_command up"}));
    EXPECT_EQ(inDemo<QListWidget>("demo.events").count(), 4);

    // Over the cable it keeps its factory keys.
    app.demo.clearDelivered();
    click(inDemo("demo.route.usb"));
    tapPadKey(1);
    loop.advance(200ms);
    EXPECT_EQ(deliveredFrom("Tryad"),
              (std::vector<std::string>{"left_control down", "c down", "c up", "left_control up"}));
}

TEST_F(EndToEndTest, DiscoveringModeMStoresWhatThePadSendsThereAndTheNoteGoesAway) {
    MappingScreen& screen = grantAndEdit();
    click(*screen.modeTabs().tabs().at(1));
    ASSERT_EQ(app.services().profiles().active()->name, "M");
    ASSERT_TRUE(inApp("editing.stage.note").isVisible());
    click(inApp("editing.stage.discover"));
    ASSERT_TRUE(screen.sheetLayer().isPresented());

    // The user flips the pad's switch, then the wizard looks for it.
    click(inDemo("demo.mode.M"));
    app.settle();
    EXPECT_EQ(inDemo<QLabel>("demo.bluetooth.identity").text(), QStringLiteral("1452/544 \u00B7 \u201CTryad-M\u201D"));
    click(inApp("editing.discoverySheet.flipSwitch.button"));
    for (int key = 1; key <= 3; ++key) {
        click(inApp("editing.discoverySheet.pressKey.button"));
        tapPadKey(key);
        loop.advance(600ms);
        processPending();
    }
    ASSERT_TRUE(inApp("editing.discoverySheet.review").isVisible());
    for (const char* label : {"editing.discoverySheet.review.label1", "editing.discoverySheet.review.label2",
                              "editing.discoverySheet.review.label3"}) {
        EXPECT_NE(find<PaintedText>(screen, QString::fromLatin1(label)).text().toStdString(),
                  DiscoveryViewModel::placeholderLabel)
            << label;
    }
    click(inApp("editing.discoverySheet.review.button"));
    click(inApp("editing.discoverySheet.done.button"));

    EXPECT_FALSE(screen.sheetLayer().isPresented());
    EXPECT_TRUE(screen.viewState().discoveredModeIds().contains("M"));
    EXPECT_FALSE(inApp("editing.stage.note").isVisible());
}

TEST_F(EndToEndTest, ACommandShiftZTypedOnTheBuiltInKeyboardIsRecorded) {
    grantAndEdit();
    selectKey(1);
    click(inApp("editing.assignPanel.record"));
    ASSERT_TRUE(mapping().isRecording());
    EXPECT_TRUE(app.keyboard->isCapturing());

    SimWorld& world = app.demo.world();
    const SimDeviceId keyboard = app.demo.builtInKeyboard();
    for (const HidUsagePair key : {SimUsage::leftCommand, SimUsage::leftShift, SimUsage::letter('z')}) {
        world.press(keyboard, key);
    }
    for (const HidUsagePair key : {SimUsage::letter('z'), SimUsage::leftShift, SimUsage::leftCommand}) {
        world.release(keyboard, key);
    }
    loop.advance(600ms);
    processPending();
    EXPECT_FALSE(mapping().isRecording());
    EXPECT_FALSE(app.keyboard->isCapturing());
    EXPECT_EQ(boundTo(1), Output::chord({Modifier::command, Modifier::shift}, Key("z")));
}

TEST_F(EndToEndTest, NoIdentityOfThePadIsRecordedInAnyModeOverEitherLink) {
    grantAndEdit();
    SimWorld& world = app.demo.world();
    const SimDeviceId keyboard = app.demo.builtInKeyboard();
    for (const char* mode : {"demo.mode.P", "demo.mode.M", "demo.mode.R"}) {
        click(inDemo(mode));
        app.settle();
        for (const char* route : {"demo.route.usb", "demo.route.bluetooth"}) {
            SCOPED_TRACE(std::string(mode) + " " + route);
            click(inDemo(route));
            selectKey(1);
            const std::optional<Output> before = boundTo(1);
            click(inApp("editing.assignPanel.record"));
            ASSERT_TRUE(mapping().isRecording());

            // The pad's own press, under whichever identity this mode and link give it, is no
            // shortcut: the recording listens on.
            app.demo.clearDelivered();
            tapPadKey(1);
            loop.advance(600ms);
            processPending();
            EXPECT_FALSE(app.demo.delivered().empty());
            EXPECT_TRUE(mapping().isRecording());
            EXPECT_EQ(boundTo(1), before);

            for (const HidUsagePair key : {SimUsage::leftOption, SimUsage::letter('k')}) world.press(keyboard, key);
            for (const HidUsagePair key : {SimUsage::letter('k'), SimUsage::leftOption}) world.release(keyboard, key);
            loop.advance(600ms);
            processPending();
            EXPECT_FALSE(mapping().isRecording());
            EXPECT_EQ(boundTo(1), Output::chord({Modifier::option}, Key("k")));
        }
    }
}

TEST_F(EndToEndTest, KeysTypedInTheWindowWhileRecordingArriveAsTheBuiltInKeyboardsWithTheirSide) {
    grantAndEdit();
    selectKey(2);
    QWidget& target = app.mainWindow();
    const auto type = [&target](QEvent::Type kind, int key, quint32 scanCode) {
        QKeyEvent event(kind, key, Qt::NoModifier, scanCode, 0, 0);
        QApplication::sendEvent(&target, &event);
    };
    // Not while no capture runs: the window gets its keys.
    type(QEvent::KeyPress, Qt::Key_Z, 52);
    type(QEvent::KeyRelease, Qt::Key_Z, 52);
    EXPECT_TRUE(deliveredFrom("Built-in Keyboard").empty());

    click(inApp("editing.assignPanel.record"));
    ASSERT_TRUE(app.keyboard->isCapturing());
    type(QEvent::KeyPress, Qt::Key_Meta, 134);   // right Super
    type(QEvent::KeyPress, Qt::Key_Shift, 62);   // right Shift
    type(QEvent::KeyPress, Qt::Key_Z, 52);
    type(QEvent::KeyPress, Qt::Key_Z, 52);       // held: only one press
    type(QEvent::KeyRelease, Qt::Key_Z, 52);
    type(QEvent::KeyRelease, Qt::Key_Shift, 62);
    type(QEvent::KeyRelease, Qt::Key_Meta, 134);
    EXPECT_EQ(deliveredFrom("Built-in Keyboard"),
              (std::vector<std::string>{"right_command down", "right_shift down", "z down", "z up",
                                        "right_shift up", "right_command up"}));
    loop.advance(600ms);
    processPending();
    EXPECT_EQ(boundTo(2), Output::chord({Modifier::rightCommand, Modifier::rightShift}, Key("z")));
}

TEST(TypedKeys, ScanCodesTellTheSidesApartAndQtKeysStandInWithoutOne) {
    struct Case {
        int qtKey;
        std::uint32_t scanCode;
        std::optional<HidUsagePair> usage;
    };
    const std::vector<Case> cases{
        {Qt::Key_Shift, 50, SimUsage::leftShift},      {Qt::Key_Shift, 62, SimUsage::rightShift},
        {Qt::Key_Control, 37, SimUsage::leftControl},  {Qt::Key_Control, 105, SimUsage::rightControl},
        {Qt::Key_Alt, 64, SimUsage::leftOption},       {Qt::Key_AltGr, 108, SimUsage::rightOption},
        {Qt::Key_Super_L, 133, SimUsage::leftCommand}, {Qt::Key_Super_R, 134, SimUsage::rightCommand},
        // A shifted digit is still its key.
        {Qt::Key_Exclam, 10, SimUsage::key(0x1E)},     {Qt::Key_Z, 52, SimUsage::letter('z')},
        // Without a scan code: the Qt key, a modifier being the left one.
        {Qt::Key_Shift, 0, SimUsage::leftShift},       {Qt::Key_Meta, 0, SimUsage::leftCommand},
        {Qt::Key_Q, 0, SimUsage::letter('q')},         {Qt::Key_7, 0, SimUsage::key(0x24)},
        {Qt::Key_F1, 0, SimUsage::f1},                 {Qt::Key_Return, 0, SimUsage::returnKey},
        {Qt::Key_VolumeUp, 0, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(typedKeyUsage(c.qtKey, c.scanCode), c.usage) << c.qtKey << " " << c.scanCode;
}

TEST_F(EndToEndTest, InChineseTheStatusMenuIsInChinese) {
    MappingScreen& screen = grantAndEdit();
    click(screen.headerBar().settingsButton());
    click(inApp("editing.settingsPopover.language.zhHans"));
    EXPECT_EQ(app.settings.language(), AppLanguage::zhHans);

    QMenu& menu = app.delegate->statusMenu().menu();
    emit menu.aboutToShow();
    const QList<QAction*> items = menu.actions();
    ASSERT_EQ(items.size(), 4);
    L10n::setCurrent(AppLanguage::zhHans);
    EXPECT_EQ(items.at(0)->text().toStdString(), L10n::t(L10n::Key::menuOpen));
    EXPECT_EQ(items.at(3)->text().toStdString(), L10n::t(L10n::Key::menuQuit));
    EXPECT_NE(items.at(0)->text(), QStringLiteral("Open Quillbeam"));
}

TEST_F(EndToEndTest, TheQuitKeyQuitsFromThePadsWindowOnceTheMainWindowIsClosed) {
    QPointer<MainWindow> window = &app.mainWindow();
    window->close();
    processPending();
    ASSERT_TRUE(window.isNull());

    DemoWindow& pad = *app.demoWindow;
    pad.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&pad));
    QTest::keyClick(&pad, Qt::Key_Q, Qt::ControlModifier);
    EXPECT_EQ(app.quits, 1);
}

TEST_F(EndToEndTest, PullingTheCableChangesTheChip) {
    MappingScreen& screen = grantAndEdit();
    SurfaceButton& chip = screen.headerBar().deviceChip();
    EXPECT_EQ(chip.accessibleName().toStdString(), chipTitle(PadLink::usb()));

    click(inDemo("demo.usb"));
    app.settle();
    EXPECT_EQ(app.services().deviceList().padLink(), PadLink::wireless("Tryad-P"));
    EXPECT_EQ(chip.accessibleName().toStdString(), chipTitle(PadLink::wireless("Tryad-P")));

    // With the cable out the port is gone too: a write asks for the pad.
    mapping().select(1);
    mapping().assign(Output::chord({Modifier::command}, Key("c")));
    processPending();
    click(inApp("editing.writePanel.write"));
    app.finishWrite();
    EXPECT_EQ(find<PaintedText>(screen, QStringLiteral("editing.writePanel.status")).text().toStdString(),
              L10n::t(L10n::Key::needPad));

    click(inDemo("demo.bluetooth"));
    app.settle();
    EXPECT_EQ(chip.accessibleName().toStdString(), chipTitle(PadLink::disconnected()));
}

}  // namespace
}  // namespace quillbeam
