#pragma once

// The status item's menu: open the window, start at login (checked from the stored setting) and
// quit. Its titles are looked up again each time it is about to show, so a language change made
// elsewhere shows the next time it opens.

#include <QAction>
#include <QMenu>

#include <functional>

namespace quillbeam {

class SettingsStore;

class StatusMenu {
public:
    struct Actions {
        std::function<void()> open;
        std::function<void()> toggleLogin;
        std::function<void()> quit;
    };

    StatusMenu(SettingsStore& settings, Actions actions);

    StatusMenu(const StatusMenu&) = delete;
    StatusMenu& operator=(const StatusMenu&) = delete;

    [[nodiscard]] QMenu& menu() { return menu_; }
    [[nodiscard]] QAction& openItem() const { return *open_; }
    [[nodiscard]] QAction& loginToggleItem() const { return *loginToggle_; }
    // Carries the desktop's quit shortcut (Ctrl+Q), for every window that adds it.
    [[nodiscard]] QAction& quitItem() const { return *quit_; }

    // The titles in the current language and the check mark from the stored setting.
    void relocalise();

private:
    SettingsStore& settings_;
    QMenu menu_;
    QAction* open_;
    QAction* loginToggle_;
    QAction* quit_;
};

}  // namespace quillbeam
