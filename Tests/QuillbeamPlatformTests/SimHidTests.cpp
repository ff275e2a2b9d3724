#include "QuillbeamPlatform/ManualEventLoop.hpp"
#include "QuillbeamPlatform/Sim/SimWorld.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quillbeam {
namespace {

struct Heard {
    std::int64_t page;
    std::int64_t usage;
    std::int64_t value;
    std::string product;

    bool operator==(const Heard&) const = default;
};

class SimHidTest : public ::testing::Test {
protected:
    // A manager made ready the way a capture makes it.
    std::unique_ptr<HidManager> listeningManager(std::vector<HidMatching> matching) {
        auto manager = world.createManager();
        manager->setDeviceMatchingMultiple(std::move(matching));
        manager->registerInputValueCallback([this](const HidValue& value) {
            heard.push_back({value.usagePage, value.usage, value.integerValue,
                             value.device->textProperty(HidKey::product).value_or("?")});
        });
        manager->scheduleWithEventLoop();
        EXPECT_EQ(manager->open(), hidSuccess);
        return manager;
    }

    static std::vector<std::string> products(const std::optional<std::vector<HidDeviceRef>>& devices) {
        std::vector<std::string> names;
        for (const auto& device : devices.value()) {
            names.push_back(device->textProperty(HidKey::product).value_or("?"));
        }
        return names;
    }

