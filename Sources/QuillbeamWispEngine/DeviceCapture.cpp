#include "QuillbeamWispEngine/DeviceCapture.hpp"

#include <algorithm>
#include <set>
#include <string>

namespace quillbeam {
namespace {

bool isFrom(const DeviceKeyEvent& event, int vendorId, int productId) {
    return event.vendorId == vendorId && event.productId == productId;
}

}  // namespace

KeySignature CaptureInterpreter::signature(const std::vector<DeviceKeyEvent>& events, int vendorId, int productId) {
    KeySignature signature;
    std::set<std::string> held;  // by name: a second down of a held key counts once
    std::size_t mostHeld = 0;
    for (const auto& event : events) {
        if (!isFrom(event, vendorId, productId)) continue;
        const Key& key = event.event.key;
        if (event.event.phase == KeyEvent::Phase::down) {
            signature.codes.push_back(key);
            held.insert(key.keyCode);
            mostHeld = std::max(mostHeld, held.size());
        } else {
            held.erase(key.keyCode);
        }
    }
    signature.isChord = mostHeld > 1;
    return signature;
}

std::optional<Output> CaptureInterpreter::output(const std::vector<DeviceKeyEvent>& events, int excludingVendorId,
                                                 int productId) {
    std::vector<KeyEvent> typed;
    for (const auto& event : events) {
        if (!isFrom(event, excludingVendorId, productId)) typed.push_back(event.event);
    }
    return RecordingClassifier::classify(std::move(typed));
}

}  // namespace quillbeam
