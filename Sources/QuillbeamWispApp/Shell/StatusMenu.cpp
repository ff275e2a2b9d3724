#include "QuillbeamWispApp/Shell/StatusMenu.hpp"

#include "QuillbeamWispCore/L10n.hpp"
#include "QuillbeamWispViewModels/SettingsStore.hpp"

#include <QKeySequence>

#include <utility>

namespace quillbeam {
namespace {

QString text(L10n::Key key) { return QString::fromStdString(L10n::t(key)); }

}  // namespace

StatusMenu::StatusMenu(SettingsStore& settings, Actions actions) : settings_(settings) {
    menu_.setObjectName(QStringLiteral("statusMenu"));
    open_ = menu_.addAction(QString());
    open_->setObjectName(QStringLiteral("statusMenu.open"));
    loginToggle_ = menu_.addAction(QString());
    loginToggle_->setObjectName(QStringLiteral("statusMenu.startAtLogin"));
    loginToggle_->setCheckable(true);
    menu_.addSeparator();
    quit_ = menu_.addAction(QString());
    quit_->setObjectName(QStringLiteral("statusMenu.quit"));
    // The desktop's standard quit key, spelled out: some platform themes bind no key to Quit.
    quit_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    quit_->setShortcutContext(Qt::ApplicationShortcut);

    QObject::connect(open_, &QAction::triggered, &menu_, [open = std::move(actions.open)] { open(); });
    QObject::connect(loginToggle_, &QAction::triggered, &menu_, [this, toggle = std::move(actions.toggleLogin)] {
        toggle();
        // The mark shows the stored setting, not whether the desktop took the login item.
        loginToggle_->setChecked(settings_.startAtLogin());
    });
    QObject::connect(quit_, &QAction::triggered, &menu_, [quit = std::move(actions.quit)] { quit(); });
    QObject::connect(&menu_, &QMenu::aboutToShow, &menu_, [this] { relocalise(); });
    relocalise();
}

void StatusMenu::relocalise() {
    open_->setText(text(L10n::Key::menuOpen));
    loginToggle_->setText(text(L10n::Key::startAtLogin));
    loginToggle_->setChecked(settings_.startAtLogin());
    quit_->setText(text(L10n::Key::menuQuit));
}

}  // namespace quillbeam
