#include "QuillbeamPlatform/Hid.hpp"

#include <algorithm>
#include <utility>

namespace quillbeam {

HidDevice::HidDevice(std::optional<RegistryEntryId> service, PropertyMap properties,
                     std::vector<HidUsagePair> usagePairs)
    : service_(service), properties_(std::move(properties)), usagePairs_(std::move(usagePairs)) {}

std::optional<std::int64_t> HidDevice::integerProperty(std::string_view key) const {
    return quillbeam::integerProperty(properties_, key);
}

std::optional<std::string> HidDevice::textProperty(std::string_view key) const {
    return quillbeam::textProperty(properties_, key);
}

bool HidMatching::matches(const HidDevice& device) const {
    const auto agrees = [&device](const std::optional<std::int64_t>& wanted, std::string_view key) {
        return !wanted || device.integerProperty(key) == wanted;
    };
    if (!agrees(vendorId, HidKey::vendorId) || !agrees(productId, HidKey::productId) ||
        !agrees(primaryUsagePage, HidKey::primaryUsagePage) ||
        !agrees(primaryUsage, HidKey::primaryUsage)) {
        return false;
    }
    if (!deviceUsagePage && !deviceUsage) {
        return true;
    }
    return std::ranges::any_of(device.usagePairs(), [this](const HidUsagePair& pair) {
        return (!deviceUsagePage || pair.usagePage == *deviceUsagePage) &&
               (!deviceUsage || pair.usage == *deviceUsage);
    });
}

}  // namespace quillbeam
