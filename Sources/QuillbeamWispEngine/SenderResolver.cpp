#include "QuillbeamWispEngine/SenderResolver.hpp"

namespace quillbeam {

IOKitSenderResolver::IOKitSenderResolver(Platform platform) : hid_(platform.hid), registry_(platform.registry) {}

std::unordered_set<SenderId> IOKitSenderResolver::senderIds(int vendorId, int productId) {
    std::unordered_set<SenderId> ids;
    // Only used to list devices: never opened or scheduled.
    const auto manager = hid_.createManager();
    if (!manager) {
        return ids;
    }
    manager->setDeviceMatching(HidMatching{.vendorId = vendorId, .productId = productId});
    const auto devices = manager->copyDevices();
    if (!devices) {
        return ids;
    }
    for (const auto& device : *devices) {
        const auto service = device ? device->service() : std::nullopt;
        if (!service) {
            continue;
        }
        ids.insert(static_cast<SenderId>(*service));
        if (const auto below = registry_.descendants(*service)) {
            for (const RegistryEntryId entry : *below) {
                ids.insert(static_cast<SenderId>(entry));
            }
        }
    }
    return ids;
}

}  // namespace quillbeam
