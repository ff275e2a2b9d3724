// The process entry: a second start hands a reopen to the running instance and ends; the first
// builds the platform, the process-wide settings, the application shell and its window, and runs
// the loop until the user quits.

#include "QuillbeamPlatform/Platform.hpp"
#include "QuillbeamPlatform/Sim/SimWorld.hpp"
#include "QuillbeamWispApp/Platform/AppBackgroundWork.hpp"
#include "QuillbeamWispApp/Platform/DesktopPortal.hpp"
#include "QuillbeamWispApp/Platform/QtEventLoop.hpp"
#include "QuillbeamWispApp/Platform/QtUrlOpener.hpp"
#include "QuillbeamWispApp/Shell/AppDelegate.hpp"
#include "QuillbeamWispApp/Shell/AppServices.hpp"
#include "QuillbeamWispApp/Shell/AppSettings.hpp"
#include "QuillbeamWispApp/Shell/LoginItem.hpp"
#include "QuillbeamWispApp/Shell/ReopenChannel.hpp"
#include "QuillbeamWispApp/Shell/SystemLog.hpp"
#include "QuillbeamWispApp/Shell/UserDirectories.hpp"

#include <QApplication>
#include <QSystemTrayIcon>

#include <chrono>

using namespace quillbeam;

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    const EnvironmentLookup environment = processEnvironment();

    ReopenChannel reopen(ReopenChannel::serverName(environment));
    if (reopen.claim() == ReopenChannel::Role::handedOver) return 0;

    QtEventLoop loop;
    AppBackgroundWork background;

    // Until the demonstration world stands in its place: the simulated desktop with the pad paired,
    // at a first start, where Input Monitoring is granted a moment after the window shows.
    SimWorld world(loop, background);
    world.plug(SimDeviceSpec::tryadBluetooth());
    world.setInputMonitoringGranted(false);
    loop.postAfter(std::chrono::seconds(3), [&world] { world.setInputMonitoringGranted(true); });

    SettingsStore& settings = appSettings();
    QtUrlOpener urls;
    PortalColorScheme colorScheme;
    PortalReduceMotion reduceMotion;
    AppContext context(AppEnvironment{
        .platform = Platform{loop, world, world, world, world, appUserDefaults(), appPreferredLanguages(), background},
        .settings = settings,
        .urls = urls,
        .colorScheme = colorScheme,
        .reduceMotion = reduceMotion,
        .dataDirectory = dataDirectory(environment),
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
    });
    reopen.setOnReopen([&delegate] { delegate.openMainWindow(); });

    delegate.openMainWindow();
    delegate.launch(QSystemTrayIcon::isSystemTrayAvailable());
    return QApplication::exec();
}
