#include "QuillbeamWispEngine/TryadSerialLink.hpp"

#include "QuillbeamPlatform/Properties.hpp"
#include "QuillbeamPlatform/Registry.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace quillbeam {
namespace {

// A registry of one chain, port below an interface below a USB device, whose inner entries may
// carry an "idVendor" of their own: more than the simulated world lets a test place.
class ChainRegistry final : public Registry {
public:
    struct Entry {
        std::string className;
        PropertyMap properties;
        std::optional<RegistryEntryId> parent;
    };

    explicit ChainRegistry(std::map<RegistryEntryId, Entry> entries) : entries_(std::move(entries)) {}

    std::vector<RegistryEntryId> matchingServices(std::string_view className) const override {
        std::vector<RegistryEntryId> found;
        for (const auto& [id, entry] : entries_) {
            if (entry.className == className) found.push_back(id);
        }
        return found;
    }
    std::optional<std::string> className(RegistryEntryId entry) const override {
        const auto it = entries_.find(entry);
        return it == entries_.end() ? std::nullopt : std::optional(it->second.className);
    }
    std::optional<std::int64_t> integerProperty(RegistryEntryId entry, std::string_view key) const override {
        const auto it = entries_.find(entry);
        return it == entries_.end() ? std::nullopt : quillbeam::integerProperty(it->second.properties, key);
    }
    std::optional<std::string> textProperty(RegistryEntryId entry, std::string_view key) const override {
        const auto it = entries_.find(entry);
        return it == entries_.end() ? std::nullopt : quillbeam::textProperty(it->second.properties, key);
    }
    std::optional<RegistryEntryId> parent(RegistryEntryId entry) const override {
        const auto it = entries_.find(entry);
        return it == entries_.end() ? std::nullopt : it->second.parent;
    }
    std::optional<std::vector<RegistryEntryId>> descendants(RegistryEntryId) const override { return std::nullopt; }
    std::unique_ptr<NotificationPort> createNotificationPort() override { return nullptr; }

private:
    std::map<RegistryEntryId, Entry> entries_;
};

// The walk up from the port takes the first vendor id it meets; one that fits no int is none.
TEST(TryadSerialLinkDiscoveryTest, AVendorIdBeyondAnIntIsPassedOnTheWayUp) {
    const std::int64_t pad = TryadLink::usbVendorId;
    const std::int64_t beyondInt = std::int64_t{1} << 32;
    const struct {
        const char* what;
        std::optional<std::int64_t> interfaceVendor;
        std::optional<std::int64_t> deviceVendor;
        bool found;
    } cases[] = {
        {"the device's vendor", std::nullopt, pad, true},
        {"the nearer vendor wins", std::int64_t{0x05AC}, pad, false},
        {"a nearer vendor beyond an int is none", beyondInt + pad, pad, true},
        {"the pad's vendor plus 2^32 is not the pad", std::nullopt, beyondInt + pad, false},
        {"below an int", std::nullopt, -beyondInt + pad, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PropertyMap device, interface;
        if (c.deviceVendor) device.emplace(RegistryKey::usbVendorId, *c.deviceVendor);
        if (c.interfaceVendor) interface.emplace(RegistryKey::usbVendorId, *c.interfaceVendor);
        const PropertyMap port{{std::string(RegistryKey::calloutDevice), std::string("/dev/cu.usbmodem1")}};
        const ChainRegistry registry({
            {1, {"IOUSBHostDevice", device, std::nullopt}},
            {2, {"IOUSBHostInterface", interface, 1}},
            {3, {std::string(RegistryClass::serialClient), port, 2}},
        });
        TryadSerialLink link{registry};
        EXPECT_EQ(link.discoverPort(), c.found ? std::optional<std::string>("/dev/cu.usbmodem1") : std::nullopt);
    }
}

}  // namespace
}  // namespace quillbeam
