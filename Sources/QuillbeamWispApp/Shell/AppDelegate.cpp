#include "QuillbeamWispApp/Shell/AppDelegate.hpp"

#include "QuillbeamPlatform/BackgroundWork.hpp"
#include "QuillbeamWispApp/Shell/AppServices.hpp"
#include "QuillbeamWispApp/Shell/LoginItem.hpp"
#include "QuillbeamWispApp/Shell/MainWindow.hpp"
#include "QuillbeamWispApp/Theme/Symbols.hpp"
#include "QuillbeamWispViewModels/SettingsStore.hpp"

#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QSystemTrayIcon>

#include <algorithm>
#include <array>
#include <utility>

namespace quillbeam {
namespace {

// Windows a user can bring forward: not menus, tool tips or the like.
bool canBecomeActive(const QWidget& window) {
    const Qt::WindowType type = window.windowType();
    return window.isWindow() && window.isVisible() && (type == Qt::Window || type == Qt::Dialog);
}

// The symbol centred in a square, in the colour that stands out on a panel of the desktop's scheme.
QIcon statusIcon(ColorScheme scheme) {
    const QColor color = scheme == ColorScheme::dark ? QColor(245, 245, 247) : QColor(29, 29, 31);
    const QSizeF unit = symbolSize(Symbol::keyboardFill, 1.0);
    QIcon icon;
    for (const int side : std::array{16, 22, 24, 32, 48, 64}) {
        QPixmap pixmap(side, side);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        const qreal pointSize = side * 0.9 / std::max(unit.width(), unit.height());
        paintSymbol(painter, Symbol::keyboardFill, QRectF(0, 0, side, side), pointSize, color);
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

}  // namespace

AppDelegate::AppDelegate(Services services, QObject* parent)
    : QObject(parent),
      services_(std::move(services)),
      menu_(services_.settings, StatusMenu::Actions{.open = [this] { openMainWindow(); },
                                                    .toggleLogin = [this] { toggleLogin(); },
                                                    .quit = [this] { quit(); }}) {
    // The quit key belongs to every window of the process, also to those that are not the main
    // window (the "Simulated Tryad" window here), which may be the only one left open.
    qApp->installEventFilter(this);
    for (QWidget* window : QApplication::topLevelWidgets()) bindQuitKey(*window);
}

AppDelegate::~AppDelegate() {
    services_.settings.setOnStartAtLoginChanged({});
    delete window_.data();
}

void AppDelegate::launch(bool trayAvailable) {
    if (trayAvailable) installStatusItem();
    QApplication::setQuitOnLastWindowClosed(!trayAvailable);
    services_.settings.setOnStartAtLoginChanged(
        [&item = services_.loginItem, &log = services_.systemLog](bool on) { setLoginItem(on, item, log); });
    if (services_.settings.startAtLogin()) setLoginItem(true, services_.loginItem, services_.systemLog);
}

bool AppDelegate::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Show && watched->isWidgetType()) bindQuitKey(*static_cast<QWidget*>(watched));
    return QObject::eventFilter(watched, event);
}

void AppDelegate::bindQuitKey(QWidget& window) {
    const Qt::WindowType type = window.windowType();
    // Adding an action a widget already has does nothing.
    if (window.isWindow() && (type == Qt::Window || type == Qt::Dialog)) window.addAction(&menu_.quitItem());
}

void AppDelegate::installStatusItem() {
    statusItem_ = std::make_unique<QSystemTrayIcon>();
    statusItem_->setObjectName(QStringLiteral("statusItem"));
    statusItem_->setToolTip(QStringLiteral("Quillbeam"));
    statusItem_->setContextMenu(&menu_.menu());
    // A left click opens the menu too, as a click on the status item does on the home platform;
    // the desktop opens it by itself on a right click.
    connect(statusItem_.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason != QSystemTrayIcon::Trigger) return;
        const QRect icon = statusItem_->geometry();
        menu_.menu().popup(icon.isValid() ? icon.bottomLeft() : QCursor::pos());
    });
    paintStatusIcon();
    colorScheme_ = services_.context.environment().colorScheme.subscribe([this] { paintStatusIcon(); });
    statusItem_->show();
}

void AppDelegate::paintStatusIcon() {
    statusItem_->setIcon(statusIcon(services_.context.environment().colorScheme.value()));
}

void AppDelegate::openMainWindow() {
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (!canBecomeActive(*window)) continue;
        if (window->isMinimized()) window->showNormal();
        window->raise();
        window->activateWindow();
    }
    if (window_) return;
    window_ = new MainWindow(services_.context);
    window_->show();
    window_->raise();
    window_->activateWindow();
}

void AppDelegate::toggleLogin() { services_.settings.setStartAtLogin(!services_.settings.startAtLogin()); }

void AppDelegate::quit() {
    if (services_.quitting) services_.quitting();
    services_.background.stop();
    services_.quit();
}

}  // namespace quillbeam
