#pragma once

#include "QuillbeamPlatform/CallbackList.hpp"

#include <functional>

namespace quillbeam {

// Tells its listeners, once per burst of HID arrivals and removals, that devices came or went.
// Any number of owners may share one watcher: each listens under a handle of its own.
class HotplugWatching {
public:
    using Listener = std::function<void()>;

    virtual ~HotplugWatching() = default;

    // Listeners are called in the order they subscribed, until their handle goes.
    [[nodiscard]] virtual Subscription subscribe(Listener listener) = 0;

    // Begins watching; only the first successful call has an effect.
    virtual void start() = 0;
};

}  // namespace quillbeam
