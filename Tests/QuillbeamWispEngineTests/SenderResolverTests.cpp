#include "QuillbeamPlatform/ManualEventLoop.hpp"
#include "QuillbeamPlatform/Sim/SimWorld.hpp"
#include "QuillbeamWispEngine/SenderResolver.hpp"

#include <gtest/gtest.h>

namespace quillbeam {
namespace {

class SenderResolverTest : public ::testing::Test {
protected:
    // Every entry of the device's tree from its "IOHIDDevice" entries down.
    std::unordered_set<SenderId> subtreeIds(SimDeviceId device) const {
        std::unordered_set<SenderId> ids;
        for (const RegistryEntryId hidEntry : world.hidEntries(device)) {
            ids.insert(static_cast<SenderId>(hidEntry));
            const auto below = world.descendants(hidEntry);
            for (const RegistryEntryId entry : below.value()) {
                ids.insert(static_cast<SenderId>(entry));
            }
        }
        return ids;
    }

    ManualEventLoop loop;
    SimWorld world{loop};
    IOKitSenderResolver resolver{world.platform()};
};

TEST_F(SenderResolverTest, AnIdentityWithNoConnectedDeviceHasNoSenders) {
    world.plug(SimDeviceSpec::keyboard());
    EXPECT_TRUE(resolver.senderIds(1256, 28705).empty());
}

TEST_F(SenderResolverTest, CollectsEveryInterfaceAndEverythingBelowIt) {
    const SimDeviceId pad = world.plug(SimDeviceSpec::tryadBluetooth());
    world.plug(SimDeviceSpec::keyboard());

    const auto ids = resolver.senderIds(1256, 28705);
    EXPECT_EQ(ids, subtreeIds(pad));
    for (const RegistryEntryId sender : world.senderIds(pad)) {
        EXPECT_TRUE(ids.contains(static_cast<SenderId>(sender)));
    }
    // Ids above 2^32 keep their bit pattern.
    for (const SenderId id : ids) {
        EXPECT_GT(id, SenderId{1} << 32);
    }
}

TEST_F(SenderResolverTest, ADeviceOnTwoPathsContributesBoth) {
    const SimDeviceId first = world.plug(SimDeviceSpec::tryadBluetooth());
    const SimDeviceId second = world.plug(SimDeviceSpec::tryadBluetooth());

    auto expected = subtreeIds(first);
    expected.merge(subtreeIds(second));
    EXPECT_EQ(resolver.senderIds(1256, 28705), expected);
}

TEST_F(SenderResolverTest, AnUnpluggedDeviceLeavesTheAnswer) {
    const SimDeviceId pad = world.plug(SimDeviceSpec::tryadBluetooth());
    ASSERT_FALSE(resolver.senderIds(1256, 28705).empty());
    world.unplug(pad);
    EXPECT_TRUE(resolver.senderIds(1256, 28705).empty());
}

}  // namespace
}  // namespace quillbeam
