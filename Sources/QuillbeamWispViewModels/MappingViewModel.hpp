#pragma once

// The state and edits behind the editing screen: the pad being edited, the profile of one mode,
// the selected pad key, recording a shortcut, assigning and renaming bindings, and learning which
// codes a pad key sends. After every change of bindings the edited profile goes upward and the
// engine gets one table for every mode and every identity of the pad.

#include "QuillbeamPlatform/EventLoop.hpp"
#include "QuillbeamPlatform/Lifetime.hpp"
#include "QuillbeamWispCore/Device.hpp"
#include "QuillbeamWispCore/Output.hpp"
#include "QuillbeamWispCore/Profile.hpp"
#include "QuillbeamWispCore/KnownDevices.hpp"
#include "QuillbeamWispCore/SignatureStore.hpp"
#include "QuillbeamWispEngine/DeviceEnumerating.hpp"
#include "QuillbeamWispEngine/KeyCapturing.hpp"
#include "QuillbeamWispEngine/RemapEngine.hpp"
#include "QuillbeamWispViewModels/Observable.hpp"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace quillbeam {

class MappingViewModel final : public Observable {
public:
    using Duration = std::chrono::steady_clock::duration;
    using ProfilesProvider = std::function<std::vector<Profile>()>;
    using PortableModesProvider = std::function<std::set<std::string>()>;
    using ProfileEdited = std::function<void(const Profile&)>;
    using Completion = std::function<void()>;

    static constexpr std::chrono::seconds shortcutCaptureDuration{8};
    static constexpr std::chrono::seconds padKeyCaptureDuration{12};
    static constexpr int maxAttempts = 3;
    // The release wait never polls faster than this.
    static constexpr std::chrono::milliseconds leastReleaseRecheck{50};

    // The services, timings and closures the editor works with.
    struct Dependencies {
        std::shared_ptr<RemapEngine> engine;
        // Serves both recording and learning, one capture at a time.
        std::shared_ptr<KeyCapturing> capturer;
        EventLoop& loop;
        // May be null: nothing is then read or written and no record counts as stored.
        std::shared_ptr<SignaturePersisting> signatures = nullptr;
        // The pause before each learning capture, and the least re-check of the release wait.
        Duration learnReleaseDelay = std::chrono::milliseconds(100);
        // How long learning waits for the pad's keys to be released.
        Duration learnReleaseTimeout = std::chrono::seconds(8);
        // Empty means the edited profile alone.
        ProfilesProvider allProfiles = {};
        // The profile names whose sets are portable; empty means none.
        PortableModesProvider portableModes = {};
        // Empty tells nobody.
        ProfileEdited onProfileEdited = {};
        // The connected keyboards, so that a recording leaves out every identity the pad shows up
        // under right now; null leaves out the registry's identities of the pad only.
        std::shared_ptr<DeviceEnumerating> enumerator = nullptr;
    };

    // Applies the stored signatures to `device`; calls neither the engine nor the capturer.
    MappingViewModel(WispDevice device, Profile profile, Dependencies dependencies);
    ~MappingViewModel();

    const WispDevice& device() const { return device_; }
    const Profile& profile() const { return profile_; }
    const std::optional<int>& selectedKeyId() const { return selectedKeyId_; }
    bool isRecording() const { return isRecording_; }
    bool isLearning() const { return isLearning_; }
    const std::optional<std::string>& lastError() const { return lastError_; }

    // The one published property the screens may set directly.
    void setSelectedKeyId(std::optional<int> keyId);

    void select(int keyId);
    // Both end a running capture (its result is then dropped) and clear the selection; neither
    // re-applies.
    void switchProfile(Profile profile);
    void switchDevice(WispDevice device);
    // Reads the stored signatures again onto the pad as last switched to (with what learning
    // taught it), as switchDevice does, but leaves captures, the selection and the engine alone:
    // a discovery just saved reaches the pad being edited.
    void reloadSignatures();

    // The first binding of the key.
    std::optional<KeyMapping> mapping(int keyId) const;
    // The first key with this id has a signature with at least one code.
    bool hasSignature(int keyId) const;

    // Captures up to three times for a shortcut typed on any keyboard but the pad and binds it to
    // the selected key. The completion is called exactly once.
    void record(Completion completion);
    void assign(const Output& output);
    // Surrounding white space is trimmed; an empty text clears the label.
    void rename(int keyId, const std::string& text);
    // Rebuilds the engine's table; a failure is ignored.
    void reapply();
    // Pauses the pad in the engine, waits for its keys to be released and captures up to three
    // times for the codes of the selected key. The completion is called exactly once.
    void learnKey(Completion completion);

private:
    struct Identity {
        int vendorId = 0;
        int productId = 0;
    };

    void endActiveCapture();
    void setMapping(int keyId, const Output& output);
    // Publishes the edited profile and hands that same profile upward.
    void handUp(Profile edited);
    // Throws what the engine's applyAll throws.
    void applyAllModes();
    void applyReportingFailure();
    void attemptRecord(std::int64_t token, int attemptsLeft, Completion completion);
    void finishRecordAttempt(int keyId, std::int64_t token, int attemptsLeft,
                             const std::vector<DeviceKeyEvent>& events, Completion completion);
    void waitForRelease(int keyId, std::int64_t token, EventLoop::TimePoint deadline, Completion completion);
    void attemptLearn(int keyId, std::int64_t token, int attemptsLeft, Completion completion);
    void finishLearnAttempt(int keyId, std::int64_t token, int attemptsLeft,
                            const std::vector<DeviceKeyEvent>& events, Completion completion);
    void persistSignatures();

    WispDevice withStoredSignatures(const WispDevice& device) const;
    // Every identity the edited pad may send under: its own, each transport of its registry device
    // in every mode, and every connected keyboard that the registry places as that device.
    std::vector<DeviceIdentity> padIdentities() const;
    std::vector<StoredDeviceSignatures> storedRecords() const;
    void setIgnored(bool ignored, int vendorId, int productId);
    using CaptureHandler = std::function<void(MappingViewModel&, std::vector<DeviceKeyEvent>, Completion)>;
    // Captures; the result reaches `handle` only while this view model lives and the session's
    // token is still `token`, otherwise the completion is called alone.
    void captureInSession(Duration maxDuration, std::int64_t token, Completion completion, CaptureHandler handle);
    using Step = std::function<void(MappingViewModel&, Completion)>;
    // Runs `step` after `delay` on the main loop while this view model lives; once it is gone the
    // chain's completion is called instead.
    void later(Duration delay, Completion completion, Step step);

    WispDevice device_;
    // The pad as given, before stored signatures were applied, plus what learning taught it.
    WispDevice givenDevice_;
    Profile profile_;
    std::optional<int> selectedKeyId_;
    bool isRecording_ = false;
    bool isLearning_ = false;
    std::optional<std::string> lastError_;

    std::shared_ptr<RemapEngine> engine_;
    std::shared_ptr<KeyCapturing> capturer_;
    EventLoop& loop_;
    std::shared_ptr<SignaturePersisting> signatures_;
    Duration learnReleaseDelay_;
    Duration learnReleaseTimeout_;
    ProfilesProvider allProfiles_;
    PortableModesProvider portableModes_;
    ProfileEdited onProfileEdited_;
    std::shared_ptr<DeviceEnumerating> enumerator_;

    std::int64_t sessionToken_ = 0;
    std::optional<Identity> learningDevice_;
    // Capture callbacks and delayed steps watch this instead of holding the view model.
    Lifetime lifetime_;
};

}  // namespace quillbeam
