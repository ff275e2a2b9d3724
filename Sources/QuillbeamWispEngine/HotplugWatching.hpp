#pragma once

#include <functional>

namespace quillbeam {

// Tells its owner, once per burst of HID arrivals and removals, that devices came or went.
class HotplugWatching {
public:
    virtual ~HotplugWatching() = default;

    // The latest closure set is the one called; an empty one means nobody listens.
    virtual std::function<void()>& onDevicesChanged() = 0;

    // Begins watching; only the first successful call has an effect.
    virtual void start() = 0;
};

}  // namespace quillbeam
