// The process entry: a display that does not answer ends it with one line and exit status 1; a
// second start hands a reopen to the running instance and ends; the first builds the platform
// (here the demonstration world), the process-wide settings, the application shell and its window
// beside the "Simulated Tryad" window, and runs the loop until the user quits.

#include "QuillbeamPlatform/Platform.hpp"
#include "QuillbeamWispApp/Demo/DemoKeyboard.hpp"
#include "QuillbeamWispApp/Demo/DemoWindow.hpp"
#include "QuillbeamWispApp/Demo/DemoWorld.hpp"
#include "QuillbeamWispApp/Platform/AppBackgroundWork.hpp"
#include "QuillbeamWispApp/Platform/DesktopPortal.hpp"
#include "QuillbeamWispApp/Platform/QtEventLoop.hpp"
#include "QuillbeamWispApp/Platform/QtUrlOpener.hpp"
#include "QuillbeamWispApp/Shell/AppDelegate.hpp"
#include "QuillbeamWispApp/Shell/AppRoot.hpp"
#include "QuillbeamWispApp/Shell/AppServices.hpp"
#include "QuillbeamWispApp/Shell/AppSettings.hpp"
#include "QuillbeamWispApp/Shell/DisplayFailure.hpp"
#include "QuillbeamWispApp/Shell/LoginItem.hpp"
#include "QuillbeamWispApp/Shell/MainWindow.hpp"
#include "QuillbeamWispApp/Shell/ReopenChannel.hpp"
#include "QuillbeamWispApp/Shell/SystemLog.hpp"
#include "QuillbeamWispApp/Shell/UserDirectories.hpp"
#include "QuillbeamWispViewModels/ProfileListViewModel.hpp"

#include <QApplication>
#include <QSystemTrayIcon>
#include <QTimer>

#include <cstdio>
#include <functional>
#include <memory>
#include <optional>

using namespace quillbeam;

namespace {

// Calls `then` once, as soon as the event loop is free after the widget's first paint (the frame
// then goes to the screen in the same pass).
void afterFirstPaint(QWidget& widget, std::function<void()> then) {
    class FirstPaint final : public QObject {
    public:
        FirstPaint(QWidget& widget, std::function<void()> then) : QObject(&widget), then_(std::move(then)) {
            widget.installEventFilter(this);
        }

    protected:
        bool eventFilter(QObject* watched, QEvent* event) override {
            if (event->type() == QEvent::Paint) {
                watched->removeEventFilter(this);
                QTimer::singleShot(0, watched, std::move(then_));
                deleteLater();
            }
            return false;
        }

    private:
        std::function<void()> then_;
    };
    new FirstPaint(widget, std::move(then));
}

}  // namespace

int main(int argc, char* argv[]) {
    std::optional<DisplayFailureGuard> displayFailure(std::in_place);
    QApplication app(argc, argv);
    displayFailure.reset();
    const EnvironmentLookup environment = processEnvironment();

    ReopenChannel reopen(ReopenChannel::serverName(environment));
    switch (reopen.claim()) {
        case ReopenChannel::Role::handedOver: return 0;
        case ReopenChannel::Role::unanswered:
            std::fprintf(stderr, "quillbeam: another instance is running but does not answer; not starting a second one\n");
            return 1;
        case ReopenChannel::Role::listening:
        case ReopenChannel::Role::alone: break;
    }
    // However quitting starts (the quit item, the last window closed without a tray), a start from
    // then on waits to become the next instance.
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &reopen, &ReopenChannel::stopListening);

    QtEventLoop loop;
    AppBackgroundWork background;

    // The desktop's Reduce Motion is where the demonstration's switch starts.
    DemoWorld demo(loop, background, PortalReduceMotion().value());

    SettingsStore& settings = appSettings();
    QtUrlOpener desktopUrls;
    DemoUrlOpener urls(desktopUrls, demo);
    PortalColorScheme colorScheme;
    AppContext context(AppEnvironment{
        .platform = demo.platform(appUserDefaults(), appPreferredLanguages()),
        .settings = settings,
        .urls = urls,
        .colorScheme = colorScheme,
        .reduceMotion = demo.reduceMotion(),
        .dataDirectory = dataDirectory(environment),
        .profileSaveWaits = true,
    });

    Syslog systemLog;
    AutostartEntry loginItem(autostartDirectory(environment), QCoreApplication::applicationFilePath().toStdString());
    AppDelegate delegate(AppDelegate::Services{
        .context = context,
        .settings = settings,
        .loginItem = loginItem,
        .systemLog = systemLog,
        .background = background,
        .quit = [] { QCoreApplication::quit(); },
        .quitting = [&reopen] { reopen.stopListening(); },
    });
    reopen.setOnReopen([&delegate] { delegate.openMainWindow(); });

    delegate.openMainWindow();
    DemoKeyboard keyboard(demo.world(), demo.builtInKeyboard(), context.services().mapping());
    delegate.launch(QSystemTrayIcon::isSystemTrayAvailable());
    // The "Simulated Tryad" window and a first start's profile file follow once the application's
    // window has its first frame: building the one and waiting for the disk on the other only kept
    // the window the user looks at from showing.
    std::unique_ptr<DemoWindow> demoWindow;
    const auto showDemoWindow = [&demoWindow, &demo, &delegate, &context] {
        context.services().profiles().saveOwed();
        demoWindow = std::make_unique<DemoWindow>(demo);
        if (MainWindow* window = delegate.mainWindow()) demoWindow->placeBeside(*window);
        demoWindow->show();
    };
    if (MainWindow* window = delegate.mainWindow()) {
        afterFirstPaint(window->root(), showDemoWindow);
    } else {
        showDemoWindow();
    }
    return QApplication::exec();
}
