#pragma once

// The demonstration world: the simulated desktop the application runs over on a machine without
// the pad. The Tryad is plugged over its cable and paired over Bluetooth in mode "P", with the
// identities of the built-in registry; its emulated firmware sits on a real pseudo-terminal that
// the registry lists as the pad's serial port; a built-in keyboard stands for the keyboard in
// front of the user; both permissions are missing, as at a first start. The "Simulated Tryad"
// window plays all of it.

#include "QuillbeamPlatform/CallbackList.hpp"
#include "QuillbeamPlatform/Desktop.hpp"
#include "QuillbeamPlatform/Lifetime.hpp"
#include "QuillbeamPlatform/Platform.hpp"
#include "QuillbeamPlatform/Sim/EmulatedTryad.hpp"
#include "QuillbeamPlatform/Sim/SimTryad.hpp"
#include "QuillbeamPlatform/Sim/SimWorld.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillbeam {

class BackgroundWork;
class EventLoop;

enum class DemoPermission { accessibility, inputMonitoring };

// One event that reached the applications after the event tap.
struct DeliveredKey {
    std::string name;    // in the key vocabulary; "key <code>" for a code it has no name for
    bool down = false;
    std::string sender;  // the name the sending device reports; empty for a posted event
    bool operator==(const DeliveredKey&) const = default;
};

// The pad's modes as the registry has them: per mode the cable's identity (the registry's USB
// transport of the mode, else the cable of any mode, since the cable does not change) named
// "Tryad", and the Bluetooth identity (the mode's first other transport) named "Tryad-<mode>";
// a mode without one pairs as 1256/28706, which the registry then knows by its name alone. Keys
// send the codes of the transport's layout, modifiers first, or, where the registry knows no
// codes, the demonstration's own: media keys in "M", the digits 1 to 3 elsewhere.
std::vector<SimPadMode> demoPadModes();

class DemoWorld {
public:
    static constexpr std::string_view builtInKeyboardName = "Built-in Keyboard";

    // `loop` runs the world's notifications and the pad's macros; `background` the pad writes.
    // `reduceMotion` is the desktop's setting at start, which the window's switch then overrides.
    DemoWorld(EventLoop& loop, BackgroundWork& background, bool reduceMotion = false);
    ~DemoWorld();

    DemoWorld(const DemoWorld&) = delete;
    DemoWorld& operator=(const DemoWorld&) = delete;

    // The application's platform: everything from the simulated desktop but the stored defaults
    // and the preferred languages, which are the process's own.
    [[nodiscard]] Platform platform(UserDefaults& defaults, PreferredLanguages& languages);

    [[nodiscard]] SimWorld& world() { return world_; }
    [[nodiscard]] EmulatedTryad& firmware() { return *firmware_; }
    [[nodiscard]] SimTryad& pad() { return *pad_; }
    [[nodiscard]] SimDeviceId builtInKeyboard() const { return keyboard_; }
    [[nodiscard]] FixedReduceMotion& reduceMotion() { return reduceMotion_; }

    [[nodiscard]] bool isGranted(DemoPermission permission) const;
    void setGranted(DemoPermission permission, bool granted);

    // What reached the applications, oldest first; the list keeps the latest `deliveredLimit`.
    static constexpr std::size_t deliveredLimit = 200;
    [[nodiscard]] const std::vector<DeliveredKey>& delivered() const { return delivered_; }
    void clearDelivered();

    // Asks whoever shows the world to bring a permission switch into view.
    void reveal(DemoPermission permission);
    void setOnReveal(std::function<void(DemoPermission)> handler) { onReveal_ = std::move(handler); }

    // After every change of the pad, the firmware, a permission, Reduce Motion or the delivered
    // events; on the main thread.
    [[nodiscard]] Subscription subscribe(CallbackList::Callback listener) {
        return listeners_.addScoped(std::move(listener));
    }

private:
    void deliver(const Event& event);
    void changed() { listeners_.callAll(); }

    EventLoop& loop_;
    SimWorld world_;
    std::unique_ptr<EmulatedTryad> firmware_;
    std::unique_ptr<SimTryad> pad_;
    SimDeviceId keyboard_ = 0;
    FixedReduceMotion reduceMotion_;
    bool accessibilityGranted_ = false;
    bool inputMonitoringGranted_ = false;
    Subscription reduceMotionChanged_;
    std::vector<DeliveredKey> delivered_;
    std::function<void(DemoPermission)> onReveal_;
    CallbackList listeners_;
    // The firmware's reader thread reports through the loop while this lives.
    Lifetime lifetime_;
};

// The key a delivered event names, with its direction; absent for what is not a key, a media key
// or a mouse button.
std::optional<DeliveredKey> describeDelivered(const Event& event, const Registry& registry);

// The onboarding's two settings links, which this desktop has no panes for, open the window's
// permission switches; every other location goes to the desktop.
class DemoUrlOpener final : public UrlOpener {
public:
    static constexpr std::string_view settingsScheme = "x-apple.systempreferences";

    DemoUrlOpener(UrlOpener& desktop, DemoWorld& world) : desktop_(desktop), world_(world) {}

    bool open(std::string_view url) override;

private:
    UrlOpener& desktop_;
    DemoWorld& world_;
};

}  // namespace quillbeam
