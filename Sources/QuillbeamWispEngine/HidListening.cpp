#include "QuillbeamWispEngine/HidListening.hpp"

#include <utility>

namespace quillbeam {

ReportedIdentity reportedIdentity(const HidDevice* device) {
    if (device == nullptr) {
        return {};
    }
    return {static_cast<int>(device->integerProperty(HidKey::vendorId).value_or(-1)),
            static_cast<int>(device->integerProperty(HidKey::productId).value_or(-1))};
}

HidListening::HidListening(HidSystem& hid, std::vector<HidMatching> matchings,
                           HidManager::InputValueCallback callback)
    : manager_(hid.createManager()) {
    manager_->setDeviceMatchingMultiple(std::move(matchings));
    manager_->registerInputValueCallback(std::move(callback));
    manager_->scheduleWithEventLoop();
}

HidListening::~HidListening() {
    manager_->close();
    manager_->unscheduleFromEventLoop();
}

HidReturn HidListening::open() { return manager_->open(); }

}  // namespace quillbeam
