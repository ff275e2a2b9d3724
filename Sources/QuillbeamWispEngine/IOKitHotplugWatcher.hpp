#pragma once

#include "QuillbeamPlatform/Lifetime.hpp"
#include "QuillbeamPlatform/Platform.hpp"
#include "QuillbeamWispEngine/HotplugWatching.hpp"

#include <memory>
#include <utility>

namespace quillbeam {

// Collapses every burst of HID arrivals and removals into one callback on the main loop, the
// debounce interval after the last notification. The devices present at start count as one burst.
class IOKitHotplugWatcher final : public HotplugWatching {
public:
    IOKitHotplugWatcher(Platform platform, EventLoop::Duration debounceInterval);
    // Cancels the pending callback and ends the notifications.
    ~IOKitHotplugWatcher() override;

    IOKitHotplugWatcher(const IOKitHotplugWatcher&) = delete;
    IOKitHotplugWatcher& operator=(const IOKitHotplugWatcher&) = delete;

    Subscription subscribe(Listener listener) override { return listeners_.addScoped(std::move(listener)); }
    void start() override;

    [[nodiscard]] EventLoop::Duration debounceInterval() const { return debounceInterval_; }

private:
    void fireDebounced();

    EventLoop& loop_;
    Registry& registry_;
    CallbackList listeners_;
    std::unique_ptr<NotificationPort> port_;
    std::shared_ptr<RegistryIterator> matchedIter_;
    std::shared_ptr<RegistryIterator> terminatedIter_;
    TaskHandle debounce_;
    const EventLoop::Duration debounceInterval_;
    // The debounce work does nothing once the watcher is gone.
    Lifetime lifetime_;
};

}  // namespace quillbeam
