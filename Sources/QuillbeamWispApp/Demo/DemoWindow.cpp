#include "QuillbeamWispApp/Demo/DemoWindow.hpp"

#include "QuillbeamWispApp/Theme/Fonts.hpp"
#include "QuillbeamWispApp/Theme/Theme.hpp"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <set>
#include <vector>

namespace quillbeam {
namespace {

constexpr int kKeyCount = 3;

QString text(const std::string& value) { return QString::fromStdString(value); }

QString identityText(const std::optional<SimPadLink>& link) {
    if (!link) return QStringLiteral("none in this mode");
    const SimDeviceSpec& device = link->device;
    return QStringLiteral("%1/%2 \u00B7 \u201C%3\u201D")
        .arg(device.vendorId.value_or(0))
        .arg(device.productId.value_or(0))
        .arg(text(device.product.value_or(std::string())));
}

QString colour(const DynamicColor& dynamic, const QWidget* widget) { return dynamic.on(widget).name(QColor::HexArgb); }

QLabel* label(const QString& content, QWidget* parent, const char* name = nullptr) {
    auto* result = new QLabel(content, parent);
    if (name) result->setObjectName(QLatin1String(name));
    return result;
}

}  // namespace

std::string describeMacro(const std::vector<EmulatedTryad::MacroStep>& steps) {
    using Kind = EmulatedTryad::MacroStep::Kind;
    std::string result;
    std::set<std::string> held;
    for (const auto& step : steps) {
        if (step.kind == Kind::down) {
            if (!result.empty()) result += held.empty() ? ", " : "+";
            result += step.key;
            held.insert(step.key);
        } else if (step.kind == Kind::up) {
            held.erase(step.key);
        }
    }
    return result.empty() ? "nothing" : result;
}

DemoWindow::DemoWindow(DemoWorld& world, QWidget* parent) : QWidget(parent, Qt::Window), world_(world) {
    setObjectName(QStringLiteral("demoWindow"));
    setWindowTitle(QLatin1String(title));

    auto* heading = label(QLatin1String(title), this, "demo.title");
    heading->setFont(Fonts::system(17, QFont::Bold));
    auto* subtitle = label(QStringLiteral("The pad and the desktop around it, played by hand."), this,
                           "demo.subtitle");
    subtitle->setWordWrap(true);
    subtitle->setProperty("muted", true);

    auto* left = new QVBoxLayout;
    left->setSpacing(12);
    left->addWidget(buildPad());
    left->addWidget(buildLinks());
    left->addWidget(buildDesktop());
    left->addStretch(1);

    auto* right = new QVBoxLayout;
    right->setSpacing(12);
    right->addWidget(buildFirmware());
    right->addWidget(buildEvents(), 1);

    auto* columns = new QHBoxLayout;
    columns->setSpacing(12);
    columns->addLayout(left, 1);
    columns->addLayout(right, 1);

    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(20, 18, 20, 20);
    page->setSpacing(6);
    page->addWidget(heading);
    page->addWidget(subtitle);
    page->addSpacing(8);
    page->addLayout(columns, 1);

    resize(760, 600);
    connect(&AppearanceNotifier::instance(), &AppearanceNotifier::appearanceChanged, this, [this] { restyle(); });
    changes_ = world_.subscribe([this] { refresh(); });
    world_.setOnReveal([this](DemoPermission permission) { reveal(permission); });
    restyle();
    refresh();
}

DemoWindow::~DemoWindow() { world_.setOnReveal({}); }

QWidget* DemoWindow::card(const QString& heading, QLayout* content, const char* name) {
    auto* box = new QWidget(this);
    box->setObjectName(QLatin1String(name));
    box->setProperty("card", true);
    box->setAttribute(Qt::WA_StyledBackground);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(14, 12, 14, 14);
    column->setSpacing(10);
    auto* title = label(heading, box);
    title->setFont(Fonts::system(12, QFont::Bold));
    title->setProperty("muted", true);
    column->addWidget(title);
    column->addLayout(content);
    return box;
}

QWidget* DemoWindow::buildPad() {
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(10);

    grid->addWidget(label(QStringLiteral("Mode switch"), this), 0, 0);
    auto* switchRow = new QHBoxLayout;
    switchRow->setSpacing(6);
    auto* group = new QButtonGroup(this);
    for (const SimPadMode& mode : world_.pad().modes()) {
        auto* button = new QPushButton(text(mode.id), this);
        button->setObjectName(QStringLiteral("demo.mode.") + text(mode.id));
        button->setCheckable(true);
        button->setProperty("segment", true);
        group->addButton(button);
        connect(button, &QPushButton::clicked, this, [this, id = mode.id] { world_.pad().setMode(id); });
        modes_[mode.id] = button;
        switchRow->addWidget(button);
    }
    switchRow->addStretch(1);
    grid->addLayout(switchRow, 0, 1);

    grid->addWidget(label(QStringLiteral("Keys"), this), 1, 0);
    auto* keyRow = new QHBoxLayout;
    keyRow->setSpacing(8);
    for (int index = 0; index < kKeyCount; ++index) {
        const int key = index + 1;
        auto* button = new QPushButton(QString::number(key), this);
        button->setObjectName(QStringLiteral("demo.key.%1").arg(key));
        button->setProperty("padKey", true);
        button->setFixedSize(56, 56);
        button->setToolTip(QStringLiteral("Held while the mouse holds it"));
        connect(button, &QPushButton::pressed, this, [this, key] {
            if (const auto over = route()) world_.pad().keyDown(key, *over);
        });
        connect(button, &QPushButton::released, this, [this, key] {
            for (const SimTransport transport : {SimTransport::usb, SimTransport::bluetooth}) {
                world_.pad().keyUp(key, transport);
            }
        });
        keys_[static_cast<std::size_t>(index)] = button;
        keyRow->addWidget(button);
    }
    keyRow->addStretch(1);
    grid->addLayout(keyRow, 1, 1);

    grid->addWidget(label(QStringLiteral("Keys go over"), this), 2, 0);
    auto* routeRow = new QHBoxLayout;
    overBluetooth_ = new QRadioButton(QStringLiteral("Bluetooth"), this);
    overBluetooth_->setObjectName(QStringLiteral("demo.route.bluetooth"));
    overUsb_ = new QRadioButton(QStringLiteral("USB cable"), this);
    overUsb_->setObjectName(QStringLiteral("demo.route.usb"));
    overBluetooth_->setChecked(true);
    connect(overBluetooth_, &QRadioButton::toggled, this, [this](bool on) {
        if (on) preferred_ = SimTransport::bluetooth;
    });
    connect(overUsb_, &QRadioButton::toggled, this, [this](bool on) {
        if (on) preferred_ = SimTransport::usb;
    });
    routeRow->addWidget(overBluetooth_);
    routeRow->addWidget(overUsb_);
    routeRow->addStretch(1);
    grid->addLayout(routeRow, 2, 1);
    grid->setColumnStretch(1, 1);
    return card(QStringLiteral("PAD"), grid, "demo.pad");
}

QWidget* DemoWindow::buildLinks() {
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(8);
    usb_ = new QCheckBox(QStringLiteral("USB cable"), this);
    usb_->setObjectName(QStringLiteral("demo.usb"));
    connect(usb_, &QCheckBox::toggled, this, [this](bool on) { world_.pad().setUsbConnected(on); });
    bluetooth_ = new QCheckBox(QStringLiteral("Bluetooth"), this);
    bluetooth_->setObjectName(QStringLiteral("demo.bluetooth"));
    connect(bluetooth_, &QCheckBox::toggled, this, [this](bool on) { world_.pad().setBluetoothOn(on); });
    usbIdentity_ = label({}, this, "demo.usb.identity");
    bluetoothIdentity_ = label({}, this, "demo.bluetooth.identity");
    for (QLabel* identity : {usbIdentity_, bluetoothIdentity_}) identity->setProperty("muted", true);
    grid->addWidget(usb_, 0, 0);
    grid->addWidget(usbIdentity_, 0, 1);
    grid->addWidget(bluetooth_, 1, 0);
    grid->addWidget(bluetoothIdentity_, 1, 1);
    grid->setColumnStretch(1, 1);
    return card(QStringLiteral("LINKS"), grid, "demo.links");
}

QWidget* DemoWindow::buildDesktop() {
    auto* column = new QVBoxLayout;
    column->setSpacing(8);
    accessibility_ = new QCheckBox(QStringLiteral("Accessibility granted"), this);
    accessibility_->setObjectName(QStringLiteral("demo.permission.accessibility"));
    connect(accessibility_, &QCheckBox::toggled, this,
            [this](bool on) { world_.setGranted(DemoPermission::accessibility, on); });
    inputMonitoring_ = new QCheckBox(QStringLiteral("Input Monitoring granted"), this);
    inputMonitoring_->setObjectName(QStringLiteral("demo.permission.inputMonitoring"));
    connect(inputMonitoring_, &QCheckBox::toggled, this,
            [this](bool on) { world_.setGranted(DemoPermission::inputMonitoring, on); });
    reduceMotion_ = new QCheckBox(QStringLiteral("Reduce Motion"), this);
    reduceMotion_->setObjectName(QStringLiteral("demo.reduceMotion"));
    connect(reduceMotion_, &QCheckBox::toggled, this, [this](bool on) { world_.reduceMotion().set(on); });
    column->addWidget(accessibility_);
    column->addWidget(inputMonitoring_);
    column->addWidget(reduceMotion_);
    return card(QStringLiteral("DESKTOP"), column, "demo.desktop");
}

QWidget* DemoWindow::buildFirmware() {
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(6);
    for (int key = 1; key <= kKeyCount; ++key) {
        auto* header = label(QStringLiteral("Key %1").arg(key), this);
        header->setProperty("muted", true);
        grid->addWidget(header, 0, key);
    }
    int row = 1;
    for (const SimPadMode& mode : world_.pad().modes()) {
        auto* modeLabel = label(text(mode.id), this);
        modeLabel->setFont(Fonts::system(13, QFont::Bold));
        grid->addWidget(modeLabel, row, 0);
        for (int key = 1; key <= kKeyCount; ++key) {
            auto* held = label({}, this);
            held->setObjectName(QStringLiteral("demo.firmware.%1.%2").arg(text(mode.id)).arg(key));
            firmware_[{mode.id, key}] = held;
            grid->addWidget(held, row, key);
        }
        ++row;
    }
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(2, 1);
    grid->setColumnStretch(3, 1);
    return card(QStringLiteral("FIRMWARE HOLDS"), grid, "demo.firmware");
}

QWidget* DemoWindow::buildEvents() {
    auto* column = new QVBoxLayout;
    column->setSpacing(8);
    events_ = new QListWidget(this);
    events_->setObjectName(QStringLiteral("demo.events"));
    events_->setSelectionMode(QAbstractItemView::NoSelection);
    events_->setFocusPolicy(Qt::NoFocus);
    events_->setFont(Fonts::mono(12));
    auto* clear = new QPushButton(QStringLiteral("Clear"), this);
    clear->setObjectName(QStringLiteral("demo.events.clear"));
    connect(clear, &QPushButton::clicked, this, [this] { world_.clearDelivered(); });
    auto* footer = new QHBoxLayout;
    auto* hint = label(QStringLiteral("After the event tap, oldest first"), this);
    hint->setProperty("muted", true);
    footer->addWidget(hint);
    footer->addStretch(1);
    footer->addWidget(clear);
    column->addWidget(events_, 1);
    column->addLayout(footer);
    return card(QStringLiteral("EVENTS REACHING APPLICATIONS"), column, "demo.eventsCard");
}

std::optional<SimTransport> DemoWindow::route() const {
    const SimTransport other = preferred_ == SimTransport::usb ? SimTransport::bluetooth : SimTransport::usb;
    if (world_.pad().device(preferred_)) return preferred_;
    if (world_.pad().device(other)) return other;
    return std::nullopt;
}

DemoWindow::Placement DemoWindow::placement(const QRect& screen, const QRect& main, const QSize& frame) {
    constexpr int gap = 16;
    const std::array<QPoint, 4> beside{
        QPoint(main.right() + 1 + gap, main.top()), QPoint(main.left() - gap - frame.width(), main.top()),
        QPoint(main.left(), main.bottom() + 1 + gap), QPoint(main.left(), main.top() - gap - frame.height())};
    for (const QPoint& at : beside) {
        if (screen.contains(QRect(at, frame))) return {at, std::nullopt};
    }
    // No room beside it: the two windows go to opposite corners, the main window to the top right
    // and this one to the bottom left, so what they share is the main window's leading bottom
    // corner (the onboarding's hero, the stage's corner) and never its trailing column (the cards
    // and Continue, the assign and write panels). The least two windows this size can share.
    const QPoint bottomLeft(screen.left(), std::max(screen.top(), screen.bottom() + 1 - frame.height()));
    if (main.width() > screen.width() || main.height() > screen.height()) return {bottomLeft, std::nullopt};
    const QPoint topRight(screen.right() + 1 - main.width(), screen.top());
    return {bottomLeft, topRight == main.topLeft() ? std::nullopt : std::optional<QPoint>(topRight)};
}

void DemoWindow::placeBeside(QWidget& window) {
    const QRect main = window.frameGeometry();
    const QScreen* screen = window.screen();
    const QRect room = screen != nullptr ? screen->availableGeometry() : main.united(QRect(main.topRight(), size()));
    const Placement placed = placement(room, main, frameGeometry().size());
    if (placed.main) window.move(*placed.main);
    move(placed.window);
}

void DemoWindow::reveal(DemoPermission permission) {
    revealed_ = permission;
    show();
    raise();
    activateWindow();
    (permission == DemoPermission::accessibility ? accessibility_ : inputMonitoring_)->setFocus(Qt::OtherFocusReason);
}

void DemoWindow::refresh() {
    SimTryad& pad = world_.pad();
    for (const auto& [id, button] : modes_) button->setChecked(id == pad.mode().id);
    const QSignalBlocker blockUsb(usb_);
    const QSignalBlocker blockBluetooth(bluetooth_);
    const QSignalBlocker blockAccessibility(accessibility_);
    const QSignalBlocker blockInput(inputMonitoring_);
    const QSignalBlocker blockMotion(reduceMotion_);
    usb_->setChecked(pad.usbConnected());
    bluetooth_->setChecked(pad.bluetoothOn());
    usbIdentity_->setText(identityText(pad.mode().usb));
    bluetoothIdentity_->setText(identityText(pad.mode().bluetooth));
    accessibility_->setChecked(world_.isGranted(DemoPermission::accessibility));
    inputMonitoring_->setChecked(world_.isGranted(DemoPermission::inputMonitoring));
    reduceMotion_->setChecked(world_.reduceMotion().value());
    overBluetooth_->setEnabled(pad.device(SimTransport::bluetooth).has_value());
    overUsb_->setEnabled(pad.device(SimTransport::usb).has_value());
    for (QPushButton* key : keys_) key->setEnabled(route().has_value());

    for (const auto& [modeAndKey, held] : firmware_) {
        const auto& [mode, key] = modeAndKey;
        const bool stored = world_.firmware().macro(mode, key).has_value();
        const auto steps = world_.firmware().macroSteps(mode, key);
        held->setText(!stored ? QStringLiteral("factory") : steps ? text(describeMacro(*steps)) : QStringLiteral("unreadable"));
        held->setProperty("muted", !stored);
        held->style()->unpolish(held);
        held->style()->polish(held);
    }

    const auto& delivered = world_.delivered();
    events_->clear();
    for (const DeliveredKey& key : delivered) {
        QString line = QStringLiteral("%1 %2").arg(text(key.name).leftJustified(15),
                                                    (key.down ? QStringLiteral("down") : QStringLiteral("up")).leftJustified(4));
        if (!key.sender.empty()) line += QStringLiteral("  ") + text(key.sender);
        events_->addItem(line);
    }
    if (delivered.size() != shownEvents_) events_->scrollToBottom();
    shownEvents_ = delivered.size();
}

void DemoWindow::restyle() {
    const QString ink = colour(Theme::ink, this);
    const QString panel = colour(Theme::panel, this);
    const QString panel2 = colour(Theme::panel2, this);
    const QString stroke = colour(Theme::stroke, this);
    const QString txt = colour(Theme::txt, this);
    const QString muted = colour(Theme::muted, this);
    const QString brand = colour(Theme::brandHi, this);
    const QString faded = colour(Theme::faded, this);
    setFont(Fonts::system(13));
    setStyleSheet(QStringLiteral(R"(
        #demoWindow { background: %1; }
        QLabel, QCheckBox, QRadioButton, QPushButton { font-family: "%9", "%10"; }
        QLabel, QCheckBox, QRadioButton { color: %5; background: transparent; }
        QLabel[muted="true"] { color: %6; }
        QWidget[card="true"] { background: %2; border: 1px solid %4; border-radius: 12px; }
        QPushButton { color: %5; background: %3; border: 1px solid %4; border-radius: 8px; padding: 5px 14px; }
        QPushButton:disabled { color: %8; }
        QPushButton[segment="true"] { min-width: 28px; padding: 5px 10px; font-weight: 600; }
        QPushButton[segment="true"]:checked { background: %7; border-color: %7; color: white; }
        QPushButton[padKey="true"] { border-radius: 12px; font-size: 18px; font-weight: 700; }
        QPushButton:pressed, QPushButton[padKey="true"]:pressed { background: %7; border-color: %7; color: white; }
        QCheckBox, QRadioButton { spacing: 8px; }
        QCheckBox::indicator, QRadioButton::indicator {
            width: 14px; height: 14px; border: 1px solid %4; border-radius: 4px; background: %3; }
        QRadioButton::indicator { border-radius: 8px; }
        QCheckBox::indicator:checked, QRadioButton::indicator:checked { background: %7; border-color: %7; }
        QCheckBox::indicator:disabled, QRadioButton::indicator:disabled { background: transparent; }
        QRadioButton:disabled { color: %8; }
        QCheckBox:focus, QRadioButton:focus { color: %7; }
        QListWidget { color: %5; background: %3; border: 1px solid %4; border-radius: 8px; padding: 4px; }
    )")
                      .arg(ink, panel, panel2, stroke, txt, muted, brand, faded, Fonts::textFamily)
                      .arg(Fonts::chineseFamily));
}

void DemoWindow::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    painter.fillRect(rect(), Theme::ink.on(this));
    QWidget::paintEvent(event);
}

}  // namespace quillbeam
