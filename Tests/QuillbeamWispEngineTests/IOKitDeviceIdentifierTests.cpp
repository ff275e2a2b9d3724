#include "QuillbeamPlatform/ManualEventLoop.hpp"
#include "QuillbeamPlatform/Sim/SimWorld.hpp"
#include "QuillbeamWispEngine/IOKitDeviceIdentifier.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

namespace quillbeam {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

class IOKitDeviceIdentifierTest : public ::testing::Test {
protected:
    // Collects the results of one identification.
    DeviceIdentifying::Completion collector(std::vector<std::optional<IdentifiedDevice>>& into) {
        return [&into](std::optional<IdentifiedDevice> result) { into.push_back(std::move(result)); };
    }

    ManualEventLoop loop;
    SimWorld world{loop};
    std::unique_ptr<IOKitDeviceIdentifier> identifier = std::make_unique<IOKitDeviceIdentifier>(loop, world);
    std::vector<std::optional<IdentifiedDevice>> results;
};

TEST_F(IOKitDeviceIdentifierTest, TheFirstKeyDownNamesItsKeyboard) {
    const SimDeviceId mouse = world.plug(SimDeviceSpec::mouse());
    const SimDeviceId pad = world.plug(SimDeviceSpec::tryadBluetooth());
    const SimDeviceId board = world.plug(SimDeviceSpec::keyboard("Board", 2561, 1));
    world.press(board, SimUsage::letter('a'));  // held before the identification began

    identifier->identifyNextKeyDevice(seconds(5), collector(results));
    EXPECT_EQ(world.openManagerCount(), 1u);
    world.release(board, SimUsage::letter('a'));  // an up does not count
    world.press(mouse, SimUsage::button(1));     // nor a mouse
    world.press(pad, SimUsage::volumeUp);        // nor a consumer key
    EXPECT_TRUE(results.empty());
    world.press(pad, SimUsage::letter('z'));
    // Its manager is not destroyed inside its own callback: the identification ends on the next
    // turn, and a key down before then changes nothing.
    EXPECT_EQ(world.managersDestroyedInTheirCallback(), 0u);
    EXPECT_TRUE(results.empty());
    EXPECT_TRUE(identifier->isIdentifying());
    world.press(board, SimUsage::letter('c'));
    loop.runUntilIdle();

    EXPECT_EQ(results, (std::vector<std::optional<IdentifiedDevice>>{IdentifiedDevice{"Tryad-P", 1256, 28705}}));
    EXPECT_FALSE(identifier->isIdentifying());
    EXPECT_EQ(world.openManagerCount(), 0u);
    EXPECT_EQ(world.scheduledManagerCount(), 0u);
    world.press(board, SimUsage::letter('b'));
    loop.advance(seconds(10));
    EXPECT_EQ(results.size(), 1u);
}

TEST_F(IOKitDeviceIdentifierTest, AnUnnamedDeviceWithoutIntegerIdsIsReportedWithPlaceholders) {
    SimDeviceSpec spec = SimDeviceSpec::keyboard();
    spec.product.reset();
    spec.productId.reset();
    spec.extraProperties.insert_or_assign("VendorID", std::string("0A01"));
    const SimDeviceId odd = world.plug(spec);

    identifier->identifyNextKeyDevice(seconds(5), collector(results));
    world.press(odd, SimUsage::escape);
    loop.runUntilIdle();
    EXPECT_EQ(results, (std::vector<std::optional<IdentifiedDevice>>{IdentifiedDevice{"Unknown", -1, -1}}));
}

TEST_F(IOKitDeviceIdentifierTest, TimesOutWithNoResultAlsoWhenTheManagerDoesNotOpen) {
    const SimDeviceId board = world.plug(SimDeviceSpec::keyboard());
    for (const bool opens : {true, false}) {
        results.clear();
        if (!opens) world.failNextManagerOpens(1, SimWorld::notPermitted);
        identifier->identifyNextKeyDevice(seconds(2), collector(results));
        loop.advance(milliseconds(1999));
        EXPECT_TRUE(results.empty());
        loop.advance(milliseconds(1));
        EXPECT_EQ(results, (std::vector<std::optional<IdentifiedDevice>>{std::nullopt})) << opens;
        world.press(board, SimUsage::escape);
        EXPECT_EQ(results.size(), 1u);
        EXPECT_EQ(world.scheduledManagerCount(), 0u);
    }
}

TEST_F(IOKitDeviceIdentifierTest, ANewCallEndsTheRunningOneAndOnlyItsOwnTimeoutCounts) {
    const SimDeviceId board = world.plug(SimDeviceSpec::keyboard("Board", 1, 2));
    std::vector<std::optional<IdentifiedDevice>> first;
    identifier->identifyNextKeyDevice(seconds(1), collector(first));
    loop.advance(milliseconds(500));
    identifier->identifyNextKeyDevice(seconds(2), collector(results));
    EXPECT_EQ(first, (std::vector<std::optional<IdentifiedDevice>>{std::nullopt}));
    EXPECT_EQ(world.scheduledManagerCount(), 1u);

    loop.advance(seconds(1));  // past the first one's timeout
    EXPECT_TRUE(results.empty());
    world.press(board, SimUsage::escape);
    loop.runUntilIdle();
    EXPECT_EQ(results, (std::vector<std::optional<IdentifiedDevice>>{IdentifiedDevice{"Board", 1, 2}}));
    EXPECT_EQ(first.size(), 1u);
}

TEST_F(IOKitDeviceIdentifierTest, AKeyDownAtTheTimeoutsInstantStillNamesItsKeyboard) {
    const SimDeviceId board = world.plug(SimDeviceSpec::keyboard("Board", 1, 2));
    // Posted first, so the key comes just before the timeout in the same instant; the answer that
    // waits for the next turn must not lose to the timeout.
    loop.postAfter(seconds(2), [&] { world.press(board, SimUsage::escape); });
    identifier->identifyNextKeyDevice(seconds(2), collector(results));
    loop.advance(seconds(2));
    EXPECT_EQ(results, (std::vector<std::optional<IdentifiedDevice>>{IdentifiedDevice{"Board", 1, 2}}));
}

TEST_F(IOKitDeviceIdentifierTest, ReleaseMidIdentificationClosesTheManagerAndCompletesOnce) {
    const SimDeviceId board = world.plug(SimDeviceSpec::keyboard());
    identifier->identifyNextKeyDevice(seconds(5), collector(results));
    identifier.reset();
    EXPECT_EQ(results, (std::vector<std::optional<IdentifiedDevice>>{std::nullopt}));
    EXPECT_EQ(world.openManagerCount(), 0u);
    EXPECT_EQ(world.scheduledManagerCount(), 0u);
    world.press(board, SimUsage::escape);
    loop.advance(seconds(10));
    EXPECT_EQ(results.size(), 1u);
}

TEST_F(IOKitDeviceIdentifierTest, ReleaseMidIdentificationEndsTheOnesThatCompletionsStartToo) {
    IOKitDeviceIdentifier* const running = identifier.get();
    std::vector<std::optional<IdentifiedDevice>> second;
    running->identifyNextKeyDevice(seconds(5), [&, running](std::optional<IdentifiedDevice> result) {
        results.push_back(std::move(result));
        running->identifyNextKeyDevice(seconds(5), collector(second));
    });
    identifier.reset();
    EXPECT_EQ(results, (std::vector<std::optional<IdentifiedDevice>>{std::nullopt}));
    EXPECT_EQ(second, (std::vector<std::optional<IdentifiedDevice>>{std::nullopt}));
    EXPECT_EQ(world.openManagerCount(), 0u);
    EXPECT_EQ(world.scheduledManagerCount(), 0u);
    EXPECT_EQ(loop.pendingCount(), 0u);
}

TEST(StubDeviceIdentifierTest, AnswersBeforeReturning) {
    for (const auto& result : {std::optional<IdentifiedDevice>{}, std::optional(IdentifiedDevice{"Pad", 1, 2})}) {
        StubDeviceIdentifier stub(result);
        std::vector<std::optional<IdentifiedDevice>> answers;
        stub.identifyNextKeyDevice(seconds(1), [&](std::optional<IdentifiedDevice> answer) { answers.push_back(answer); });
        EXPECT_EQ(answers, (std::vector<std::optional<IdentifiedDevice>>{result}));
    }
}

}  // namespace
}  // namespace quillbeam
