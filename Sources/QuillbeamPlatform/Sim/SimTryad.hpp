#pragma once

#include "QuillbeamPlatform/Lifetime.hpp"
#include "QuillbeamPlatform/Sim/EmulatedTryad.hpp"
#include "QuillbeamPlatform/Sim/SimWorld.hpp"

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quillbeam {

// The codes one pad key sends from the factory. A chord is pressed in order and held while the
// key is down; otherwise every code but the last is tapped and the last one held.
struct SimPadKeyCodes {
    std::vector<HidUsagePair> usages;
    bool chord = false;
};

// How the pad shows up over one transport in one mode, and what its keys send there.
struct SimPadLink {
    SimDeviceSpec device;
    std::map<int, SimPadKeyCodes> keys;
};

// One position of the mode switch. A mode without a link over a transport plugs nothing there.
struct SimPadMode {
    std::string id;
    std::optional<SimPadLink> usb;
    std::optional<SimPadLink> bluetooth;
};

// The pad itself on the simulated desktop: its mode switch, its cable and its Bluetooth radio
// (each plugging or unplugging the identity its mode has there), and its three keys, which play
// what its firmware holds as the real pad does: over Bluetooth a key with a stored macro plays the
// macro (on the key's press, its waits on the loop's clock), otherwise, and always over the cable,
// the key sends its factory codes. The cable carries the firmware's serial port: pulling it takes
// the port out of the registry.
//
// Starts in the first mode with nothing connected. Main thread; the world and the firmware
// outlive it.
class SimTryad {
public:
    SimTryad(SimWorld& world, EmulatedTryad& firmware, std::vector<SimPadMode> modes);
    ~SimTryad();

    SimTryad(const SimTryad&) = delete;
    SimTryad& operator=(const SimTryad&) = delete;

    [[nodiscard]] const std::vector<SimPadMode>& modes() const { return modes_; }
    [[nodiscard]] const SimPadMode& mode() const { return modes_.at(mode_); }
    // Re-plugs every connected link whose identity or name differs in the new mode. Unknown ids
    // throw std::invalid_argument.
    void setMode(std::string_view id);

    [[nodiscard]] bool usbConnected() const { return usbConnected_; }
    [[nodiscard]] bool bluetoothOn() const { return bluetoothOn_; }
    void setUsbConnected(bool connected);
    void setBluetoothOn(bool on);
    // The plugged device of a transport; absent while it is off or the mode has no link there.
    [[nodiscard]] std::optional<SimDeviceId> device(SimTransport transport) const;

    // A press and a release of a pad key over a transport; ignored while that transport carries
    // no device. A key already down over that transport is not pressed again.
    void keyDown(int key, SimTransport over);
    void keyUp(int key, SimTransport over);
    [[nodiscard]] bool isDown(int key, SimTransport over) const;

    // Called after every change of mode or connection; one listener.
    void setOnChanged(std::function<void()> listener) { onChanged_ = std::move(listener); }

private:
    struct Plugged {
        SimDeviceId id = 0;
        SimDeviceSpec spec;
    };

    [[nodiscard]] const std::optional<SimPadLink>& link(SimTransport transport) const;
    std::optional<Plugged>& plugged(SimTransport transport);
    void connect(SimTransport transport, bool connected);
    void releaseHeld(SimTransport transport);
    void playMacro(SimDeviceId device, const std::vector<EmulatedTryad::MacroStep>& steps);
    void changed();

    SimWorld& world_;
    EmulatedTryad& firmware_;
    std::vector<SimPadMode> modes_;
    std::size_t mode_ = 0;
    bool usbConnected_ = false;
    bool bluetoothOn_ = false;
    std::optional<Plugged> usb_;
    std::optional<Plugged> bluetooth_;
    // Per key and transport, the usages held down, in the order they went down.
    std::map<std::pair<int, SimTransport>, std::vector<HidUsagePair>> held_;
    std::function<void()> onChanged_;
    // A macro's remaining steps do nothing once the pad is gone.
    Lifetime lifetime_;
};

}  // namespace quillbeam
