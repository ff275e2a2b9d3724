#include "QuillbeamWispCore/KnownDevices.hpp"

#include <gtest/gtest.h>

#include <unordered_set>

namespace quillbeam {
namespace {

const DeviceIdentity kUsbP{19530, 16725};
const DeviceIdentity kBluetoothP{1256, 28705};
const DeviceIdentity kBluetoothP2{1452, 556};
const DeviceIdentity kBluetoothM{1452, 544};
const DeviceIdentity kUnknown{1, 2};

KeyLayout modePBluetooth() {
    return KeyLayout{{
        PhysicalKey{1, 0, 0, KeySignature{{Key("spacebar")}, false}, {KeySignature{{Key("z"), Key("left_option")}, true}}},
        PhysicalKey{2, 0, 1, KeySignature{{Key("volume_decrement", Key::Kind::consumerKeyCode)}, false}, {}},
        PhysicalKey{3, 0, 2, KeySignature{{Key("volume_increment", Key::Kind::consumerKeyCode)}, false}, {}},
    }};
}

KeyLayout copyPasteCut() {
    const Key control("left_control");
    return KeyLayout{{
        PhysicalKey{1, 0, 0, KeySignature{{Key("c"), control}, true}, {}},
        PhysicalKey{2, 0, 1, KeySignature{{Key("v"), control}, true}, {}},
        PhysicalKey{3, 0, 2, KeySignature{{Key("x"), control}, true}, {}},
    }};
}

KeyLayout emptyThreeKeys() {
    return KeyLayout{{PhysicalKey{1, 0, 0, {}, {}}, PhysicalKey{2, 0, 1, {}, {}}, PhysicalKey{3, 0, 2, {}, {}}}};
}

TEST(KnownDevicesTest, RegistryHoldsTheTryadModes) {
    const KnownDevice expected{
        "Tryad",
        {
            KnownMode{"P",
                      {KnownTransport{kUsbP, copyPasteCut(), true}, KnownTransport{kBluetoothP, modePBluetooth(), false},
                       KnownTransport{kBluetoothP2, modePBluetooth(), false}}},
            KnownMode{"M", {KnownTransport{kBluetoothM, emptyThreeKeys(), false}}},
            KnownMode{"R", {}},
        }};
    ASSERT_EQ(KnownDevices::all().size(), 1u);
    EXPECT_EQ(KnownDevices::all()[0], expected);
    EXPECT_EQ(KnownDevices::copyPasteCutPad("left_control"), copyPasteCut());
    EXPECT_EQ(KnownDevices::emptyThreeKeyLayout(), emptyThreeKeys());
    EXPECT_EQ(&KnownDevices::all(), &KnownDevices::all());  // built once
}

TEST(KnownDevicesTest, DeviceMembersSpeakOfModeP) {
    const KnownDevice& tryad = KnownDevices::all()[0];
    EXPECT_EQ(tryad.identities(), (std::vector<DeviceIdentity>{kUsbP, kBluetoothP, kBluetoothP2}));
    EXPECT_EQ(tryad.transports().size(), 3u);
    EXPECT_TRUE(tryad.matches(1256, 28705));
    EXPECT_FALSE(tryad.matches(1452, 544));
    EXPECT_EQ(tryad.transport(1452, 556), (KnownTransport{kBluetoothP2, modePBluetooth(), false}));
    EXPECT_EQ(tryad.transport(1452, 544), std::nullopt);
    EXPECT_EQ(tryad.modes[1].identities(), std::vector<DeviceIdentity>{kBluetoothM});

    EXPECT_EQ(tryad.mode("p"), std::nullopt);
    ASSERT_TRUE(tryad.mode("R"));
    EXPECT_TRUE(tryad.mode("R")->transports.empty());
    EXPECT_EQ(tryad.mode("M")->id, "M");

    // Without a mode "P" the first mode stands in; without modes there is nothing.
    const KnownDevice noP{"X", {KnownMode{"M", {KnownTransport{kUnknown, {}, false}}}, KnownMode{"R", {}}}};
    EXPECT_EQ(noP.identities(), std::vector<DeviceIdentity>{kUnknown});
    const KnownDevice none{"Y", {}};
    EXPECT_TRUE(none.transports().empty());
    EXPECT_FALSE(none.matches(1, 2));
}

TEST(KnownDevicesTest, IdentityLookups) {
    const struct {
        DeviceIdentity identity;
        bool known;
        bool knownAcrossModes;
        std::optional<KeyLayout> layout;
        std::vector<DeviceIdentity> identities;
        std::size_t transports;
    } rows[] = {
        {kUsbP, true, true, copyPasteCut(), {kUsbP, kBluetoothP, kBluetoothP2}, 3},
        {kBluetoothP, true, true, modePBluetooth(), {kUsbP, kBluetoothP, kBluetoothP2}, 3},
        {kBluetoothP2, true, true, modePBluetooth(), {kUsbP, kBluetoothP, kBluetoothP2}, 3},
        {kBluetoothM, false, true, std::nullopt, {kBluetoothM}, 0},
        {kUnknown, false, false, std::nullopt, {kUnknown}, 0},
        {DeviceIdentity{16725, 19530}, false, false, std::nullopt, {DeviceIdentity{16725, 19530}}, 0},
    };
    for (const auto& row : rows) {
        const auto [v, p] = row.identity;
        SCOPED_TRACE(std::to_string(v) + "/" + std::to_string(p));
        EXPECT_EQ(KnownDevices::known(v, p).has_value(), row.known);
        EXPECT_EQ(KnownDevices::isKnown(v, p), row.known);
        EXPECT_EQ(KnownDevices::knownAcrossModes(v, p).has_value(), row.knownAcrossModes);
        EXPECT_EQ(KnownDevices::layout(v, p), row.layout);
        EXPECT_EQ(KnownDevices::identities(v, p), row.identities);
        EXPECT_EQ(KnownDevices::transports(v, p).size(), row.transports);
    }
}

TEST(KnownDevicesTest, ResolvePlacesByIdentityThenByName) {
    const struct {
        DeviceIdentity identity;
        const char* name;
        std::optional<std::string> modeId;  // absent: no device at all
    } rows[] = {
        {kBluetoothM, "", "M"},
        {kBluetoothM, "Tryad-P", "M"},
        {kUsbP, "", "P"},
        {kBluetoothP2, "Tryad-R", "P"},
        {kUnknown, "tryad-r", "R"},
        {kUnknown, "TRYAD-m", "M"},
        {kUnknown, "Tryad-P", "P"},
        {kUnknown, "Tryad-X", std::nullopt},
        {kUnknown, "Tryad P", std::nullopt},
        {kUnknown, "Tryad-", std::nullopt},
        {kUnknown, "Tryad-P ", std::nullopt},
        {kUnknown, "", std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.name) + " " + std::to_string(row.identity.vendorId));
        const auto resolved = KnownDevices::resolve(row.identity.vendorId, row.identity.productId, row.name);
        if (!row.modeId) {
            EXPECT_EQ(resolved, std::nullopt);
            continue;
        }
        ASSERT_TRUE(resolved);
        EXPECT_EQ(resolved->device.name, "Tryad");
        EXPECT_EQ(resolved->modeId, row.modeId);
    }
}

TEST(KnownDevicesTest, LayoutByIdentityThenByName) {
    const struct {
        DeviceIdentity identity;
        const char* name;
        std::optional<KeyLayout> layout;
    } rows[] = {
        {kUsbP, "", copyPasteCut()},
        {kUsbP, "Tryad-M", copyPasteCut()},
        {kBluetoothM, "Tryad-P", emptyThreeKeys()},
        {kBluetoothP, "", modePBluetooth()},
        {kUnknown, "Tryad-M", emptyThreeKeys()},
        {kUnknown, "Tryad-P", modePBluetooth()},  // the first non-USB transport, never the cable
        {kUnknown, "Tryad-R", std::nullopt},
        {kUnknown, "Keyboard", std::nullopt},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(KnownDevices::layout(row.identity.vendorId, row.identity.productId, row.name), row.layout)
            << row.name << " " << row.identity.vendorId;
    }
}

TEST(DeviceIdentityTest, HashesBothFieldsInOrder) {
    const std::unordered_set<DeviceIdentity> set{kUsbP, kBluetoothP, DeviceIdentity{16725, 19530}, kUsbP};
    EXPECT_EQ(set.size(), 3u);
    EXPECT_TRUE(set.contains(DeviceIdentity{19530, 16725}));
    EXPECT_NE(std::hash<DeviceIdentity>{}(DeviceIdentity{1, 2}), std::hash<DeviceIdentity>{}(DeviceIdentity{2, 1}));
}

}  // namespace
}  // namespace quillbeam
