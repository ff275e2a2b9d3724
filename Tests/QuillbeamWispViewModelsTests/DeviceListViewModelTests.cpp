#include "QuillbeamWispViewModels/DeviceListViewModel.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace quillbeam {
namespace {

// Registry identities of the pad.
constexpr int usbVendor = 19530, usbProduct = 16725;      // mode P, cable
constexpr int btVendor = 1256, btProduct = 28705;         // mode P, Bluetooth
constexpr int modeMVendor = 1452, modeMProduct = 544;     // mode M, Bluetooth
constexpr int otherVendor = 1133, otherProduct = 50475;   // not in the registry

ConnectedDevice reported(std::string name, int vendorId, int productId) {
    return ConnectedDevice(std::move(name), vendorId, productId);
}

ConnectedDevice listed(std::string enumeratedName, int vendorId, int productId) {
    return ConnectedDevice("Tryad", vendorId, productId, std::move(enumeratedName));
}

// Answers whatever the test sets, and counts how often it was asked.
class CountingEnumerator final : public DeviceEnumerating {
public:
    explicit CountingEnumerator(std::vector<ConnectedDevice> devices = {}) : devices(std::move(devices)) {}
    std::vector<ConnectedDevice> connectedKeyboards() override {
        ++calls;
        return devices;
    }

    std::vector<ConnectedDevice> devices;
    int calls = 0;
};

// The test fires the listeners by hand, as the real watcher would after a burst.
class FakeHotplugWatcher final : public HotplugWatching {
public:
    Subscription subscribe(Listener listener) override {
        ++subscriptions;
        return listeners.addScoped(std::move(listener));
    }
    void start() override {
        ++starts;
        subscribedAtStart = subscriptions > 0;
    }
    void fire() const { listeners.callAll(); }

