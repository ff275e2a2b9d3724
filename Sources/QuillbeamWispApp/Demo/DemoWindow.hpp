#pragma once

// The "Simulated Tryad" window: it plays the pad and the desktop around it. The pad's three keys
// (held while the mouse holds them), its mode switch, its cable and its Bluetooth radio; the two
// permissions and Reduce Motion; what the firmware holds per mode and key; and the events that
// reached the applications after the event tap, in order. Its texts are its own, in English: it
// stands in for hardware and a desktop, not for the application.

#include "QuillbeamPlatform/CallbackList.hpp"
#include "QuillbeamPlatform/Sim/SimWorld.hpp"
#include "QuillbeamWispApp/Demo/DemoWorld.hpp"

#include <QWidget>

#include <array>
#include <map>
#include <optional>
#include <string>
#include <vector>

class QAbstractButton;
class QCheckBox;
class QLabel;
class QListWidget;
class QPushButton;
class QRadioButton;

namespace quillbeam {

// What a stored macro plays, written short: keys held together joined by "+", taps apart by ", "
// ("Meta+C", "A, B"); "unreadable" when the firmware cannot read it as steps.
std::string describeMacro(const std::vector<EmulatedTryad::MacroStep>& steps);

class DemoWindow final : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* title = "Simulated Tryad";

    explicit DemoWindow(DemoWorld& world, QWidget* parent = nullptr);
    ~DemoWindow() override;

    // The transport the pad's keys go over: the chosen one while it is connected, else the other
    // one; absent while neither is.
    [[nodiscard]] std::optional<SimTransport> route() const;
    // The switch a settings link last brought into view.
    [[nodiscard]] std::optional<DemoPermission> revealed() const { return revealed_; }

    // Puts the window beside `window` on its screen, so neither covers the other; where there is no
    // room beside it, moves both so they share as little, and as little that matters, as they can.
    void placeBeside(QWidget& window);

    struct Placement {
        QPoint window;              // this window's frame
        std::optional<QPoint> main;  // where the main window's frame moves, when it does
    };
    // For a window of `frame` on `screen` (both in desktop coordinates) and the main window's
    // frame: to its right, left, below or above, 16 apart, the first that fits; else this window
    // at the screen's bottom-left corner and the main window at its top-right one.
    [[nodiscard]] static Placement placement(const QRect& screen, const QRect& mainFrame, const QSize& frame);

    // Shows the window in front with the permission's switch focused.
    void reveal(DemoPermission permission);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* buildPad();
    QWidget* buildLinks();
    QWidget* buildDesktop();
    QWidget* buildFirmware();
    QWidget* buildEvents();
    QWidget* card(const QString& heading, QLayout* content, const char* name);
    void refresh();
    void restyle();

    DemoWorld& world_;
    SimTransport preferred_ = SimTransport::bluetooth;
    std::optional<DemoPermission> revealed_;

    std::map<std::string, QPushButton*> modes_;
    std::array<QPushButton*, 3> keys_{};
    QRadioButton* overBluetooth_ = nullptr;
    QRadioButton* overUsb_ = nullptr;
    QCheckBox* usb_ = nullptr;
    QCheckBox* bluetooth_ = nullptr;
    QLabel* usbIdentity_ = nullptr;
    QLabel* bluetoothIdentity_ = nullptr;
    QCheckBox* accessibility_ = nullptr;
    QCheckBox* inputMonitoring_ = nullptr;
    QCheckBox* reduceMotion_ = nullptr;
    std::map<std::pair<std::string, int>, QLabel*> firmware_;
    QListWidget* events_ = nullptr;
    std::size_t shownEvents_ = 0;
    Subscription changes_;
};

}  // namespace quillbeam
