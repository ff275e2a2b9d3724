#include "QuillbeamWispViewModels/MappingViewModel.hpp"

#include "QuillbeamWispCore/L10n.hpp"
#include "QuillbeamWispCore/MappingSetPolicy.hpp"
#include "QuillbeamWispEngine/DeviceCapture.hpp"

#include <algorithm>
#include <array>
#include <exception>
#include <string_view>
#include <utility>

namespace quillbeam {
namespace {

// UTF-8 forms of the Unicode white space and line-break characters beyond ASCII.
constexpr std::array<std::string_view, 19> unicodeSpaces{
    "\u0085", "\u00A0", "\u1680", "\u2000", "\u2001", "\u2002", "\u2003", "\u2004", "\u2005", "\u2006",
    "\u2007", "\u2008", "\u2009", "\u200A", "\u2028", "\u2029", "\u202F", "\u205F", "\u3000",
};

bool isAsciiSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// The length of the white space that `text` starts (or, with `atEnd`, ends) with; 0 for none.
std::size_t spaceLength(std::string_view text, bool atEnd) {
    if (text.empty()) return 0;
    if (isAsciiSpace(atEnd ? text.back() : text.front())) return 1;
    for (const auto space : unicodeSpaces) {
        if (atEnd ? text.ends_with(space) : text.starts_with(space)) return space.size();
    }
    return 0;
}

// Trims white space and line breaks, ASCII and Unicode alike, from both ends of UTF-8 text.
std::string trimmedWhitespace(const std::string& text) {
    std::string_view rest = text;
    while (const std::size_t n = spaceLength(rest, false)) rest.remove_prefix(n);
    while (const std::size_t n = spaceLength(rest, true)) rest.remove_suffix(n);
    return std::string(rest);
}

bool sameIdentity(const StoredDeviceSignatures& record, int vendorId, int productId) {
    return record.vendorId == vendorId && record.productId == productId;
}

void addOnce(std::vector<DeviceIdentity>& identities, DeviceIdentity identity) {
    if (std::ranges::find(identities, identity) == identities.end()) identities.push_back(identity);
}

}  // namespace

MappingViewModel::MappingViewModel(WispDevice device, Profile profile, Dependencies dependencies)
    : givenDevice_(device),
      profile_(std::move(profile)),
      engine_(std::move(dependencies.engine)),
      capturer_(std::move(dependencies.capturer)),
      loop_(dependencies.loop),
      signatures_(std::move(dependencies.signatures)),
      learnReleaseDelay_(dependencies.learnReleaseDelay),
      learnReleaseTimeout_(dependencies.learnReleaseTimeout),
      allProfiles_(std::move(dependencies.allProfiles)),
      portableModes_(std::move(dependencies.portableModes)),
      onProfileEdited_(std::move(dependencies.onProfileEdited)),
      enumerator_(std::move(dependencies.enumerator)) {
    device_ = withStoredSignatures(device);
}

MappingViewModel::~MappingViewModel() = default;

void MappingViewModel::setSelectedKeyId(std::optional<int> keyId) { publish(selectedKeyId_, keyId); }

void MappingViewModel::select(int keyId) { publish(selectedKeyId_, keyId); }

void MappingViewModel::switchProfile(Profile profile) {
    const auto scope = notificationScope();
    endActiveCapture();
    publish(profile_, std::move(profile));
    publish(selectedKeyId_, std::nullopt);
}

void MappingViewModel::switchDevice(WispDevice device) {
    const auto scope = notificationScope();
    endActiveCapture();
    givenDevice_ = device;
    publish(device_, withStoredSignatures(device));
    publish(selectedKeyId_, std::nullopt);
}

void MappingViewModel::reloadSignatures() { publish(device_, withStoredSignatures(givenDevice_)); }

std::optional<KeyMapping> MappingViewModel::mapping(int keyId) const {
    const auto& mappings = profile_.mappings;
    const auto found =
        std::find_if(mappings.begin(), mappings.end(), [keyId](const auto& m) { return m.fromKeyId == keyId; });
    if (found == mappings.end()) return std::nullopt;
    return *found;
}

bool MappingViewModel::hasSignature(int keyId) const {
    const auto& keys = device_.layout.keys;
    const auto found = std::find_if(keys.begin(), keys.end(), [keyId](const auto& key) { return key.id == keyId; });
    return found != keys.end() && !found->signature.codes.empty();
}

void MappingViewModel::record(Completion completion) {
    if (!selectedKeyId_) {
        if (completion) completion();
        return;
    }
    {
        const auto scope = notificationScope();
        publish(lastError_, std::nullopt);
        publish(isRecording_, true);
    }
    // A capturer may answer at once, completion included.
    attemptRecord(sessionToken_, maxAttempts, std::move(completion));
}

void MappingViewModel::attemptRecord(std::int64_t token, int attemptsLeft, Completion completion) {
    if (!selectedKeyId_) {
        publish(isRecording_, false);
        if (completion) completion();
        return;
    }
    const int keyId = *selectedKeyId_;
    captureInSession(shortcutCaptureDuration, token, std::move(completion),
                     [token, attemptsLeft, keyId](MappingViewModel& self, std::vector<DeviceKeyEvent> events,
                                                  Completion completion) {
                         self.finishRecordAttempt(keyId, token, attemptsLeft, events, std::move(completion));
                     });
}

void MappingViewModel::finishRecordAttempt(int keyId, std::int64_t token, int attemptsLeft,
                                           const std::vector<DeviceKeyEvent>& events, Completion completion) {
    // The pad's own events never make an action, whichever of its identities sent them.
    const std::vector<DeviceIdentity> pad = padIdentities();
    std::vector<DeviceKeyEvent> others;
    for (const DeviceKeyEvent& event : events) {
        if (std::ranges::find(pad, DeviceIdentity{event.vendorId, event.productId}) == pad.end()) {
            others.push_back(event);
        }
    }
    const auto output = CaptureInterpreter::output(others, device_.vendorId, device_.productId);
    if (!output && attemptsLeft >= 2) {
        attemptRecord(token, attemptsLeft - 1, std::move(completion));
        return;
    }
    {
        const auto scope = notificationScope();
        publish(isRecording_, false);
        if (output) {
            setMapping(keyId, *output);
            applyReportingFailure();
        } else {
            publish(lastError_, L10n::t(L10n::Key::errNoCatchShortcut));
        }
    }
    if (completion) completion();
}

void MappingViewModel::assign(const Output& output) {
    if (!selectedKeyId_) return;
    if (!hasSignature(*selectedKeyId_)) {
        publish(lastError_, L10n::t(L10n::Key::errLearnFirst));
        return;
    }
    const auto scope = notificationScope();
    setMapping(*selectedKeyId_, output);
    applyReportingFailure();
}

void MappingViewModel::applyReportingFailure() {
    try {
        applyAllModes();
    } catch (const std::exception& error) {
        publish(lastError_, std::string(error.what()));
    }
}

void MappingViewModel::setMapping(int keyId, const Output& output) {
    const auto current = mapping(keyId);
    Profile updated = profile_;
    std::erase_if(updated.mappings, [keyId](const auto& m) { return m.fromKeyId == keyId; });
    updated.mappings.push_back(KeyMapping{keyId, output, current ? current->label : std::nullopt});
    handUp(std::move(updated));
}

void MappingViewModel::rename(int keyId, const std::string& text) {
    auto& mappings = profile_.mappings;
    const auto found =
        std::find_if(mappings.begin(), mappings.end(), [keyId](const auto& m) { return m.fromKeyId == keyId; });
    if (found == mappings.end()) return;
    const auto scope = notificationScope();
    std::string trimmed = trimmedWhitespace(text);
    Profile updated = profile_;
    updated.mappings[static_cast<std::size_t>(found - mappings.begin())].label =
        trimmed.empty() ? std::nullopt : std::optional<std::string>(std::move(trimmed));
    handUp(std::move(updated));
}

void MappingViewModel::handUp(Profile edited) {
    publish(profile_, edited);
    // The edited copy, not profile_: whoever hears of the change may have switched the profile.
    if (onProfileEdited_) onProfileEdited_(edited);
}

void MappingViewModel::reapply() {
    try {
        applyAllModes();
    } catch (const std::exception&) {
        // The table stays as it was; nothing to tell the user here.
    }
}

void MappingViewModel::applyAllModes() {
    const std::vector<Profile> profiles = allProfiles_ ? allProfiles_() : std::vector<Profile>{profile_};
    engine_->applyAll(MappingSetPolicy::sets(device_, profile_, profiles, storedRecords(),
                                             [this](const std::string& name) {
                                                 return portableModes_ && portableModes_().contains(name);
                                             }));
}

void MappingViewModel::learnKey(Completion completion) {
    if (!selectedKeyId_) {
        if (completion) completion();
        return;
    }
    const int keyId = *selectedKeyId_;
    const std::int64_t token = sessionToken_;
    {
        const auto scope = notificationScope();
        publish(lastError_, std::nullopt);
        publish(isLearning_, true);
        learningDevice_ = Identity{device_.vendorId, device_.productId};
        setIgnored(true, device_.vendorId, device_.productId);
    }
    waitForRelease(keyId, token, loop_.now() + learnReleaseTimeout_, std::move(completion));
}

void MappingViewModel::waitForRelease(int keyId, std::int64_t token, EventLoop::TimePoint deadline,
                                      Completion completion) {
    if (token != sessionToken_) {
        if (completion) completion();
        return;
    }
    if (!engine_->isDeviceReleased(device_.name) && loop_.now() < deadline) {
        const Duration recheck = std::max<Duration>(learnReleaseDelay_, leastReleaseRecheck);
        later(recheck, std::move(completion), [keyId, token, deadline](MappingViewModel& self, Completion completion) {
            self.waitForRelease(keyId, token, deadline, std::move(completion));
        });
        return;
    }
    later(learnReleaseDelay_, std::move(completion), [keyId, token](MappingViewModel& self, Completion completion) {
        self.attemptLearn(keyId, token, maxAttempts, std::move(completion));
    });
}

void MappingViewModel::attemptLearn(int keyId, std::int64_t token, int attemptsLeft, Completion completion) {
    // Runs after a delay: the session may have ended meanwhile, and a capture started now would
    // end whatever capture the next session runs.
    if (token != sessionToken_) {
        if (completion) completion();
        return;
    }
    captureInSession(padKeyCaptureDuration, token, std::move(completion),
                     [keyId, token, attemptsLeft](MappingViewModel& self, std::vector<DeviceKeyEvent> events,
                                                  Completion completion) {
                         self.finishLearnAttempt(keyId, token, attemptsLeft, events, std::move(completion));
                     });
}

void MappingViewModel::finishLearnAttempt(int keyId, std::int64_t token, int attemptsLeft,
                                          const std::vector<DeviceKeyEvent>& events, Completion completion) {
    const KeySignature signature = CaptureInterpreter::signature(events, device_.vendorId, device_.productId);
    if (signature.codes.empty() && attemptsLeft > 1) {
        later(learnReleaseDelay_, std::move(completion),
              [keyId, token, attemptsLeft](MappingViewModel& self, Completion completion) {
                  self.attemptLearn(keyId, token, attemptsLeft - 1, std::move(completion));
              });
        return;
    }
    {
        const auto scope = notificationScope();
        publish(isLearning_, false);
        learningDevice_.reset();
        setIgnored(false, device_.vendorId, device_.productId);
        if (signature.codes.empty()) {
            publish(lastError_, L10n::t(L10n::Key::errNoCatchKey));
        } else {
            givenDevice_ = givenDevice_.updatingSignature(keyId, signature);
            publish(device_, device_.updatingSignature(keyId, signature));
            persistSignatures();
            reapply();
        }
    }
    if (completion) completion();
}

void MappingViewModel::captureInSession(Duration maxDuration, std::int64_t token, Completion completion,
                                        CaptureHandler handle) {
    capturer_->capture(maxDuration, [this, alive = lifetime_.token(), token, completion = std::move(completion),
                                     handle = std::move(handle)](std::vector<DeviceKeyEvent> events) mutable {
        // Dropped: the view model is gone, or the capture was ended meanwhile.
        if (!alive.alive() || token != sessionToken_) {
            if (completion) completion();
            return;
        }
        handle(*this, std::move(events), std::move(completion));
    });
}

void MappingViewModel::persistSignatures() {
    if (!signatures_) return;
    auto records = signatures_->load();
    // The mode a discovery placed this identity in stays: without it the mode counts as
    // undiscovered again.
    std::optional<std::string> modeId;
    const auto earlier = std::ranges::find_if(
        records, [this](const auto& record) { return sameIdentity(record, device_.vendorId, device_.productId); });
    if (earlier != records.end()) modeId = earlier->modeId;
    std::erase_if(records,
                  [this](const auto& record) { return sameIdentity(record, device_.vendorId, device_.productId); });
    if (auto own = device_.storedSignatures()) {
        own->modeId = modeId;
        records.push_back(std::move(*own));
    }
    try {
        signatures_->save(records);
    } catch (const std::exception&) {
        // The learnt signature stays on the edited pad for this run; nothing to tell here.
    }
}

void MappingViewModel::endActiveCapture() {
    ++sessionToken_;
    if (learningDevice_) {
        setIgnored(false, learningDevice_->vendorId, learningDevice_->productId);
        learningDevice_.reset();
    }
    publish(isLearning_, false);
    publish(isRecording_, false);
}

WispDevice MappingViewModel::withStoredSignatures(const WispDevice& device) const {
    if (!signatures_) return device;
    return device.applyingStoredSignatures(signatures_->load());
}

std::vector<DeviceIdentity> MappingViewModel::padIdentities() const {
    std::vector<DeviceIdentity> identities{{device_.vendorId, device_.productId}};
    const auto place = KnownDevices::resolve(device_.vendorId, device_.productId, device_.name);
    if (!place) return identities;
    for (const KnownMode& mode : place->device.modes) {
        for (const KnownTransport& transport : mode.transports) addOnce(identities, transport.identity);
    }
    if (!enumerator_) return identities;
    // A mode without a registry transport shows up under an identity the registry knows by name.
    for (const ConnectedDevice& keyboard : enumerator_->connectedKeyboards()) {
        const auto placed = KnownDevices::resolve(keyboard.vendorId, keyboard.productId, keyboard.name);
        if (placed && placed->device.name == place->device.name) {
            addOnce(identities, {keyboard.vendorId, keyboard.productId});
        }
    }
    return identities;
}

std::vector<StoredDeviceSignatures> MappingViewModel::storedRecords() const {
    return signatures_ ? signatures_->load() : std::vector<StoredDeviceSignatures>{};
}

void MappingViewModel::setIgnored(bool ignored, int vendorId, int productId) {
    try {
        engine_->setDeviceIgnored(ignored, vendorId, productId);
    } catch (const std::exception&) {
        // A pad that cannot be paused or resumed does not stop the learning.
    }
}

void MappingViewModel::later(Duration delay, Completion completion, Step step) {
    loop_.postAfter(delay, [this, alive = lifetime_.token(), completion = std::move(completion), step = std::move(step)]() mutable {
        if (!alive.alive()) {
            if (completion) completion();
            return;
        }
        step(*this, std::move(completion));
    });
}

}  // namespace quillbeam
