#include "QuillbeamWispEngine/DeviceEnumerating.hpp"

#include "QuillbeamWispCore/KnownDevices.hpp"

#include <algorithm>
#include <utility>

namespace quillbeam {

ConnectedDevice::ConnectedDevice(std::string name, int vendorId, int productId,
                                 std::optional<std::string> enumeratedName)
    : name(std::move(name)), vendorId(vendorId), productId(productId) {
    this->enumeratedName = enumeratedName ? std::move(*enumeratedName) : this->name;
}

std::string ConnectedDevice::id() const { return std::to_string(vendorId) + ":" + std::to_string(productId); }

WispDevice ConnectedDevice::asWispDevice(int keyCount) const {
    std::optional<KeyLayout> layout = KnownDevices::layout(vendorId, productId, enumeratedName);
    if (!layout) {
        layout.emplace();
        const int count = std::max(keyCount, 1);
        for (int index = 0; index < count; ++index) {
            layout->keys.push_back(PhysicalKey{index + 1, 0, index, KeySignature{}, {}});
        }
    }
    return WispDevice{enumeratedName, vendorId, productId, std::move(*layout)};
}

}  // namespace quillbeam
