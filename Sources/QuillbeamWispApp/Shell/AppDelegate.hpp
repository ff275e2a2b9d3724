#pragma once

// The application shell: its windows, the status item with its menu, and the login item, which
// follows every setting of start at login. Main thread.

#include "QuillbeamPlatform/CallbackList.hpp"
#include "QuillbeamWispApp/Shell/MainWindow.hpp"
#include "QuillbeamWispApp/Shell/StatusMenu.hpp"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

class QSystemTrayIcon;

namespace quillbeam {

class AppContext;
class BackgroundWork;
class LoginItem;
class SettingsStore;
class SystemLog;

class AppDelegate final : public QObject {
    Q_OBJECT
public:
    // Everything here outlives the delegate.
    struct Services {
        AppContext& context;
        SettingsStore& settings;
        LoginItem& loginItem;
        SystemLog& systemLog;
        // Stopped at quit, before the loop and what the work reports to go.
        BackgroundWork& background;
        // Ends the application's loop.
        std::function<void()> quit;
        // Called first when quitting starts, before the background work is waited for: the process
        // stops taking reopen requests, which a process that is ending could not honour.
        std::function<void()> quitting = {};
    };

    explicit AppDelegate(Services services, QObject* parent = nullptr);
    // Closes its windows and takes its start-at-login callback back.
    ~AppDelegate() override;

    AppDelegate(const AppDelegate&) = delete;
    AppDelegate& operator=(const AppDelegate&) = delete;

    // The launch steps: the status item (on a desktop without a tray the application runs without
    // one, and then closing the last window quits, since nothing else could reach it again); the
    // start-at-login callback; and, while start at login is on, registering the login item again.
    // `trayAvailable` is whether the desktop shows status items.
    void launch(bool trayAvailable);

    // Brings every window of the application that can become active to the front, and builds the
    // main window when there is none. A second start of the application and the menu's first item
    // come here.
    void openMainWindow();
    void toggleLogin();
    // Stops taking reopen requests; stops the background work, so a pad write in flight cannot
    // outlive the loop; then quits.
    void quit();

    [[nodiscard]] StatusMenu& statusMenu() { return menu_; }
    // Absent before launch and on a desktop without a tray.
    [[nodiscard]] QSystemTrayIcon* statusItem() const { return statusItem_.get(); }
    [[nodiscard]] MainWindow* mainWindow() const { return window_; }

protected:
    // Gives every window of the application the quit key as it is shown.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void bindQuitKey(QWidget& window);
    void installStatusItem();
    void paintStatusIcon();

    Services services_;
    StatusMenu menu_;
    std::unique_ptr<QSystemTrayIcon> statusItem_;
    Subscription colorScheme_;
    QPointer<MainWindow> window_;
};

}  // namespace quillbeam