    ManualEventLoop loop;
    SimWorld world{loop};
    std::vector<Heard> heard;
};

TEST_F(SimHidTest, MatchingTakesTheDevicesEveryHeldKeyAgreesWith) {
    world.plug(SimDeviceSpec::keyboard("Board"));
    world.plug(SimDeviceSpec::mouse("Rodent"));
    world.plug(SimDeviceSpec::tryadBluetooth(1452, 556, "Tryad-P"));
    auto manager = world.createManager();
    EXPECT_EQ(manager->copyDevices(), std::nullopt);

    struct Case {
        const char* what;
        std::vector<HidMatching> matching;
        std::vector<std::string> products;
    };
    const std::vector<Case> cases{
        {"identity", {HidMatching{.vendorId = 1452, .productId = 556}}, {"Tryad-P", "Tryad-P", "Tryad-P"}},
        {"keyboards by usage pair", {HidMatching{.deviceUsagePage = 1, .deviceUsage = 6}}, {"Board", "Tryad-P"}},
        {"several dictionaries",
         {HidMatching{.deviceUsagePage = 1, .deviceUsage = 2}, HidMatching{.deviceUsagePage = 12, .deviceUsage = 1}},
         {"Rodent", "Tryad-P", "Tryad-P"}},
        {"primary usage", {HidMatching{.primaryUsagePage = 12}}, {"Tryad-P"}},
        {"empty dictionary", {HidMatching{}}, {"Board", "Rodent", "Tryad-P", "Tryad-P", "Tryad-P"}},
        {"no dictionaries", {}, {}},
        {"unknown identity", {HidMatching{.vendorId = 1452, .productId = 999}}, {}},
    };
    for (const auto& testCase : cases) {
        manager->setDeviceMatchingMultiple(testCase.matching);
        EXPECT_EQ(products(manager->copyDevices()), testCase.products) << testCase.what;
    }
    manager->setDeviceMatching(HidMatching{.vendorId = 0x0A01, .productId = 1});
    EXPECT_EQ(products(manager->copyDevices()), (std::vector<std::string>{"Board"}));
}

TEST_F(SimHidTest, CopiedDevicesCarryTheirRegistryService) {
    const SimDeviceId pad = world.plug(SimDeviceSpec::tryadUsb());
    auto manager = world.createManager();
    manager->setDeviceMatching(HidMatching{.vendorId = 19530, .productId = 16725});
    const auto devices = manager->copyDevices().value();
    ASSERT_EQ(devices.size(), 3u);
    for (std::size_t index = 0; index < devices.size(); ++index) {
        EXPECT_EQ(devices[index]->service(), world.hidEntries(pad)[index]);
        EXPECT_EQ(devices[index], world.hidDevice(pad, index));
    }
    EXPECT_EQ(devices[2]->usagePairs(), (std::vector<HidUsagePair>{{1, 2}}));
}

TEST_F(SimHidTest, ValuesReachOnlyManagersTakingTheSendingInterface) {
    const SimDeviceId board = world.plug(SimDeviceSpec::keyboard("Board"));
    const SimDeviceId pad = world.plug(SimDeviceSpec::tryadBluetooth());
    auto keyboards = listeningManager({HidMatching{.deviceUsagePage = 1, .deviceUsage = 6}});

    world.pressAndRelease(board, SimUsage::letter('c'));
    world.pressAndRelease(pad, SimUsage::f1);
    world.press(pad, SimUsage::volumeUp);  // the pad's consumer interface
    world.press(pad, SimUsage::button(4));

    EXPECT_EQ(heard, (std::vector<Heard>{{7, 6, 1, "Board"}, {7, 6, 0, "Board"}, {7, 0x3A, 1, "Tryad-P"},
                                         {7, 0x3A, 0, "Tryad-P"}}));
}

TEST_F(SimHidTest, EveryPageReachesAManagerThatTakesTheWholeDevice) {
    SimDeviceSpec spec = SimDeviceSpec::tryadUsb();
    spec.interfaces.push_back(SimInterfaceSpec::digitizer());
    const SimDeviceId pad = world.plug(spec);
    auto all = listeningManager({HidMatching{.vendorId = 19530}});

    world.press(pad, SimUsage::consumer(0xB5));
    world.press(pad, SimUsage::button(3));
    world.press(pad, SimUsage::digitizer(0x42));
    world.press(pad, 0, SimUsage::consumer(0xE9));  // through an interface chosen by the test

    EXPECT_EQ(heard, (std::vector<Heard>{{12, 0xB5, 1, "Tryad"}, {9, 3, 1, "Tryad"}, {13, 0x42, 1, "Tryad"},
                                         {12, 0xE9, 1, "Tryad"}}));
}

TEST_F(SimHidTest, NoValuesUnlessScheduledAndOpenAndNoneAfterCloseUnscheduleOrDestruction) {
    const SimDeviceId board = world.plug(SimDeviceSpec::keyboard());
    const auto a = SimUsage::letter('a');

    auto manager = world.createManager();
    manager->setDeviceMatching(HidMatching{});
    manager->registerInputValueCallback([this](const HidValue& value) {
        heard.push_back({value.usagePage, value.usage, value.integerValue, ""});
    });
    world.press(board, a);  // neither
    manager->scheduleWithEventLoop();
    world.press(board, a);  // not open
    EXPECT_EQ(manager->open(), hidSuccess);
    EXPECT_EQ(world.openManagerCount(), 1u);
    world.press(board, a);  // heard
    EXPECT_EQ(manager->close(), hidSuccess);
    world.press(board, a);  // closed
    EXPECT_EQ(manager->open(), hidSuccess);
    manager->unscheduleFromEventLoop();
    world.press(board, a);  // unscheduled
    manager->scheduleWithEventLoop();
    world.press(board, a);  // heard
    EXPECT_EQ(world.scheduledManagerCount(), 1u);
    manager.reset();
    world.press(board, a);  // gone
    EXPECT_EQ(heard.size(), 2u);
    EXPECT_EQ(world.openManagerCount(), 0u);
    EXPECT_EQ(world.scheduledManagerCount(), 0u);
}

TEST_F(SimHidTest, ClosingAnotherManagerFromACallbackStopsItsDelivery) {
    const SimDeviceId board = world.plug(SimDeviceSpec::keyboard());
    std::unique_ptr<HidManager> second;
    auto first = world.createManager();
    first->setDeviceMatching(HidMatching{});
    first->registerInputValueCallback([&](const HidValue&) {
        heard.push_back({0, 0, 0, "first"});
        second->close();
    });
    first->scheduleWithEventLoop();
    first->open();
    second = listeningManager({HidMatching{}});

    world.press(board, SimUsage::escape);
    EXPECT_EQ(heard, (std::vector<Heard>{{0, 0, 0, "first"}}));
}

// What Hid.hpp lets a callback do: close, unschedule or re-register its own manager, make and
// destroy others. Destroying its own manager is a breach the world counts.
TEST_F(SimHidTest, ACallbackMayChangeManagersButNotDestroyItsOwn) {
    const SimDeviceId board = world.plug(SimDeviceSpec::keyboard());
    std::unique_ptr<HidManager> other = listeningManager({HidMatching{}});
    std::unique_ptr<HidManager> made;
    std::unique_ptr<HidManager> own = world.createManager();
    own->setDeviceMatching(HidMatching{});
    own->registerInputValueCallback([&](const HidValue&) {
        other.reset();
        made = world.createManager();
        own->registerInputValueCallback([&](const HidValue&) { own.reset(); });
        own->unscheduleFromEventLoop();
        own->close();
    });
    own->scheduleWithEventLoop();
    ASSERT_EQ(own->open(), hidSuccess);

    world.press(board, SimUsage::escape);
    EXPECT_EQ(world.managersDestroyedInTheirCallback(), 0u);
    own->scheduleWithEventLoop();
    ASSERT_EQ(own->open(), hidSuccess);
    world.release(board, SimUsage::escape);
    EXPECT_EQ(own, nullptr);
    EXPECT_EQ(world.managersDestroyedInTheirCallback(), 1u);
}

TEST_F(SimHidTest, WithoutInputMonitoringOpenAnswersZeroButNothingArrives) {
    const SimDeviceId board = world.plug(SimDeviceSpec::keyboard());
    world.setInputMonitoringGranted(false);
    EXPECT_EQ(world.checkListenEventAccess(), ListenEventAccess::denied);
    auto manager = listeningManager({HidMatching{}});

    world.pressAndRelease(board, SimUsage::letter('q'));
    EXPECT_TRUE(heard.empty());
    EXPECT_EQ(world.delivered().size(), 2u);  // the desktop still gets the key

    world.setInputMonitoringGranted(true);
    world.press(board, SimUsage::letter('q'));
    EXPECT_EQ(heard.size(), 1u);
}

TEST_F(SimHidTest, ScheduledOpenFailuresAnswerTheirCodeThenOpensSucceed) {
    world.failNextManagerOpens(2, SimWorld::notPermitted);
    auto manager = world.createManager();
    EXPECT_EQ(manager->open(), SimWorld::notPermitted);
    EXPECT_EQ(manager->open(), -536870174);
    EXPECT_EQ(world.openManagerCount(), 0u);
    EXPECT_EQ(manager->open(), hidSuccess);
    EXPECT_EQ(world.openManagerCount(), 1u);
}

TEST_F(SimHidTest, ManagersOutlivingTheWorldAreHarmless) {
    std::unique_ptr<HidManager> manager;
    {
        SimWorld shortLived(loop);
        manager = shortLived.createManager();
        manager->setDeviceMatching(HidMatching{});
    }
    EXPECT_EQ(manager->copyDevices(), std::nullopt);
    EXPECT_NE(manager->open(), hidSuccess);
}

}  // namespace
}  // namespace quillbeam
