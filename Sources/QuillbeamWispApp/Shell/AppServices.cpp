#include "QuillbeamWispApp/Shell/AppServices.hpp"

#include "QuillbeamWispCore/ProfileStore.hpp"
#include "QuillbeamWispCore/SignatureStore.hpp"
#include "QuillbeamWispCore/Uuid.hpp"
#include "QuillbeamWispEngine/IOKitDeviceEnumerator.hpp"
#include "QuillbeamWispEngine/IOKitHotplugWatcher.hpp"
#include "QuillbeamWispEngine/IOKitKeyCapturer.hpp"
#include "QuillbeamWispEngine/SenderResolver.hpp"
#include "QuillbeamWispEngine/TapEngine.hpp"
#include "QuillbeamWispEngine/TryadSerialLink.hpp"
#include "QuillbeamWispViewModels/DeviceListViewModel.hpp"
#include "QuillbeamWispViewModels/MappingViewModel.hpp"
#include "QuillbeamWispViewModels/OnboardingViewModel.hpp"
#include "QuillbeamWispViewModels/ProfileListViewModel.hpp"

#include <algorithm>
#include <string_view>
#include <utility>

namespace quillbeam {
namespace {

constexpr int fallbackVendorId = 0x04E8;
constexpr int fallbackProductId = 0x7021;

Profile initialProfile(const ProfileListViewModel& profiles) {
    if (auto active = profiles.active()) return *active;
    return Profile{Uuid::random(), "P", {}};
}

}  // namespace

WispDevice defaultPad(const std::vector<KnownDevice>& registry) {
    const auto device = std::find_if(registry.begin(), registry.end(), [](const auto& d) { return d.name == "Tryad"; });
    if (device != registry.end()) {
        if (const auto mode = device->mode("P")) {
            const auto& transports = mode->transports;
            const auto paired = std::find_if(transports.begin(), transports.end(), [](const auto& t) { return !t.isUSB; });
            if (paired != transports.end()) {
                return WispDevice{"Tryad", paired->identity.vendorId, paired->identity.productId, paired->layout};
            }
        }
    }
    return WispDevice{"Tryad", fallbackVendorId, fallbackProductId, KnownDevices::emptyThreeKeyLayout()};
}

std::set<std::string> registryModeIds() {
    std::set<std::string> modes;
    for (const auto& device : KnownDevices::all()) {
        for (const auto& mode : device.modes) modes.insert(mode.id);
    }
    return modes;
}

AppServices::AppServices(const AppEnvironment& environment)
    : platform_(environment.platform),
      debugLog_(environment.debugLog),
      onboarding_(std::make_unique<OnboardingViewModel>()),
      deviceList_(std::make_unique<DeviceListViewModel>(
          std::make_shared<IOKitDeviceEnumerator>(platform_.registry, debugLog_),
          std::make_shared<IOKitHotplugWatcher>(platform_, hotplugDebounce))),
      engine_(TapEngine::create(platform_, std::make_shared<IOKitSenderResolver>(platform_),
                                std::make_shared<IOKitHotplugWatcher>(platform_, hotplugDebounce))),
      defaultDevice_(defaultPad(KnownDevices::all())),
      signatures_(std::make_shared<SignatureStore>(environment.dataDirectory)),
      enumerator_(std::make_shared<IOKitDeviceEnumerator>(platform_.registry, debugLog_)),
      serialLink_(std::make_shared<TryadSerialLink>(platform_.registry)),
      profiles_(std::make_shared<ProfileListViewModel>(
          ProfileStore(environment.dataDirectory),
          [log = debugLog_](std::string_view line) { log.write(line); },
          environment.profileSaveWaits ? ProfileListViewModel::FirstSave::whenAsked
                                       : ProfileListViewModel::FirstSave::atOnce)) {
    const std::shared_ptr<ProfileListViewModel> profiles = profiles_;
    mapping_ = std::make_unique<MappingViewModel>(
        defaultDevice_, initialProfile(*profiles_),
        MappingViewModel::Dependencies{
            .engine = engine_,
            .capturer = makeCapturer(),
            .loop = platform_.loop,
            .signatures = signatures_,
            .learnReleaseDelay = learnReleaseDelay,
            .learnReleaseTimeout = learnReleaseTimeout,
            .allProfiles = [profiles] { return profiles->profiles(); },
            .portableModes = registryModeIds,
            .onProfileEdited = [profiles](const Profile& profile) { profiles->update(profile); },
            .enumerator = enumerator_});
}

AppServices::~AppServices() = default;

std::shared_ptr<KeyCapturing> AppServices::makeCapturer() const {
    return std::make_shared<IOKitKeyCapturer>(platform_.loop, platform_.hid, debugLog_);
}

AppContext::AppContext(AppEnvironment environment) : environment_(std::move(environment)) {}

AppContext::~AppContext() = default;

AppServices& AppContext::services() {
    if (!services_) services_ = std::make_unique<AppServices>(environment_);
    return *services_;
}

}  // namespace quillbeam
