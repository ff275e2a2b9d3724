#include "QuillbeamPlatform/Sim/SimTryad.hpp"

#include "QuillbeamPlatform/Sim/SimKeyTables.hpp"

#include <algorithm>
#include <chrono>
#include <stdexcept>

namespace quillbeam {
namespace {

bool sameDevice(const SimDeviceSpec& a, const SimDeviceSpec& b) {
    return a.vendorId == b.vendorId && a.productId == b.productId && a.product == b.product &&
           a.transport == b.transport;
}

}  // namespace

SimTryad::SimTryad(SimWorld& world, EmulatedTryad& firmware, std::vector<SimPadMode> modes)
    : world_(world), firmware_(firmware), modes_(std::move(modes)) {
    if (modes_.empty()) throw std::invalid_argument("a pad needs at least one mode");
    firmware_.setPortRegistered(false);
}

SimTryad::~SimTryad() {
    onChanged_ = nullptr;
    connect(SimTransport::usb, false);
    connect(SimTransport::bluetooth, false);
}

const std::optional<SimPadLink>& SimTryad::link(SimTransport transport) const {
    return transport == SimTransport::usb ? mode().usb : mode().bluetooth;
}

std::optional<SimTryad::Plugged>& SimTryad::plugged(SimTransport transport) {
    return transport == SimTransport::usb ? usb_ : bluetooth_;
}

std::optional<SimDeviceId> SimTryad::device(SimTransport transport) const {
    const auto& device = transport == SimTransport::usb ? usb_ : bluetooth_;
    if (!device) return std::nullopt;
    return device->id;
}

void SimTryad::setMode(std::string_view id) {
    const auto found = std::ranges::find(modes_, id, &SimPadMode::id);
    if (found == modes_.end()) throw std::invalid_argument("the pad has no mode " + std::string(id));
    const auto index = static_cast<std::size_t>(found - modes_.begin());
    if (index == mode_) return;
    mode_ = index;
    for (const SimTransport transport : {SimTransport::usb, SimTransport::bluetooth}) {
        auto& current = plugged(transport);
        const auto& next = link(transport);
        if (current && next && sameDevice(current->spec, next->device)) continue;
        const bool on = transport == SimTransport::usb ? usbConnected_ : bluetoothOn_;
        connect(transport, false);
        connect(transport, on);
    }
    changed();
}

void SimTryad::setUsbConnected(bool connected) {
    if (connected == usbConnected_) return;
    usbConnected_ = connected;
    connect(SimTransport::usb, connected);
    firmware_.setPortRegistered(connected);
    changed();
}

void SimTryad::setBluetoothOn(bool on) {
    if (on == bluetoothOn_) return;
    bluetoothOn_ = on;
    connect(SimTransport::bluetooth, on);
    changed();
}

void SimTryad::connect(SimTransport transport, bool connected) {
    auto& current = plugged(transport);
    if (!connected) {
        releaseHeld(transport);
        if (current) world_.unplug(current->id);
        current.reset();
        return;
    }
    if (current) return;
    if (const auto& next = link(transport)) current = Plugged{world_.plug(next->device), next->device};
}

void SimTryad::releaseHeld(SimTransport transport) {
    for (auto entry = held_.begin(); entry != held_.end();) {
        if (entry->first.second != transport) {
            ++entry;
            continue;
        }
        if (const auto id = device(transport); id && world_.isPlugged(*id)) {
            for (auto usage = entry->second.rbegin(); usage != entry->second.rend(); ++usage) {
                world_.release(*id, *usage);
            }
        }
        entry = held_.erase(entry);
    }
}

void SimTryad::keyDown(int key, SimTransport over) {
    const auto id = device(over);
    if (!id || held_.contains({key, over})) return;
    std::vector<HidUsagePair>& held = held_[{key, over}];
    if (over == SimTransport::bluetooth) {
        if (const auto steps = firmware_.macroSteps(mode().id, key)) {
            playMacro(*id, *steps);
            return;
        }
    }
    const auto& keys = link(over)->keys;
    const auto codes = keys.find(key);
    if (codes == keys.end() || codes->second.usages.empty()) return;
    const std::vector<HidUsagePair>& usages = codes->second.usages;
    if (codes->second.chord) {
        for (const HidUsagePair& usage : usages) {
            world_.press(*id, usage);
            held.push_back(usage);
        }
        return;
    }
    for (std::size_t i = 0; i + 1 < usages.size(); ++i) world_.pressAndRelease(*id, usages[i]);
    world_.press(*id, usages.back());
    held.push_back(usages.back());
}

void SimTryad::keyUp(int key, SimTransport over) {
    const auto entry = held_.find({key, over});
    if (entry == held_.end()) return;
    const std::vector<HidUsagePair> held = std::move(entry->second);
    held_.erase(entry);
    const auto id = device(over);
    if (!id) return;
    for (auto usage = held.rbegin(); usage != held.rend(); ++usage) world_.release(*id, *usage);
}

bool SimTryad::isDown(int key, SimTransport over) const { return held_.contains({key, over}); }

void SimTryad::playMacro(SimDeviceId device, const std::vector<EmulatedTryad::MacroStep>& steps) {
    using Kind = EmulatedTryad::MacroStep::Kind;
    EventLoop& loop = world_.loop();
    std::chrono::milliseconds at{0};
    for (const auto& step : steps) {
        if (step.kind == Kind::wait) {
            at += std::chrono::milliseconds(std::max<std::int64_t>(step.ms, 0));
            continue;
        }
        const auto usage = simFirmwareKeyUsage(step.code);
        if (!usage) continue;  // a key this firmware cannot press
        const bool down = step.kind == Kind::down;
        auto play = [this, device, usage = *usage, down] {
            // The link may have gone while the macro played.
            if (!world_.isPlugged(device)) return;
            if (down) {
                world_.press(device, usage);
            } else {
                world_.release(device, usage);
            }
        };
        if (at.count() == 0) {
            play();
        } else {
            loop.postAfter(at, lifetime_.token(), std::move(play));
        }
    }
}

void SimTryad::changed() {
    if (onChanged_) onChanged_();
}

}  // namespace quillbeam
