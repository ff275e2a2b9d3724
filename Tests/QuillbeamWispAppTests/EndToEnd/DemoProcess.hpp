#pragma once

// The whole application over the demonstration world, as the process entry builds it, for tests:
// the virtual clock, the demonstration world (the pad on its cable and over Bluetooth in mode
// "P", its firmware on a real pseudo-terminal, both permissions missing), the settings store over
// in-memory defaults, a data directory of its own, the shell with its main window, the
// "Simulated Tryad" window and the typed-key bridge. The pad write runs on manual background work:
// finishWrite() runs it on the test's thread, over the real terminal.

#include "QuillbeamWispCoreTests/TemporaryDirectory.hpp"
#include "QuillbeamWispAppTests/Shell/ShellWorld.hpp"

#include "QuillbeamPlatform/Desktop.hpp"
#include "QuillbeamPlatform/ManualBackgroundWork.hpp"
#include "QuillbeamPlatform/ManualEventLoop.hpp"
#include "QuillbeamWispApp/Demo/DemoKeyboard.hpp"
#include "QuillbeamWispApp/Demo/DemoWindow.hpp"
#include "QuillbeamWispApp/Demo/DemoWorld.hpp"
#include "QuillbeamWispApp/Shell/AppDelegate.hpp"
#include "QuillbeamWispApp/Shell/AppRoot.hpp"
#include "QuillbeamWispApp/Shell/AppServices.hpp"
#include "QuillbeamWispApp/Shell/MainWindow.hpp"
#include "QuillbeamWispApp/Shell/SystemLog.hpp"
#include "QuillbeamWispApp/Theme/Theme.hpp"
#include "QuillbeamWispAppSupport/WidgetTesting.hpp"
#include "QuillbeamWispCore/L10n.hpp"
#include "QuillbeamWispEngine/DebugLog.hpp"
#include "QuillbeamWispViewModels/SettingsStore.hpp"

#include <QTest>

#include <chrono>
#include <memory>

namespace quillbeam::testing {

class DemoProcess {
public:
    explicit DemoProcess(ManualEventLoop& loop) : loop(loop) {}

    ~DemoProcess() {
        keyboard.reset();
        demoWindow.reset();
        delegate.reset();
        L10n::setCurrent(AppLanguage::en);
        Theme::setApplicationAppearance(Appearance::light);
    }

    DemoProcess(const DemoProcess&) = delete;
    DemoProcess& operator=(const DemoProcess&) = delete;

    // As the entry does it: the main window, the keyboard bridge, the launch steps, the pad's window.
    void start() {
        delegate->openMainWindow();
        processPending();
        keyboard = std::make_unique<DemoKeyboard>(demo.world(), demo.builtInKeyboard(), context.services().mapping());
        delegate->launch(false);
        demoWindow = std::make_unique<DemoWindow>(demo);
        showSettled(*demoWindow);
    }

    [[nodiscard]] MainWindow& mainWindow() const { return *delegate->mainWindow(); }
    [[nodiscard]] AppRoot& root() const { return mainWindow().root(); }
    [[nodiscard]] AppServices& services() { return context.services(); }

    // One debounce interval and a little: every hot-plug watcher has called back.
    void settle() {
        loop.advance(AppServices::hotplugDebounce + std::chrono::milliseconds(50));
        processPending();
    }
    // One pass of the permission poll.
    void poll() {
        loop.advance(AppRoot::pollInterval);
        processPending();
    }
    // Runs the write on this thread (real terminal I/O with the firmware's thread on the other
    // side), then the loop step that publishes its outcome.
    void finishWrite() {
        background.runAll();
        loop.runUntilIdle();
        processPending();
    }

    ManualEventLoop& loop;
    TemporaryDirectory directory;
    ManualBackgroundWork background;
    DemoWorld demo{loop, background, true};
    InMemoryUserDefaults defaults;
    FixedPreferredLanguages languages{{"en-US"}};
    SettingsStore settings{defaults, languages};
    RecordingUrlOpener desktopUrls;
    DemoUrlOpener urls{desktopUrls, demo};
    FixedColorScheme colorScheme{ColorScheme::light};
    AppContext context{AppEnvironment{
        .platform = demo.platform(defaults, languages),
        .settings = settings,
        .urls = urls,
        .colorScheme = colorScheme,
        .reduceMotion = demo.reduceMotion(),
        .dataDirectory = directory.path() / "data",
        .debugLog = DebugLog{(directory.path() / "debug.log").string()},
    }};
    RecordingLoginItem loginItem;
    RecordingSystemLog systemLog;
    int quits = 0;  // times the shell asked the loop to end
    std::unique_ptr<AppDelegate> delegate = std::make_unique<AppDelegate>(AppDelegate::Services{
        .context = context,
        .settings = settings,
        .loginItem = loginItem,
        .systemLog = systemLog,
        .background = background,
        .quit = [this] { ++quits; },
    });
    std::unique_ptr<DemoWindow> demoWindow;
    std::unique_ptr<DemoKeyboard> keyboard;
};

}  // namespace quillbeam::testing
