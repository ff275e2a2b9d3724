#pragma once

#include "QuillbeamPlatform/Lifetime.hpp"
#include "QuillbeamPlatform/Platform.hpp"
#include "QuillbeamWispCore/TapProcessor.hpp"
#include "QuillbeamWispEngine/HotplugWatching.hpp"
#include "QuillbeamWispEngine/RemapEngine.hpp"
#include "QuillbeamWispEngine/SenderResolving.hpp"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quillbeam {

// The run-time remapper: one session event tap whose callback attributes every key, modifier,
// media-key and extra mouse-button event to its sender, lets the decision engine judge the events of
// managed devices and carries its actions out. Everything runs on the main loop.
class TapEngine final : public RemapEngine {
    struct Passkey {};

public:
    using PermissionCheck = std::function<bool()>;

    // Written into the source user-data field of every event the engine posts.
    static constexpr std::uint32_t ownMarker = 0x51425745;
    // Key down and up, flags changed, system defined (media keys), other mouse down and up. Left and
    // right mouse buttons are left alone.
    static constexpr EventMask tapMask = eventMaskBit(EventType::keyDown) | eventMaskBit(EventType::keyUp) |
                                         eventMaskBit(EventType::flagsChanged) |
                                         eventMaskBit(EventType::systemDefined) |
                                         eventMaskBit(EventType::otherMouseDown) |
                                         eventMaskBit(EventType::otherMouseUp);
    static constexpr std::chrono::milliseconds chordWindow{500};

    // The checkers default to the Accessibility trust check (no prompt) and the Input Monitoring
    // check. The engine subscribes to a given watcher, holding itself weakly, and starts it at once.
    // Does not create the tap.
    static std::shared_ptr<TapEngine> create(Platform platform, std::shared_ptr<SenderResolving> resolver,
                                             std::shared_ptr<HotplugWatching> hotplug = nullptr,
                                             PermissionCheck trustChecker = {},
                                             PermissionCheck inputMonitoringChecker = {});

    TapEngine(Passkey, Platform platform, std::shared_ptr<SenderResolving> resolver,
              std::shared_ptr<HotplugWatching> hotplug, PermissionCheck trustChecker,
              PermissionCheck inputMonitoringChecker);
    // Removes the tap and cancels the deadline timer first, so nothing reaches a released engine.
    ~TapEngine() override;

    TapEngine(const TapEngine&) = delete;
    TapEngine& operator=(const TapEngine&) = delete;

    // Installs the tap once; does nothing when it exists or cannot be created (the next call retries).
    void startTap();
    // A tap exists and is enabled.
    [[nodiscard]] bool tapActive() const;

    void apply(const MappingSet& set) override;
    void applyAll(const std::vector<MappingSet>& sets) override;
    EngineStatus status(const std::string& wispDeviceName) override;
    using RemapEngine::setDeviceIgnored;  // the kind makes no difference: the whole identity pauses
    void setDeviceIgnored(bool ignored, int vendorId, int productId) override;
    bool isDeviceReleased(const std::string& name) noexcept override;

    // The tap callback: the event to let go on (possibly changed), or nothing to swallow it.
    std::optional<Event> handle(Event event);
    // Carries the actions out in order on the intercepted event: the last pass, suppress or rewrite
    // decides whether it goes on.
    std::optional<Event> carryOut(std::span<const TapAction> actions, Event event);
    // The intercepted event as the decision engine sees it; nothing for an event it cannot name.
    [[nodiscard]] static std::optional<TapEvent> translate(const Event& event, std::int64_t sender);
    // How the events of a list get their flags: built up (a fired action) or as received (held
    // events replayed).
    enum class Replayed { no, asReceived };
    // The synthetic events for a list of transitions, each marked as the engine's own. Modifiers
    // build up a flag word from 0 that the key events of the same list carry; replayed events carry
    // the flags they were received with instead.
    [[nodiscard]] std::vector<Event> buildEvents(const std::vector<TapEvent>& events,
                                                 Replayed replayed = Replayed::no);

    [[nodiscard]] const TapProcessor& processor() const { return processor_; }
    [[nodiscard]] const std::vector<DeviceIdentity>& appliedIdentities() const { return appliedIdentities_; }

private:
    // What the decision engine sees of an intercepted event. The name views a constant table or
    // `storage`.
    struct Transition {
        TapEvent::Kind kind;
        std::string_view name;
    };
    [[nodiscard]] static std::optional<Transition> transitionOf(const Event& event, std::string& storage);
    // carryOut on the event in place: whether it goes on.
    bool carryOutOn(std::span<const TapAction> actions, Event& event);
    void install(const std::vector<MappingSet>& sets);
    void resolveSenders();
    void armDeadlineTimer();
    void deadlineFired();
    void postEvents(const std::vector<TapEvent>& events, Replayed replayed = Replayed::no);
    // Builds each event in order and hands it to `sink`; events that cannot be made are skipped.
    template <typename Sink>
    void forEachBuiltEvent(const std::vector<TapEvent>& events, Replayed replayed, Sink&& sink);
    std::optional<Event> buildEvent(const TapEvent& event, EventFlags& flagWord);

    EventLoop& loop_;
    EventSystem& events_;
    TapProcessor processor_{chordWindow};
    std::shared_ptr<SenderResolving> resolver_;
    std::shared_ptr<HotplugWatching> hotplug_;
    Subscription hotplugSubscription_;  // ends with the engine, leaving the watcher's other listeners
    PermissionCheck trustChecker_;
    PermissionCheck inputMonitoringChecker_;
    std::vector<DeviceIdentity> appliedIdentities_;
    TaskHandle deadlineTimer_;
    // The deadline deadlineTimer_ stands for, so that events that leave it alone leave the timer be.
    std::optional<EventLoop::TimePoint> armedFor_;
    Lifetime lifetime_;  // the deadline timer's guard
    // The tap's callback reaches this engine unretained. The engine owns its tap and removes it
    // first when it goes, so the engine always outlives its tap.
    std::unique_ptr<EventTap> tap_;
};

}  // namespace quillbeam
