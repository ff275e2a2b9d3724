#include "CaptureTestSupport.hpp"

#include "QuillbeamPlatform/ManualEventLoop.hpp"
#include "QuillbeamPlatform/Sim/SimWorld.hpp"
#include "QuillbeamWispCore/KnownDevices.hpp"
#include "QuillbeamWispEngine/IOKitDeviceEnumerator.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace quillbeam {
namespace {

struct Listed {
    std::string name;
    int vendorId;
    int productId;
    bool operator==(const Listed&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Listed& listed) {
    return out << listed.name << "[" << listed.vendorId << "/" << listed.productId << "]";
}

SimDeviceSpec named(SimDeviceSpec spec, std::optional<std::string> product) {
    spec.product = std::move(product);
    return spec;
}

SimDeviceSpec consumerOnly(std::string product, std::int64_t vendorId, std::int64_t productId) {
    return SimDeviceSpec::consumerControl(std::move(product), vendorId, productId);
}

class IOKitDeviceEnumeratorTest : public ::testing::Test {
protected:
    std::vector<Listed> listed(const std::vector<SimDeviceSpec>& plugged,
                               std::optional<std::string> locale = std::nullopt) {
        SimWorld world(loop);
        for (const auto& spec : plugged) {
            world.plug(spec);
        }
        IOKitDeviceEnumerator enumerator(world, log.log, std::move(locale));
        std::vector<Listed> result;
        for (const auto& device : enumerator.connectedKeyboards()) {
            EXPECT_EQ(device.enumeratedName, device.name);
            result.push_back({device.name, device.vendorId, device.productId});
        }
        return result;
    }

