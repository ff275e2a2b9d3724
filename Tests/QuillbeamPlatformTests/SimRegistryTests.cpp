#include "QuillbeamPlatform/ManualEventLoop.hpp"
#include "QuillbeamPlatform/Sim/SimWorld.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <vector>

namespace quillbeam {
namespace {

std::vector<RegistryEntryId> drain(RegistryIterator& iterator) {
    std::vector<RegistryEntryId> taken;
    while (const auto entry = iterator.next()) {
        taken.push_back(*entry);
    }
    return taken;
}

class SimRegistryTest : public ::testing::Test {
protected:
    ManualEventLoop loop;
    SimWorld world{loop};
    Registry& registry = world;
};

TEST_F(SimRegistryTest, PluggedDeviceHasOneHidEntryPerInterfaceWithItsSenderBelow) {
    const SimDeviceId pad = world.plug(SimDeviceSpec::tryadUsb());

    const auto hidEntries = world.hidEntries(pad);
    const auto senders = world.senderIds(pad);
    ASSERT_EQ(hidEntries.size(), 3u);
    ASSERT_EQ(senders.size(), 3u);
    EXPECT_EQ(registry.matchingServices(RegistryClass::hidDevice), hidEntries);
    for (std::size_t index = 0; index < hidEntries.size(); ++index) {
        EXPECT_GT(senders[index], RegistryEntryId{0xFFFFFFFF});
        EXPECT_EQ(registry.parent(hidEntries[index]), pad);
        const auto below = registry.descendants(hidEntries[index]);
        ASSERT_TRUE(below.has_value());
        EXPECT_EQ(below->size(), 2u);
        EXPECT_EQ(below->back(), senders[index]);
        EXPECT_EQ(registry.integerProperty(hidEntries[index], HidKey::vendorId), 19530);
        EXPECT_EQ(registry.integerProperty(hidEntries[index], HidKey::productId), 16725);
        EXPECT_EQ(registry.textProperty(hidEntries[index], HidKey::product), "Tryad");
    }
    EXPECT_EQ(registry.integerProperty(hidEntries[0], HidKey::primaryUsagePage), 1);
    EXPECT_EQ(registry.integerProperty(hidEntries[0], HidKey::primaryUsage), 6);
    EXPECT_EQ(registry.integerProperty(hidEntries[1], HidKey::primaryUsagePage), 12);
    EXPECT_EQ(registry.integerProperty(pad, RegistryKey::usbVendorId), 19530);
    EXPECT_EQ(registry.descendants(pad)->size(), 9u);
}

TEST_F(SimRegistryTest, PropertyReadsAreAbsentWhenMissingOrOfTheOtherType) {
    SimDeviceSpec odd = SimDeviceSpec::keyboard();
    odd.product.reset();
    odd.extraProperties.insert_or_assign(std::string(HidKey::vendorId), std::string("0x0A01"));
    const SimDeviceId device = world.plug(odd);
    const RegistryEntryId entry = world.hidEntries(device).front();

    EXPECT_EQ(registry.integerProperty(entry, HidKey::vendorId), std::nullopt);
    EXPECT_EQ(registry.textProperty(entry, HidKey::vendorId), "0x0A01");
    EXPECT_EQ(registry.textProperty(entry, HidKey::product), std::nullopt);
    EXPECT_EQ(registry.textProperty(entry, HidKey::primaryUsage), std::nullopt);
    EXPECT_EQ(registry.integerProperty(entry, HidKey::primaryUsage), 6);
    EXPECT_EQ(registry.className(entry), "IOHIDDevice");
}

TEST_F(SimRegistryTest, UnpluggedEntriesReadAsAbsent) {
    const SimDeviceId device = world.plug(SimDeviceSpec::keyboard());
    const RegistryEntryId entry = world.hidEntries(device).front();
    world.unplug(device);

    EXPECT_FALSE(world.isPlugged(device));
    EXPECT_TRUE(registry.matchingServices(RegistryClass::hidDevice).empty());
    EXPECT_EQ(registry.className(entry), std::nullopt);
    EXPECT_EQ(registry.parent(entry), std::nullopt);
    EXPECT_EQ(registry.descendants(entry), std::nullopt);
    EXPECT_EQ(registry.integerProperty(entry, HidKey::vendorId), std::nullopt);
    world.unplug(device);  // twice: ignored
}

TEST_F(SimRegistryTest, FirstMatchIteratorStartsWithPresentEntriesAndNotifiesOnlyOnceArmed) {
    const SimDeviceId present = world.plug(SimDeviceSpec::keyboard());
    auto port = registry.createNotificationPort();
    ASSERT_NE(port, nullptr);
    std::vector<std::vector<RegistryEntryId>> notified;
    bool drainInCallback = true;
    auto iterator = port->addMatchingNotification(
        RegistryNotification::firstMatch, "IOHIDDevice", [&](RegistryIterator& it) {
            notified.push_back(drainInCallback ? drain(it) : std::vector<RegistryEntryId>{});
        });
    ASSERT_NE(iterator, nullptr);

    // Not yet drained: nothing notifies.
    world.plug(SimDeviceSpec::mouse());
    loop.runUntilIdle();
    EXPECT_TRUE(notified.empty());

    const auto initial = drain(*iterator);
    EXPECT_EQ(initial.size(), 2u);
    EXPECT_EQ(initial.front(), world.hidEntries(present).front());

    // Armed: a plug of several interfaces notifies once, with all of them, on the loop.
    const SimDeviceId pad = world.plug(SimDeviceSpec::tryadBluetooth());
    EXPECT_TRUE(notified.empty());
    loop.runUntilIdle();
    ASSERT_EQ(notified.size(), 1u);
    EXPECT_EQ(notified[0], world.hidEntries(pad));

    // A callback that does not drain leaves the registration disarmed.
    drainInCallback = false;
    world.plug(SimDeviceSpec::keyboard("Second"));
    loop.runUntilIdle();
    world.plug(SimDeviceSpec::keyboard("Third"));
    loop.runUntilIdle();
    EXPECT_EQ(notified.size(), 2u);
    EXPECT_EQ(drain(*iterator).size(), 2u);
}

TEST_F(SimRegistryTest, TerminateNotificationsReportEveryRemovedEntryOfTheClass) {
    auto port = registry.createNotificationPort();
    std::vector<RegistryEntryId> terminated;
    int callbacks = 0;
    auto iterator = port->addMatchingNotification(RegistryNotification::terminate, "IOHIDDevice",
                                                  [&](RegistryIterator& it) {
                                                      ++callbacks;
                                                      for (const auto id : drain(it)) {
                                                          terminated.push_back(id);
                                                      }
                                                  });
    EXPECT_TRUE(drain(*iterator).empty());
    const SimDeviceId pad = world.plug(SimDeviceSpec::tryadUsb());
    const auto entries = world.hidEntries(pad);
    loop.runUntilIdle();
    EXPECT_EQ(callbacks, 0);

    world.unplug(pad);
    loop.runUntilIdle();
    EXPECT_EQ(callbacks, 1);
    EXPECT_EQ(terminated, entries);
}

TEST_F(SimRegistryTest, NoCallbackOnceThePortOrTheIteratorIsGone) {
    int portCallbacks = 0;
    int iteratorCallbacks = 0;
    auto port = registry.createNotificationPort();
    auto kept = port->addMatchingNotification(RegistryNotification::firstMatch, "IOHIDDevice",
                                              [&](RegistryIterator& it) {
                                                  ++portCallbacks;
                                                  drain(it);
                                              });
    auto dropped = port->addMatchingNotification(RegistryNotification::firstMatch, "IOHIDDevice",
                                                 [&](RegistryIterator& it) {
                                                     ++iteratorCallbacks;
                                                     drain(it);
                                                 });
    drain(*kept);
    drain(*dropped);
    dropped.reset();

    world.plug(SimDeviceSpec::keyboard());
    loop.runUntilIdle();
    EXPECT_EQ(portCallbacks, 1);
    EXPECT_EQ(iteratorCallbacks, 0);

    // The notification is already posted when the port goes.
    world.plug(SimDeviceSpec::keyboard());
    port.reset();
    loop.runUntilIdle();
    EXPECT_EQ(portCallbacks, 1);
}

TEST_F(SimRegistryTest, NotificationPortCreationCanFail) {
    world.setNotificationPortCreationFails(true);
    EXPECT_EQ(registry.createNotificationPort(), nullptr);
    world.setNotificationPortCreationFails(false);
    EXPECT_NE(registry.createNotificationPort(), nullptr);
}

TEST_F(SimRegistryTest, SerialPortsSitBelowAUsbDeviceWithItsVendorId) {
    const RegistryEntryId pad = world.addSerialPort("/dev/cu.usbmodem1101", 0x4C4A);
    const RegistryEntryId other = world.addSerialPort("/dev/cu.usbserial-1", std::nullopt, 1);
    const RegistryEntryId deep = world.addSerialPort("/dev/cu.usbmodem9", 0x4C4A, 11);

    EXPECT_EQ(registry.matchingServices(RegistryClass::serialClient),
              (std::vector<RegistryEntryId>{pad, other, deep}));
    EXPECT_EQ(registry.textProperty(pad, RegistryKey::calloutDevice), "/dev/cu.usbmodem1101");

    const auto walkUp = [&](RegistryEntryId start) {
        std::vector<std::optional<std::int64_t>> vendors;
        for (auto entry = std::optional(start); entry; entry = registry.parent(*entry)) {
            vendors.push_back(registry.integerProperty(*entry, RegistryKey::usbVendorId));
        }
        return vendors;
    };
    EXPECT_EQ(walkUp(pad), (std::vector<std::optional<std::int64_t>>{std::nullopt, std::nullopt, 0x4C4A}));
    EXPECT_EQ(walkUp(other), (std::vector<std::optional<std::int64_t>>{std::nullopt, std::nullopt}));
    EXPECT_EQ(walkUp(deep).size(), 12u);
    EXPECT_EQ(walkUp(deep).back(), 0x4C4A);

    world.removeSerialPort(pad);
    EXPECT_EQ(registry.matchingServices(RegistryClass::serialClient), (std::vector<RegistryEntryId>{other, deep}));
    EXPECT_EQ(registry.matchingServices("IOUSBHostDevice").size(), 2u);
}

}  // namespace
}  // namespace quillbeam