    CallbackList listeners;
    int subscriptions = 0;
    int starts = 0;
    bool subscribedAtStart = false;
};

TEST(PadLinkTest, ComparesByCaseAndPayload) {
    EXPECT_EQ(PadLink(), PadLink::disconnected());
    EXPECT_EQ(PadLink::wireless("Tryad-P"), PadLink::wireless("Tryad-P"));
    EXPECT_NE(PadLink::wireless("Tryad-P"), PadLink::wireless("Tryad-M"));
    EXPECT_NE(PadLink::usb(), PadLink::disconnected());
    EXPECT_EQ(PadLink::wireless("x").kind(), PadLink::Kind::wireless);
    ASSERT_NE(PadLink::wireless("x").asWireless(), nullptr);
    EXPECT_EQ(PadLink::wireless("x").asWireless()->enumeratedName, "x");
    EXPECT_EQ(PadLink::usb().asWireless(), nullptr);
}

TEST(DeviceListViewModelTest, ListsRegistryPadsOnceAndDerivesTheLink) {
    struct Case {
        const char* what;
        std::vector<ConnectedDevice> raw;
        std::vector<ConnectedDevice> devices;
        PadLink link;
    };
    const Case cases[] = {
        {"nothing connected", {}, {}, PadLink::disconnected()},
        {"Bluetooth only",
         {reported("Tryad-P", btVendor, btProduct)},
         {listed("Tryad-P", btVendor, btProduct)},
         PadLink::wireless("Tryad-P")},
        {"cable and Bluetooth, Bluetooth first",
         {reported("Tryad-P", btVendor, btProduct), reported("Tryad-P USB", usbVendor, usbProduct)},
         {listed("Tryad-P", btVendor, btProduct)},
         PadLink::usb()},
        {"cable alone",
         {reported("Tryad", usbVendor, usbProduct)},
         {listed("Tryad", usbVendor, usbProduct)},
         PadLink::usb()},
        {"unknown identity named after a mode, any case",
         {reported("tRYAD-m", otherVendor, otherProduct)},
         {listed("tRYAD-m", otherVendor, otherProduct)},
         PadLink::wireless("tRYAD-m")},
        {"another mode's identity",
         {reported("Tryad-M", modeMVendor, modeMProduct)},
         {listed("Tryad-M", modeMVendor, modeMProduct)},
         PadLink::wireless("Tryad-M")},
        {"keyboards the registry does not know",
         {reported("Keyboard", otherVendor, otherProduct), reported("Tryad", 1, 2), reported("Tryad-X", 1, 3)},
         {},
         PadLink::disconnected()},
        {"unknown keyboard before the pad",
         {reported("Keyboard", otherVendor, otherProduct), reported("Tryad-P", btVendor, btProduct)},
         {listed("Tryad-P", btVendor, btProduct)},
         PadLink::wireless("Tryad-P")},
        {"two wireless pads: the first name wins",
         {reported("Tryad-M", modeMVendor, modeMProduct), reported("Tryad-P", btVendor, btProduct)},
         {listed("Tryad-M", modeMVendor, modeMProduct)},
         PadLink::wireless("Tryad-M")},
    };
    for (const Case& c : cases) {
        const DeviceListViewModel model(std::make_shared<StubDeviceEnumerator>(c.raw));
        EXPECT_EQ(model.devices(), c.devices) << c.what;
        EXPECT_EQ(model.padLink(), c.link) << c.what;
        const std::optional<ConnectedDevice> first =
            c.devices.empty() ? std::nullopt : std::optional<ConnectedDevice>(c.devices.front());
        EXPECT_EQ(model.selected(), first) << c.what;
    }
}

TEST(DeviceListViewModelTest, SelectionStaysWhileItsIdentityIsListed) {
    const auto enumerator = std::make_shared<CountingEnumerator>(
        std::vector<ConnectedDevice>{reported("Tryad-P", btVendor, btProduct)});
    DeviceListViewModel model(enumerator);
    const ConnectedDevice first = listed("Tryad-P", btVendor, btProduct);
    ASSERT_EQ(model.selected(), first);

    // Same identity under another name, plus a cable: the stored selection is kept as it was.
    enumerator->devices = {reported("Tryad-P (2)", btVendor, btProduct), reported("Tryad USB", usbVendor, usbProduct)};
    model.refresh();
    EXPECT_EQ(model.selected(), first);
    EXPECT_EQ(model.devices(), (std::vector<ConnectedDevice>{listed("Tryad-P (2)", btVendor, btProduct)}));
    EXPECT_EQ(model.padLink(), PadLink::usb());

    // The selected identity is gone, another registry pad is there.
    enumerator->devices = {reported("Tryad-M", modeMVendor, modeMProduct)};
    model.refresh();
    EXPECT_EQ(model.selected(), listed("Tryad-M", modeMVendor, modeMProduct));

    enumerator->devices = {};
    model.refresh();
    EXPECT_EQ(model.selected(), std::nullopt);
    EXPECT_EQ(model.padLink(), PadLink::disconnected());

    // Something comes back after nothing was selected.
    enumerator->devices = {reported("Tryad-P", btVendor, btProduct)};
    model.refresh();
    EXPECT_EQ(model.selected(), first);
}

TEST(DeviceListViewModelTest, SelectIsUnconditionalUntilTheNextRefresh) {
    const auto enumerator = std::make_shared<CountingEnumerator>(
        std::vector<ConnectedDevice>{reported("Tryad-P", btVendor, btProduct)});
    DeviceListViewModel model(enumerator);

    const ConnectedDevice elsewhere = reported("Keyboard", otherVendor, otherProduct);
    model.select(elsewhere);
    EXPECT_EQ(model.selected(), elsewhere);
    model.refresh();
    EXPECT_EQ(model.selected(), listed("Tryad-P", btVendor, btProduct));
}

TEST(DeviceListViewModelTest, EachRefreshNotifiesOnceWithTheSelectionAmongTheListedDevices) {
    const auto enumerator = std::make_shared<CountingEnumerator>(
        std::vector<ConnectedDevice>{reported("Tryad-P", btVendor, btProduct)});
    DeviceListViewModel model(enumerator);
    std::vector<std::string> seen;  // the selection's id and the listed ids at each notification
    const Subscription subscription = model.subscribeScoped([&] {
        std::string line = model.selected() ? model.selected()->id() : "none";
        for (const auto& device : model.devices()) line += " " + device.id();
        line += model.padLink() == DeviceListViewModel::link(enumerator->devices) ? "" : " (stale link)";
        seen.push_back(line);
    });

    const struct {
        const char* what;
        std::vector<ConnectedDevice> raw;
        std::string expected;
    } steps[] = {
        {"nothing changed", {reported("Tryad-P", btVendor, btProduct)}, "1256:28705 1256:28705"},
        {"the selected pad went, another came",
         {reported("Tryad-M", modeMVendor, modeMProduct)},
         "1452:544 1452:544"},
        {"a cable joins", {reported("Tryad-M", modeMVendor, modeMProduct), reported("Tryad", usbVendor, usbProduct)},
         "1452:544 1452:544"},
        {"everything went", {}, "none"},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        seen.clear();
        enumerator->devices = step.raw;
        model.refresh();
        EXPECT_EQ(seen, std::vector<std::string>{step.expected});
    }
}

TEST(DeviceListViewModelTest, HotplugCallbacksRefreshUntilTheViewModelIsGone) {
    const auto enumerator = std::make_shared<CountingEnumerator>();
    const auto watcher = std::make_shared<FakeHotplugWatcher>();
    auto model = std::make_unique<DeviceListViewModel>(enumerator, watcher);

    EXPECT_EQ(enumerator->calls, 1);  // refreshed once at construction
    EXPECT_EQ(watcher->starts, 1);
    EXPECT_TRUE(watcher->subscribedAtStart);
    EXPECT_EQ(model->padLink(), PadLink::disconnected());

    enumerator->devices = {reported("Tryad-P", btVendor, btProduct)};
    watcher->fire();
    EXPECT_EQ(enumerator->calls, 2);
    EXPECT_EQ(model->padLink(), PadLink::wireless("Tryad-P"));
    EXPECT_EQ(model->selected(), listed("Tryad-P", btVendor, btProduct));

    model.reset();
    watcher->fire();
    EXPECT_EQ(enumerator->calls, 2);
}

TEST(DeviceListViewModelTest, ListsSharingAWatcherEachRefresh) {
    const auto enumerator = std::make_shared<CountingEnumerator>();
    const auto watcher = std::make_shared<FakeHotplugWatcher>();
    DeviceListViewModel first(enumerator, watcher);
    auto second = std::make_unique<DeviceListViewModel>(enumerator, watcher);

    enumerator->devices = {reported("Tryad-P", btVendor, btProduct)};
    watcher->fire();
    EXPECT_EQ(first.padLink(), PadLink::wireless("Tryad-P"));
    EXPECT_EQ(second->padLink(), PadLink::wireless("Tryad-P"));

    second.reset();
    enumerator->devices = {};
    watcher->fire();
    EXPECT_EQ(first.padLink(), PadLink::disconnected());
}

TEST(DeviceListViewModelTest, WorksWithoutAWatcher) {
    const auto enumerator = std::make_shared<CountingEnumerator>();
    DeviceListViewModel model(enumerator);
    EXPECT_EQ(enumerator->calls, 1);
    model.refresh();
    EXPECT_EQ(enumerator->calls, 2);
}

}  // namespace
}  // namespace quillbeam
