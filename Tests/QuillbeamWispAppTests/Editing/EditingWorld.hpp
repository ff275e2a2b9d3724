#pragma once

// The editing screen over the simulated world, built the way the composition root builds it: the
// real tap engine, HID capturer, keyboard enumerators and hot-plug watchers on the simulated
// desktop, the profile list and signature store in a scratch directory, the settings store over
// in-memory defaults, and a scripted pad link whose answer the test chooses. The pad write runs on
// the world's manual background work and is published on the virtual clock's loop, so a test
// sees "Writing…" until it lets the write run.
//
// Used by the screen tests and by the screenshots.

#include "QuillbeamWispViewModelsTests/SimDesktop.hpp"

#include "QuillbeamPlatform/ManualEventLoop.hpp"
#include "QuillbeamPlatform/Sim/SimWorld.hpp"
#include "QuillbeamPlatform/UserDefaults.hpp"
#include "QuillbeamWispApp/Screens/Editing/MappingScreen.hpp"
#include "QuillbeamWispCore/KnownDevices.hpp"
#include "QuillbeamWispCore/ProfileStore.hpp"
#include "QuillbeamWispCore/SignatureStore.hpp"
#include "QuillbeamWispEngine/DebugLog.hpp"
#include "QuillbeamWispEngine/IOKitDeviceEnumerator.hpp"
#include "QuillbeamWispEngine/IOKitHotplugWatcher.hpp"
#include "QuillbeamWispEngine/IOKitKeyCapturer.hpp"
#include "QuillbeamWispEngine/SenderResolver.hpp"
#include "QuillbeamWispEngine/TapEngine.hpp"
#include "QuillbeamWispEngine/TryadLinking.hpp"
#include "QuillbeamWispViewModels/DeviceListViewModel.hpp"
#include "QuillbeamWispViewModels/MappingViewModel.hpp"
#include "QuillbeamWispViewModels/ProfileListViewModel.hpp"
#include "QuillbeamWispViewModels/SettingsStore.hpp"

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace quillbeam::testing {

// The pad's serial link as a script: every write answers with the firmware text, or throws the
// failure the test chose. Records the commands of every write.
class ScriptedPadLink final : public TryadLinking {
public:
    std::optional<std::string> discoverPort() override { return "/dev/ttyACM-tryad"; }
    std::optional<TryadReply> query(std::string_view, double) override { return std::nullopt; }
    std::string writeMacros(const std::vector<std::string>& commands) override {
        const std::lock_guard lock(mutex_);
        writes_.push_back(commands);
        if (failure_) throw *failure_;
        return firmware_;
    }

    void answerFirmware(std::string firmware) {
        const std::lock_guard lock(mutex_);
        firmware_ = std::move(firmware);
        failure_.reset();
    }
    void failWith(TryadError failure) {
        const std::lock_guard lock(mutex_);
        failure_ = std::move(failure);
    }
    [[nodiscard]] std::vector<std::vector<std::string>> writes() const {
        const std::lock_guard lock(mutex_);
        return writes_;
    }

private:
    mutable std::mutex mutex_;
    std::string firmware_ = "1.2.0";
    std::optional<TryadError> failure_;
    std::vector<std::vector<std::string>> writes_;
};

class EditingWorld {
public:
    static constexpr std::chrono::milliseconds hotplugDebounce{300};

    // Starts in English unless told otherwise; `storedProfiles` are written as "profiles.json"
    // before the profile list loads.
    explicit EditingWorld(ManualEventLoop& loop, AppLanguage language = AppLanguage::en,
                          const std::vector<Profile>& storedProfiles = {})
        : loop(loop),
          defaults(std::map<std::string, InMemoryUserDefaults::Value, std::less<>>{
              {std::string(SettingsStore::languageKey), std::string(rawValue(language))}}),
          profiles(storeWith(directory.path(), storedProfiles)) {
        engine->startTap();
        wireLikeTheRoot();
    }

    ~EditingWorld() { L10n::setCurrent(AppLanguage::en); }

    EditingWorld(const EditingWorld&) = delete;
    EditingWorld& operator=(const EditingWorld&) = delete;

    // Plugs or unplugs, then lets the hot-plug watchers call back.
    SimDeviceId plug(const SimDeviceSpec& spec) {
        const SimDeviceId device = world.plug(spec);
        settle();
        return device;
    }
    void unplug(SimDeviceId device) {
        world.unplug(device);
        settle();
    }
    // One debounce interval and a little: every watcher has called back.
    void settle() { loop.advance(hotplugDebounce + std::chrono::milliseconds(50)); }

    // Runs the write's background step and the loop step that publishes its outcome.
    void finishWrite() {
        world.manualBackground().runAll();
        loop.runUntilIdle();
    }

    // The screen as the composition root builds it. Showing it is the caller's (the screen reads
    // the discovered modes when it comes into view).
    std::unique_ptr<MappingScreen> makeScreen() {
        auto screen = std::make_unique<MappingScreen>(
            MappingScreenInputs{mapping, profiles, deviceList, engine, wizardEnumerator, signatures, padLink, settings},
            MappingScreenServices{loop, world.manualBackground(), [this] {
                                      ++capturersMade;
                                      return std::make_shared<IOKitKeyCapturer>(loop, world, log);
                                  }});
        // The first table when the screen is shown, as the composition root does it.
        editSelectedPad();
        return screen;
    }

    // A profile of the list by name.
    [[nodiscard]] std::optional<Profile> profileNamed(const std::string& name) const {
        for (const Profile& profile : profiles.profiles()) {
            if (profile.name == name) return profile;
        }
        return std::nullopt;
    }

    ManualEventLoop& loop;
    TemporaryDirectory directory;
    SimWorld world{loop};
    DebugLog log{(directory.path() / "debug.log").string()};

    std::shared_ptr<TapEngine> engine =
        TapEngine::create(world.platform(), std::make_shared<IOKitSenderResolver>(world.platform()),
                          std::make_shared<IOKitHotplugWatcher>(world.platform(), hotplugDebounce));
    std::shared_ptr<IOKitKeyCapturer> capturer = std::make_shared<IOKitKeyCapturer>(loop, world, log);
    std::shared_ptr<SignatureStore> signatures = std::make_shared<SignatureStore>(directory.path());
    std::shared_ptr<IOKitDeviceEnumerator> wizardEnumerator = std::make_shared<IOKitDeviceEnumerator>(world, log);
    std::shared_ptr<ScriptedPadLink> padLink = std::make_shared<ScriptedPadLink>();
    // Key capturers handed to discovery wizards so far.
    int capturersMade = 0;

    InMemoryUserDefaults defaults;
    FixedPreferredLanguages preferredLanguages{{"en-US"}};
    SettingsStore settings{defaults, preferredLanguages};

    ProfileListViewModel profiles;
    DeviceListViewModel deviceList{std::make_shared<IOKitDeviceEnumerator>(world, log),
                                   std::make_shared<IOKitHotplugWatcher>(world.platform(), hotplugDebounce)};
    MappingViewModel mapping{defaultPad(), profiles.active().value(),
                             rootDependencies(engine, capturer, loop, signatures, profiles, wizardEnumerator)};

private:
    static ProfileStore storeWith(const std::filesystem::path& directory, const std::vector<Profile>& stored) {
        ProfileStore store(directory);
        if (!stored.empty()) store.save(stored);
        return store;
    }

    // What the composition root does around the screen: the edited pad follows the selected pad
    // (with a re-apply), the edited profile follows the active one (without).
    void wireLikeTheRoot() {
        lastSelected_ = deviceList.selected();
        lastActive_ = profiles.activeId();
        selection_ = deviceList.subscribeScoped([this] {
            if (deviceList.selected() == lastSelected_) return;
            lastSelected_ = deviceList.selected();
            editSelectedPad();
        });
        activeProfile_ = profiles.subscribeScoped([this] {
            if (profiles.activeId() == lastActive_) return;
            lastActive_ = profiles.activeId();
            if (const auto active = profiles.active()) mapping.switchProfile(*active);
        });
    }

    void editSelectedPad() {
        const auto& selected = deviceList.selected();
        mapping.switchDevice(selected ? selected->asWispDevice(3) : defaultPad());
        mapping.reapply();
    }

    std::optional<ConnectedDevice> lastSelected_;
    std::optional<Uuid> lastActive_;
    Subscription selection_;
    Subscription activeProfile_;
};

}  // namespace quillbeam::testing
