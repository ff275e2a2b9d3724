#pragma once

// The objects that exist once per process: built by the first root of a window, shared by every
// later one (a reopened window builds a new root over the same objects), kept until the process
// ends. The process holds them in one AppContext, handed to every root, rather than in globals, so
// a test builds a whole process of its own over the simulated world.

#include "QuillbeamPlatform/Desktop.hpp"
#include "QuillbeamPlatform/Platform.hpp"
#include "QuillbeamWispCore/Device.hpp"
#include "QuillbeamWispCore/KnownDevices.hpp"
#include "QuillbeamWispCore/Profile.hpp"
#include "QuillbeamWispEngine/DebugLog.hpp"

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace quillbeam {

class DeviceEnumerating;
class DeviceListViewModel;
class IOKitKeyCapturer;
class KeyCapturing;
class MappingViewModel;
class OnboardingViewModel;
class ProfileListViewModel;
class SettingsStore;
class SignatureStore;
class TapEngine;
class TryadSerialLink;

// What the process hands the composition root: the platform, the desktop services the screens use,
// the process-wide settings and where the data lives. Everything here outlives the context.
struct AppEnvironment {
    Platform platform;
    SettingsStore& settings;
    UrlOpener& urls;
    ColorSchemeSource& colorScheme;
    ReduceMotionSource& reduceMotion;
    // Not created here: the stores create it when they first write.
    std::filesystem::path dataDirectory;
    DebugLog debugLog = DebugLog{};
    // The profile list's save as it starts (a first start, a migration) waits for
    // `profiles().saveOwed()` or the end of the run, so the window can paint first.
    bool profileSaveWaits = false;
};

// The pad edited while none is selected: the first registry device named "Tryad", its mode "P"
// and that mode's first transport that is not the cable; without one, "Tryad" as 1256/28705 with
// three keys in a row and no signatures.
WispDevice defaultPad(const std::vector<KnownDevice>& registry);

// Every mode id of every registry device: the profiles that count as portable.
std::set<std::string> registryModeIds();

class AppServices {
public:
    static constexpr std::chrono::milliseconds hotplugDebounce{300};
    static constexpr std::chrono::milliseconds learnReleaseDelay{100};
    static constexpr std::chrono::seconds learnReleaseTimeout{8};

    // Builds, in this order: the onboarding state; the device list with its own enumerator and
    // hot-plug watcher; the engine's watcher, sender resolver and tap engine (which starts its
    // watcher); the default pad; the two stores on the data directory; the wizards' enumerator and
    // the serial link; the profile list (loading and migrating the profiles); the mapping editor
    // on the default pad and the active profile (or a new, unsaved "P"), with its key capturer
    // and the wizards' enumerator, which tells it every identity the pad is connected under.
    explicit AppServices(const AppEnvironment& environment);
    ~AppServices();

    AppServices(const AppServices&) = delete;
    AppServices& operator=(const AppServices&) = delete;

    [[nodiscard]] OnboardingViewModel& onboarding() const { return *onboarding_; }
    [[nodiscard]] ProfileListViewModel& profiles() const { return *profiles_; }
    [[nodiscard]] DeviceListViewModel& deviceList() const { return *deviceList_; }
    [[nodiscard]] MappingViewModel& mapping() const { return *mapping_; }
    [[nodiscard]] const std::shared_ptr<TapEngine>& engine() const { return engine_; }
    [[nodiscard]] const std::shared_ptr<DeviceEnumerating>& enumerator() const { return enumerator_; }
    [[nodiscard]] const std::shared_ptr<SignatureStore>& signatures() const { return signatures_; }
    [[nodiscard]] const WispDevice& defaultDevice() const { return defaultDevice_; }
    [[nodiscard]] const std::shared_ptr<TryadSerialLink>& serialLink() const { return serialLink_; }
    // A fresh HID capturer, for each discovery wizard.
    [[nodiscard]] std::shared_ptr<KeyCapturing> makeCapturer() const;

private:
    Platform platform_;
    DebugLog debugLog_;
    std::unique_ptr<OnboardingViewModel> onboarding_;
    std::unique_ptr<DeviceListViewModel> deviceList_;
    std::shared_ptr<TapEngine> engine_;
    WispDevice defaultDevice_;
    std::shared_ptr<SignatureStore> signatures_;
    std::shared_ptr<DeviceEnumerating> enumerator_;
    std::shared_ptr<TryadSerialLink> serialLink_;
    // Shared with the editor's closures, which hold it.
    std::shared_ptr<ProfileListViewModel> profiles_;
    std::unique_ptr<MappingViewModel> mapping_;
};

// The process's environment and, from the first root's construction on, its once-per-process
// objects.
class AppContext {
public:
    explicit AppContext(AppEnvironment environment);
    ~AppContext();

    AppContext(const AppContext&) = delete;
    AppContext& operator=(const AppContext&) = delete;

    [[nodiscard]] const AppEnvironment& environment() const { return environment_; }
    // Builds them on the first call; every later call answers the same objects.
    AppServices& services();
    [[nodiscard]] bool hasServices() const { return services_ != nullptr; }

private:
    AppEnvironment environment_;
    std::unique_ptr<AppServices> services_;
};

}  // namespace quillbeam