    ManualEventLoop loop;
    testing::TestLog log;
};

TEST_F(IOKitDeviceEnumeratorTest, ListsKeyboardsAndRegistryDevicesOncePerIdentity) {
    SimDeviceSpec textIds = SimDeviceSpec::keyboard("Text Ids", 7, 7);
    textIds.extraProperties.insert_or_assign("VendorID", std::string("7"));
    SimDeviceSpec noProductId = SimDeviceSpec::keyboard("No Product Id", 8, 8);
    noProductId.productId.reset();

    struct Case {
        const char* what;
        std::vector<SimDeviceSpec> plugged;
        std::vector<Listed> expected;
    };
    const std::vector<Case> cases{
        {"a pad with keyboard, consumer and mouse interfaces",
         {SimDeviceSpec::tryadUsb("Tryad")},
         {{"Tryad", 19530, 16725}}},
        {"the same identity plugged twice: the first wins",
         {SimDeviceSpec::keyboard("First", 5, 5), SimDeviceSpec::keyboard("Second", 5, 5)},
         {{"First", 5, 5}}},
        {"a registry device without a keyboard interface; an unknown mouse and remote are not keyboards",
         {consumerOnly("Tryad-M", 1452, 544), SimDeviceSpec::mouse("Rodent"), consumerOnly("Remote", 9, 9)},
         {{"Tryad-M", 1452, 544}}},
        {"ids that are not both integers", {textIds, noProductId, SimDeviceSpec::keyboard("Good", 1, 1)},
         {{"Good", 1, 1}}},
        {"ids beyond an int are absent, not their low bits",
         {SimDeviceSpec::keyboard("Wide Vendor", (std::int64_t{1} << 32) + 1256, 28705),
          SimDeviceSpec::keyboard("Wide Product", 1256, (std::int64_t{1} << 32) + 28705),
          SimDeviceSpec::keyboard("Negative", -(std::int64_t{1} << 32) + 3, 3), SimDeviceSpec::keyboard("Good", 1, 1)},
         {{"Good", 1, 1}}},
        {"blanks trimmed, line breaks kept",
         {named(SimDeviceSpec::tryadBluetooth(), "  Tryad-P\t"),
          SimDeviceSpec::keyboard("\u00A0\u3000Wide\u2009", 2, 2), SimDeviceSpec::keyboard("Line\n", 3, 3)},
         {{"Line\n", 3, 3}, {"Tryad-P", 1256, 28705}, {"Wide", 2, 2}}},
        {"virtual keyboard drivers in any letter case",
         {SimDeviceSpec::keyboard("Karabiner DriverKit VirtualHIDKeyboard 1.8.0", 1, 1),
          SimDeviceSpec::keyboard("my KARABINER board", 2, 2), SimDeviceSpec::keyboard("Kara biner", 3, 3)},
         {{"Kara biner", 3, 3}}},
        {"a missing name and one that trims to nothing",
         {named(SimDeviceSpec::keyboard("", 2561, 1), std::nullopt), SimDeviceSpec::keyboard(" \t ", 2561, 5)},
         {{"Keyboard", 2561, 1}, {"Keyboard 2561:5", 2561, 5}}},
        {"letter case ignored; equal names keep registry order",
         {SimDeviceSpec::keyboard("Board", 1, 1), SimDeviceSpec::keyboard("same", 2, 2),
          SimDeviceSpec::keyboard("apple", 3, 3), SimDeviceSpec::keyboard("Same", 4, 4),
          SimDeviceSpec::keyboard("SAME", 5, 5)},
         {{"apple", 3, 3}, {"Board", 1, 1}, {"same", 2, 2}, {"Same", 4, 4}, {"SAME", 5, 5}}},
        {"nothing plugged", {}, {}},
    };
    for (const auto& testCase : cases) {
        EXPECT_EQ(listed(testCase.plugged), testCase.expected) << testCase.what;
    }
}

TEST_F(IOKitDeviceEnumeratorTest, SortsInTheCollationOfTheLocale) {
    const auto names = [](const std::vector<Listed>& devices) {
        std::vector<std::string> out;
        for (const auto& device : devices) out.push_back(device.name);
        return out;
    };
    const std::vector<SimDeviceSpec> plugged{
        SimDeviceSpec::keyboard("Zebra", 1, 1), SimDeviceSpec::keyboard("\u00C9clair", 2, 2),
        SimDeviceSpec::keyboard("\u00E1baco", 3, 3), SimDeviceSpec::keyboard("Apple", 4, 4),
        SimDeviceSpec::keyboard("\u00C4rlig", 5, 5), SimDeviceSpec::keyboard("eclair", 6, 6)};
    struct Case {
        std::optional<std::string> locale;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases{
        // Accented letters sort with their base letters, not after "Z"; letter case is ignored.
        {"en_US", {"\u00E1baco", "Apple", "\u00C4rlig", "eclair", "\u00C9clair", "Zebra"}},
        {"de_DE", {"\u00E1baco", "Apple", "\u00C4rlig", "eclair", "\u00C9clair", "Zebra"}},
        // Swedish puts "\u00C4" after "Z".
        {"sv_SE", {"\u00E1baco", "Apple", "eclair", "\u00C9clair", "Zebra", "\u00C4rlig"}},
    };
    for (const auto& testCase : cases) {
        EXPECT_EQ(names(listed(plugged, testCase.locale)), testCase.expected) << *testCase.locale;
    }
}

TEST_F(IOKitDeviceEnumeratorTest, LogsTheSortedListOnEachCall) {
    listed({SimDeviceSpec::tryadBluetooth(), SimDeviceSpec::keyboard("Board", 2561, 1)});
    listed({});
    EXPECT_EQ(log.messages(), (std::vector<std::string>{"enumerate \u2192 2: Board[2561/1], Tryad-P[1256/28705]",
                                                        "enumerate \u2192 0: "}));
}

TEST_F(IOKitDeviceEnumeratorTest, ReadsTheRegistryAfreshOnEachCall) {
    SimWorld world(loop);
    IOKitDeviceEnumerator enumerator(world, log.log);
    EXPECT_TRUE(enumerator.connectedKeyboards().empty());
    const SimDeviceId board = world.plug(SimDeviceSpec::keyboard("Board", 1, 2));
    EXPECT_EQ(enumerator.connectedKeyboards(), (std::vector<ConnectedDevice>{ConnectedDevice("Board", 1, 2)}));
    world.unplug(board);
    EXPECT_TRUE(enumerator.connectedKeyboards().empty());
}

TEST(ConnectedDeviceTest, NamesItsIdentityAndDefaultsTheEnumeratedName) {
    const ConnectedDevice plain("Tryad", 1, 2);
    EXPECT_EQ(plain.enumeratedName, "Tryad");
    EXPECT_EQ(plain.id(), "1:2");
    const ConnectedDevice renamed("Tryad", 1256, 28705, "Tryad-P");
    EXPECT_EQ(renamed.name, "Tryad");
    EXPECT_EQ(renamed.enumeratedName, "Tryad-P");
    EXPECT_EQ(renamed.id(), "1256:28705");
    EXPECT_NE(plain, ConnectedDevice("Tryad", 1, 2, "other"));
}

TEST(ConnectedDeviceTest, DescribesItselfAsAPad) {
    const auto oneRow = [](int count) {
        KeyLayout layout;
        for (int index = 0; index < count; ++index) {
            layout.keys.push_back(PhysicalKey{index + 1, 0, index, {}, {}});
        }
        return layout;
    };
    struct Case {
        const char* what;
        ConnectedDevice device;
        int keyCount;
        WispDevice expected;
    };
    const std::vector<Case> cases{
        {"unknown, no keys asked", ConnectedDevice("Board", 9, 9), 0, WispDevice{"Board", 9, 9, oneRow(1)}},
        {"unknown, three keys", ConnectedDevice("Board", 9, 9), 3, WispDevice{"Board", 9, 9, oneRow(3)}},
        {"known identity", ConnectedDevice("Tryad", 1256, 28705, "Tryad-P"), 1,
         WispDevice{"Tryad-P", 1256, 28705, *KnownDevices::layout(1256, 28705, "Tryad-P")}},
        {"placed by its reported name", ConnectedDevice("Tryad", 9, 9, "Tryad-M"), 1,
         WispDevice{"Tryad-M", 9, 9, KnownDevices::emptyThreeKeyLayout()}},
    };
    for (const auto& testCase : cases) {
        EXPECT_EQ(testCase.device.asWispDevice(testCase.keyCount), testCase.expected) << testCase.what;
    }
}

TEST(StubDeviceEnumeratorTest, AnswersItsDevices) {
    StubDeviceEnumerator stub({ConnectedDevice("B", 1, 1), ConnectedDevice("A", 2, 2)});
    EXPECT_EQ(stub.connectedKeyboards(), stub.devices);
}

}  // namespace
}  // namespace quillbeam
