#pragma once

// The mode-discovery wizard: for one hardware mode it finds the pad among the connected keyboards,
// captures the codes each pad key sends in that mode, and stores them as that mode's record in the
// signature store. While a key is captured the pad is paused in the remap engine so its presses
// reach the capture unchanged. Main thread only.

#include "QuillbeamPlatform/Lifetime.hpp"
#include "QuillbeamWispCore/Device.hpp"
#include "QuillbeamWispCore/KnownDevices.hpp"
#include "QuillbeamWispCore/SignatureStore.hpp"
#include "QuillbeamWispEngine/DeviceEnumerating.hpp"
#include "QuillbeamWispEngine/KeyCapturing.hpp"
#include "QuillbeamWispEngine/RemapEngine.hpp"
#include "QuillbeamWispViewModels/Observable.hpp"

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillbeam {

class DiscoveryViewModel final : public Observable {
public:
    class Step {
    public:
        enum class Kind { pressKey, flipSwitch, review, done };

        static Step pressKey(int keyId) { return Step(Kind::pressKey, keyId); }
        static Step flipSwitch() { return Step(Kind::flipSwitch); }
        static Step review() { return Step(Kind::review); }
        static Step done() { return Step(Kind::done); }

        Kind kind() const { return kind_; }
        // The key waited for; absent outside pressKey.
        std::optional<int> keyId() const {
            return kind_ == Kind::pressKey ? std::optional<int>(keyId_) : std::nullopt;
        }

        bool operator==(const Step&) const = default;

    private:
        explicit Step(Kind kind, int keyId = 0) : kind_(kind), keyId_(keyId) {}

        Kind kind_;
        int keyId_;
    };

    using Completion = std::function<void()>;

    // One press per capture, no retries.
    static constexpr std::chrono::seconds captureDuration{12};
    // The review label of a key without a usable capture (an em dash).
    static constexpr std::string_view placeholderLabel = "\u2014";

    // Only stores its arguments: no enumeration and no engine call.
    DiscoveryViewModel(std::string modeId, std::shared_ptr<RemapEngine> engine,
                       std::shared_ptr<KeyCapturing> capturer, std::shared_ptr<DeviceEnumerating> enumerator,
                       std::shared_ptr<SignaturePersisting> signatures, std::vector<int> keyIds);
    // Resumes the pad when a capture is still running; a capture that ends later only resumes it
    // again and calls its completion.
    ~DiscoveryViewModel();

    DiscoveryViewModel(const DiscoveryViewModel&) = delete;
    DiscoveryViewModel& operator=(const DiscoveryViewModel&) = delete;

    const Step& step() const { return step_; }
    bool presenceConfirmed() const { return presenceConfirmed_; }
    const std::optional<DeviceIdentity>& deviceIdentity() const { return deviceIdentity_; }
    const std::map<int, KeySignature>& captured() const { return captured_; }
    bool isCapturing() const { return isCapturing_; }
    const std::optional<std::string>& lastError() const { return lastError_; }

    const std::string& modeId() const { return modeId_; }
    const std::vector<int>& keyIds() const { return keyIds_; }
    std::int64_t sessionToken() const { return sessionToken_; }

    // Looks for the pad among the connected keyboards: the mode's registry identity first, then a
    // keyboard named "<pad>-<mode id>" (case ignored), then any identity the registry knows in any
    // mode. A new check makes a running capture drop its result.
    void checkPresence();

    // Captures one press of the pad, paused in the engine meanwhile, as the key's signature. A
    // capture that a newer one took over supplies nothing and reports nothing. The completion is
    // called exactly once, also when nothing was captured or the wizard is gone.
    void captureKey(int keyId, Completion completion = nullptr);

    // What the review shows for a key.
    std::string label(int keyId) const;

    // Replaces the stored records of this mode and of this identity with one record of the
    // captured signatures, then moves to done. Does nothing before the pad was found. When the
    // store cannot write, the step stays and the store's reason is the last error.
    void save();

private:
    void confirm(DeviceIdentity identity);
    void finishCapture(int keyId, std::int64_t token, std::int64_t serial, const std::vector<DeviceKeyEvent>& events);
    void advance(int keyId);
    static void setPaused(RemapEngine& engine, DeviceIdentity identity, bool paused);

    std::string modeId_;
    std::vector<int> keyIds_;
    std::shared_ptr<RemapEngine> engine_;
    std::shared_ptr<DeviceEnumerating> enumerator_;
    std::shared_ptr<SignaturePersisting> signatures_;

    Step step_ = Step::flipSwitch();
    bool presenceConfirmed_ = false;
    std::optional<DeviceIdentity> deviceIdentity_;
    std::map<int, KeySignature> captured_;
    bool isCapturing_ = false;
    std::optional<std::string> lastError_;

    std::int64_t sessionToken_ = 0;
    // Captures of this wizard whose completion has not come yet; the pad stays paused while any runs.
    int runningCaptures_ = 0;
    // The number of the newest capture: only that one supplies a signature.
    std::int64_t latestCapture_ = 0;
    // The wizard as the capture's callback sees it: gone once the wizard's destruction begins.
    Lifetime life_;
    // Last, so a capturer that ends its capture when released does so while the rest still stands.
    std::shared_ptr<KeyCapturing> capturer_;
};

}  // namespace quillbeam
