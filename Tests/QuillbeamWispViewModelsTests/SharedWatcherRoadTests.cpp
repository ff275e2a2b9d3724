// One hot-plug watcher shared by the engine and the device list, as the composition root shares
// it: a pad plugged in later is both listed and remapped.

#include "SimDesktop.hpp"

#include "QuillbeamPlatform/ManualEventLoop.hpp"
#include "QuillbeamPlatform/Sim/SimWorld.hpp"
#include "QuillbeamWispEngine/IOKitDeviceEnumerator.hpp"
#include "QuillbeamWispEngine/IOKitHotplugWatcher.hpp"
#include "QuillbeamWispEngine/SenderResolver.hpp"
#include "QuillbeamWispEngine/TapEngine.hpp"
#include "QuillbeamWispViewModels/DeviceListViewModel.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace quillbeam {
namespace {

using namespace std::chrono_literals;

constexpr HidUsagePair spacebar = SimUsage::key(0x2C);  // what key 1 of the paired pad sends in mode P

TEST(SharedWatcherRoadTest, APadPluggedLaterIsListedAndRemapped) {
    ManualEventLoop loop;
    SimWorld world{loop};
    const auto watcher = std::make_shared<IOKitHotplugWatcher>(world.platform(), 300ms);
    const auto engine =
        TapEngine::create(world.platform(), std::make_shared<IOKitSenderResolver>(world.platform()), watcher);
    engine->startTap();
    DeviceListViewModel devices(std::make_shared<IOKitDeviceEnumerator>(world), watcher);
    loop.advance(1s);

    const Profile custom{Uuid::random(), "Custom", {KeyMapping{1, Output::sequence({Key("z")}), std::nullopt}}};
    engine->applyAll({MappingSet{testing::defaultPad(), custom, false}});
    EXPECT_TRUE(devices.devices().empty());

    const SimDeviceId pad = world.plug(SimDeviceSpec::tryadBluetooth());
    loop.advance(1s);
    ASSERT_EQ(devices.devices().size(), 1u);
    world.takeDelivered();

    world.pressAndRelease(pad, spacebar);
    EXPECT_EQ(testing::keyEvents(world.takeDelivered()), (std::vector<std::string>{"down z (own)", "up z (own)"}));
}

}  // namespace
}  // namespace quillbeam
