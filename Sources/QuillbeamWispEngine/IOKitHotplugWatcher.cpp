#include "QuillbeamWispEngine/IOKitHotplugWatcher.hpp"

namespace quillbeam {
namespace {

// Taking every pending entry also re-arms the registration.
void drain(RegistryIterator& iterator) {
    while (iterator.next()) {
    }
}

}  // namespace

IOKitHotplugWatcher::IOKitHotplugWatcher(Platform platform, EventLoop::Duration debounceInterval)
    : loop_(platform.loop), registry_(platform.registry), debounceInterval_(debounceInterval) {}

IOKitHotplugWatcher::~IOKitHotplugWatcher() {
    debounce_.cancel();
    matchedIter_.reset();
    terminatedIter_.reset();
    // The port's callbacks reach this watcher unretained: the port goes before anything else does.
    port_.reset();
}

void IOKitHotplugWatcher::start() {
    if (port_) {
        return;
    }
    port_ = registry_.createNotificationPort();
    if (!port_) {
        return;
    }
    const auto onNotification = [this](RegistryIterator& iterator) {
        drain(iterator);
        fireDebounced();
    };
    matchedIter_ = port_->addMatchingNotification(RegistryNotification::firstMatch,
                                                  std::string(RegistryClass::hidDevice), onNotification);
    if (matchedIter_) {
        drain(*matchedIter_);
        fireDebounced();
    }
    terminatedIter_ = port_->addMatchingNotification(RegistryNotification::terminate,
                                                     std::string(RegistryClass::hidDevice), onNotification);
    if (terminatedIter_) {
        drain(*terminatedIter_);
        fireDebounced();
    }
}

void IOKitHotplugWatcher::fireDebounced() {
    debounce_.cancel();
    // A listener may release this watcher; the list's round stops there.
    debounce_ = loop_.postAfter(debounceInterval_, lifetime_.token(), [this] { listeners_.callAll(); });
}

}  // namespace quillbeam
