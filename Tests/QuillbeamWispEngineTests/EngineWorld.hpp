#pragma once

// A simulated desktop with a test pad plugged in, an ordinary keyboard beside it, and the engine
// over both: a hot-plug watcher debounced 0.3 s and the registry's sender resolver, whose answers
// are counted.

#include "QuillbeamPlatform/ManualEventLoop.hpp"
#include "QuillbeamPlatform/Sim/SimWorld.hpp"
#include "QuillbeamWispCore/CGKeycodeMap.hpp"
#include "QuillbeamWispEngine/IOKitHotplugWatcher.hpp"
#include "QuillbeamWispEngine/SenderResolver.hpp"
#include "QuillbeamWispEngine/TapEngine.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace quillbeam::testing {

using namespace std::chrono_literals;

// An identity the registry does not know, so its sets compile from the layout below.
inline constexpr int padVendor = 0x0B01;
inline constexpr int padProduct = 0x0042;

inline SimDeviceSpec padSpec() {
    SimDeviceSpec spec = SimDeviceSpec::keyboard("Test Pad", padVendor, padProduct);
    spec.interfaces = {SimInterfaceSpec::keyboard(), SimInterfaceSpec::consumerControl(), SimInterfaceSpec::mouse()};
    return spec;
}

// Key 1 sends f1, key 2 the chord a+s, key 3 the third mouse button, key 4 the left one, key 5 right
// command, key 6 left control with volume up (through the keyboard and the consumer interface).
inline WispDevice padDevice() {
    const auto key = [](int id, std::vector<Key> codes, bool isChord = false) {
        return PhysicalKey{id, 0, id - 1, KeySignature{std::move(codes), isChord}, {}};
    };
    return WispDevice{"Test Pad",
                      padVendor,
                      padProduct,
                      KeyLayout{{key(1, {Key("f1")}), key(2, {Key("a"), Key("s")}, true),
                                 key(3, {Key("button3", Key::Kind::pointingButton)}),
                                 key(4, {Key("button1", Key::Kind::pointingButton)}),
                                 key(5, {Key("right_command")}),
                                 key(6, {Key("left_control"), Key("volume_increment", Key::Kind::consumerKeyCode)},
                                     true)}}};
}

inline MappingSet padSet(std::vector<KeyMapping> mappings, bool portable = false) {
    return MappingSet{padDevice(), Profile{Uuid::random(), portable ? "P" : "Custom", std::move(mappings)}, portable};
}

inline KeyMapping binding(int keyId, Output output) { return KeyMapping{keyId, std::move(output), std::nullopt}; }

inline Output typing(std::string name) { return Output::sequence({Key(std::move(name))}); }

inline CGKeycodeMap::ModifierBits bitsOf(std::string_view modifier) { return CGKeycodeMap::modifier(modifier).value(); }

inline bool isOwn(const Event& event) {
    return event.integerField(EventField::sourceUserData) == static_cast<std::int64_t>(TapEngine::ownMarker);
}

// One line per event: what it is and whether the engine made it.
inline std::string describe(const Event& event) {
    std::ostringstream out;
    const auto keyName = [&event] {
        return CGKeycodeMap::name(static_cast<int>(event.integerField(EventField::keyboardKeycode))).value_or("?");
    };
    switch (event.type()) {
    case EventType::keyDown:
        out << "down " << keyName();
        break;
    case EventType::keyUp:
        out << "up " << keyName();
        break;
    case EventType::flagsChanged:
        out << "flags " << keyName();
        break;
    case EventType::systemDefined:
        out << "media " << std::hex << event.data1();
        break;
    default:
        out << "mouse " << static_cast<std::uint32_t>(event.type()) << " button "
            << event.integerField(EventField::mouseButtonNumber);
        break;
    }
    if (isOwn(event)) {
        out << " (own)";
    }
    return out.str();
}

inline std::vector<std::string> describe(const std::vector<Event>& events) {
    std::vector<std::string> lines;
    for (const Event& event : events) {
        lines.push_back(describe(event));
    }
    return lines;
}

class CountingResolver final : public SenderResolving {
public:
    CountingResolver(Platform platform) : inner_(platform), loop_(platform.loop) {}

    std::unordered_set<SenderId> senderIds(int vendorId, int productId) override {
        calls.push_back(loop_.now());
        return inner_.senderIds(vendorId, productId);
    }

    std::vector<EventLoop::TimePoint> calls;

private:
    IOKitSenderResolver inner_;
    EventLoop& loop_;
};

class EngineWorld : public ::testing::Test {
protected:
    EngineWorld() {
        engine->startTap();
        loop.advance(1s);  // the watcher's first callback
        resolver->calls.clear();
    }

    // Everything the applications received since the last look.
    std::vector<std::string> received() { return describe(world.takeDelivered()); }

    void tap(SimDeviceId device, HidUsagePair key) { world.pressAndRelease(device, key); }

    ManualEventLoop loop;
    SimWorld world{loop};
    SimDeviceId pad = world.plug(padSpec());
    SimDeviceId board = world.plug(SimDeviceSpec::keyboard());
    std::shared_ptr<CountingResolver> resolver = std::make_shared<CountingResolver>(world.platform());
    std::shared_ptr<IOKitHotplugWatcher> watcher = std::make_shared<IOKitHotplugWatcher>(world.platform(), 300ms);
    std::shared_ptr<TapEngine> engine = TapEngine::create(world.platform(), resolver, watcher);
};

}  // namespace quillbeam::testing
