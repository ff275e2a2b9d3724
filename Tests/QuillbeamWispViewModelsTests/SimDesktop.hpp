#pragma once

// The simulated desktop the road tests drive: the real tap engine and HID capturer, the profile
// list and signature store on a temporary directory, the virtual clock, and the mapping editor
// built the way the composition root builds it.

#include "QuillbeamWispCoreTests/TemporaryDirectory.hpp"

#include "QuillbeamPlatform/ManualEventLoop.hpp"
#include "QuillbeamPlatform/Sim/SimWorld.hpp"
#include "QuillbeamWispCore/CGKeycodeMap.hpp"
#include "QuillbeamWispCore/KnownDevices.hpp"
#include "QuillbeamWispCore/ProfileStore.hpp"
#include "QuillbeamWispCore/SignatureStore.hpp"
#include "QuillbeamWispEngine/IOKitHotplugWatcher.hpp"
#include "QuillbeamWispEngine/IOKitKeyCapturer.hpp"
#include "QuillbeamWispEngine/SenderResolver.hpp"
#include "QuillbeamWispEngine/TapEngine.hpp"
#include "QuillbeamWispViewModels/MappingViewModel.hpp"
#include "QuillbeamWispViewModels/ProfileListViewModel.hpp"

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace quillbeam::testing {

// The key events the applications received, as "flags left_command", "down k" or, for an event
// the engine posted itself, "down z (own)".
inline std::vector<std::string> keyEvents(const std::vector<Event>& events) {
    std::vector<std::string> lines;
    for (const Event& event : events) {
        const auto name =
            CGKeycodeMap::name(static_cast<int>(event.integerField(EventField::keyboardKeycode))).value_or("?");
        const bool own =
            event.integerField(EventField::sourceUserData) == static_cast<std::int64_t>(TapEngine::ownMarker);
        std::string line;
        switch (event.type()) {
        case EventType::keyDown:
            line = "down " + name;
            break;
        case EventType::keyUp:
            line = "up " + name;
            break;
        case EventType::flagsChanged:
            line = "flags " + name;
            break;
        default:
            line = "other";
            break;
        }
        lines.push_back(own ? line + " (own)" : line);
    }
    return lines;
}

inline std::optional<Profile> named(const std::vector<Profile>& profiles, const std::string& name) {
    const auto found = std::find_if(profiles.begin(), profiles.end(), [&](const auto& p) { return p.name == name; });
    if (found == profiles.end()) return std::nullopt;
    return *found;
}

// The pad as the composition root describes it by default: mode P over its first paired identity.
inline WispDevice defaultPad() {
    const KnownTransport paired = KnownDevices::all().front().mode("P").value().transports.at(1);
    return WispDevice{"Tryad", paired.identity.vendorId, paired.identity.productId, paired.layout};
}

// Every mode id of the registry, which the composition root treats as portable.
inline std::set<std::string> registryModeIds() {
    std::set<std::string> modes;
    for (const auto& device : KnownDevices::all()) {
        for (const auto& mode : device.modes) modes.insert(mode.id);
    }
    return modes;
}

// The mapping editor's services as the composition root hands them: the profile list behind
// `allProfiles` and `onProfileEdited`, every registry mode portable.
inline MappingViewModel::Dependencies rootDependencies(std::shared_ptr<RemapEngine> engine,
                                                       std::shared_ptr<KeyCapturing> capturer, EventLoop& loop,
                                                       std::shared_ptr<SignaturePersisting> signatures,
                                                       ProfileListViewModel& profiles,
                                                       std::shared_ptr<DeviceEnumerating> enumerator = nullptr) {
    return MappingViewModel::Dependencies{
        .engine = std::move(engine),
        .capturer = std::move(capturer),
        .loop = loop,
        .signatures = std::move(signatures),
        .learnReleaseDelay = std::chrono::milliseconds(100),
        .learnReleaseTimeout = std::chrono::seconds(8),
        .allProfiles = [&profiles] { return profiles.profiles(); },
        .portableModes = registryModeIds,
        .onProfileEdited = [&profiles](const Profile& profile) { profiles.update(profile); },
        .enumerator = std::move(enumerator)};
}

// Devices are plugged by the derived fixture; the watcher notices them on its first callback, so
// the derived fixture advances the clock once they are in.
class SimDesktopTest : public TemporaryDirectoryTest {
protected:
    SimDesktopTest() { engine->startTap(); }

    std::vector<std::string> received() { return keyEvents(world.takeDelivered()); }

    ManualEventLoop loop;
    SimWorld world{loop};

    std::shared_ptr<TapEngine> engine =
        TapEngine::create(world.platform(), std::make_shared<IOKitSenderResolver>(world.platform()),
                          std::make_shared<IOKitHotplugWatcher>(world.platform(), std::chrono::milliseconds(300)));
    DebugLog log{(dir() / "debug.log").string()};
    std::shared_ptr<IOKitKeyCapturer> capturer = std::make_shared<IOKitKeyCapturer>(loop, world, log);
    std::shared_ptr<SignatureStore> signatures = std::make_shared<SignatureStore>(dir());

    ProfileListViewModel profiles{ProfileStore(dir())};
    MappingViewModel model{defaultPad(), named(profiles.profiles(), "P").value(),
                           rootDependencies(engine, capturer, loop, signatures, profiles)};
};

}  // namespace quillbeam::testing
