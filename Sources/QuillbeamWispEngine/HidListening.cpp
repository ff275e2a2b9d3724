#include "QuillbeamWispEngine/HidListening.hpp"

#include "QuillbeamPlatform/FittingInt.hpp"

#include <utility>

namespace quillbeam {

ReportedIdentity reportedIdentity(const HidDevice* device) {
    if (device == nullptr) {
        return {};
    }
    return {fittingInt(device->integerProperty(HidKey::vendorId)).value_or(-1),
            fittingInt(device->integerProperty(HidKey::productId)).value_or(-1)};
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
