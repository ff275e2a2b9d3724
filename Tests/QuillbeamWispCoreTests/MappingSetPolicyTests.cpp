#include "QuillbeamWispCore/MappingSetPolicy.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

namespace quillbeam {
namespace {

// Identities of the built-in registry: mode P over USB and two Bluetooth pairings, mode M over one,
// mode R over none.
constexpr DeviceIdentity usbP{19530, 16725};
constexpr DeviceIdentity bluetoothP{1256, 28705};
constexpr DeviceIdentity secondBluetoothP{1452, 556};
constexpr DeviceIdentity bluetoothM{1452, 544};
constexpr DeviceIdentity unknown{7, 7};

WispDevice padAt(DeviceIdentity identity, std::string name = "Tryad") {
    return WispDevice{std::move(name), identity.vendorId, identity.productId, KnownDevices::copyPasteCutPad("left_command")};
}

StoredDeviceSignatures record(DeviceIdentity identity, std::optional<std::string> modeId,
                              std::vector<StoredKeySignature> keys = {}) {
    return StoredDeviceSignatures{identity.vendorId, identity.productId, std::move(keys), std::move(modeId)};
}

Profile profileNamed(std::string name) { return Profile{Uuid::random(), std::move(name), {}}; }

std::string placeOf(const WispDevice& pad, const std::vector<StoredDeviceSignatures>& records) {
    const auto place = MappingSetPolicy::place(pad, records);
    if (!place) return "nowhere";
    return place->device.name + " " + place->modeId.value_or("(no mode)");
}

TEST(MappingSetPolicyTest, ThePadIsPlacedByTheRegistryElseByItsFirstStoredRecord) {
    const struct {
        const char* what;
        WispDevice pad;
        std::vector<StoredDeviceSignatures> records;
        std::string expected;
    } cases[] = {
        {"a registry identity", padAt(bluetoothP), {record(bluetoothP, "M")}, "Tryad P"},
        {"a registry identity of mode M", padAt(bluetoothM), {}, "Tryad M"},
        {"a name of the registry's form, case ignored", padAt(unknown, "tRYAD-r"), {}, "Tryad R"},
        {"the first record of the identity names a mode", padAt(unknown, "Other"),
         {record({1, 1}, "P"), record(unknown, "M"), record(unknown, "P")}, "Tryad M"},
        {"the first record of the identity names no mode", padAt(unknown, "Other"),
         {record(unknown, std::nullopt), record(unknown, "M")}, "nowhere"},
        {"the record's mode is in no registry device", padAt(unknown, "Other"), {record(unknown, "Q")}, "nowhere"},
        {"only other identities' records", padAt(unknown, "Other"), {record(bluetoothP, "P")}, "nowhere"},
        {"no records", padAt(unknown, "Other"), {}, "nowhere"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(placeOf(c.pad, c.records), c.expected) << c.what;
    }
}

// One line per set: profile name, identity, and "portable" or "fixed".
std::vector<std::string> describe(const std::vector<MappingSet>& sets) {
    std::vector<std::string> lines;
    for (const auto& set : sets) {
        lines.push_back(set.profile.name + " " + std::to_string(set.device.vendorId) + ":" +
                        std::to_string(set.device.productId) + (set.portable ? " portable" : " fixed"));
    }
    return lines;
}

TEST(MappingSetPolicyTest, EachProfileGetsTheSetsOfItsMode) {
    const std::set<std::string> modes{"P", "M", "R"};
    const struct {
        const char* what;
        WispDevice pad;
        std::vector<std::string> profiles;
        std::set<std::string> portable;
        std::vector<StoredDeviceSignatures> records;
        std::vector<std::string> expected;
    } cases[] = {
        {"every mode portable: one set per distinct identity that is not USB, the pad's own once",
         padAt(bluetoothP), {"P", "M", "R"}, modes,
         {record({7, 8}, "R"), record(usbP, "P"), record({9, 9}, "P"), record({7, 8}, "R"), record({5, 5}, std::nullopt)},
         {"P 1256:28705 portable", "P 1452:556 portable", "P 9:9 portable", "M 1452:544 portable", "R 7:8 portable"}},
        {"a pad placed in M by its name comes first in M, and only there", padAt({3, 3}, "tryad-m"), {"P", "M"},
         modes, {}, {"P 1256:28705 portable", "P 1452:556 portable", "M 3:3 portable", "M 1452:544 portable"}},
        {"a USB pad gives no set for its identity", padAt(usbP), {"P"}, modes, {},
         {"P 1256:28705 portable", "P 1452:556 portable"}},
        {"a mode without transports or records gets none", padAt(bluetoothP), {"R"}, modes, {}, {}},
        {"an unplaced pad: a portable mode goes to the first registry device with it", padAt(unknown, "Other"),
         {"M"}, modes, {}, {"M 1452:544 portable"}},
        {"nothing portable, pad placed in P: P keeps the pad, M takes its first transport, R gets none",
         padAt(bluetoothP), {"P", "M", "R"}, {}, {}, {"P 1256:28705 fixed", "M 1452:544 fixed"}},
        {"a foreign name with a placed pad gets none", padAt(bluetoothP), {"Legacy"}, modes, {}, {}},
        {"a foreign name with an unplaced pad gets the pad unchanged", padAt(unknown, "Other"), {"Legacy", "M"},
         modes, {}, {"Legacy 7:7 fixed", "M 1452:544 portable"}},
        {"no profiles", padAt(bluetoothP), {}, modes, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<Profile> profiles;
        for (const auto& name : c.profiles) profiles.push_back(profileNamed(name));
        const Profile edited = profiles.empty() ? profileNamed("P") : profiles.front();
        const auto sets = MappingSetPolicy::sets(c.pad, edited, profiles, c.records,
                                                 [&](const std::string& name) { return c.portable.contains(name); });
        EXPECT_EQ(describe(sets), c.expected);
        for (const auto& set : sets) EXPECT_EQ(set.device.name, c.pad.name);
    }
}

TEST(MappingSetPolicyTest, LayoutsSignaturesAndTheEditedProfile) {
    const KnownDevice& registry = KnownDevices::all().front();
    const KeySignature stored{{Key("f5")}, false};
    const WispDevice pad = padAt(bluetoothP);
    Profile p = profileNamed("P");
    const Profile m = profileNamed("M");
    const Profile r = profileNamed("R");
    const std::vector<StoredDeviceSignatures> records{record(usbP, "M", {{1, stored}}),
                                                      record(bluetoothM, std::nullopt, {{2, stored}}),
                                                      record({7, 8}, "R")};
    Profile edited = p;
    edited.mappings.push_back(KeyMapping{1, Output::sequence({Key("a")}), std::nullopt});

    std::vector<std::string> asked;
    const auto portableExceptM = [&](const std::string& name) {
        asked.push_back(name);
        return name != "M";
    };
    const auto sets = MappingSetPolicy::sets(pad, edited, {p, m, r}, records, portableExceptM);

    EXPECT_EQ(asked, (std::vector<std::string>{"P", "M", "R"})) << "asked once per profile";
    ASSERT_EQ(describe(sets), (std::vector<std::string>{"P 1256:28705 portable", "P 1452:556 portable",
                                                        "M 1452:544 fixed", "R 7:8 portable"}));
    // The edited profile stands in for the list's copy; the others are the list's.
    EXPECT_EQ(sets[0].profile, edited);
    EXPECT_EQ(sets[1].profile, edited);
    EXPECT_EQ(sets[2].profile, m);
    // Portable sets take the layout of the mode's first transport, without stored signatures; a mode
    // without transports keeps the pad's layout.
    EXPECT_EQ(sets[0].device.layout, registry.mode("P")->transports.front().layout);
    EXPECT_EQ(sets[3].device.layout, pad.layout);
    // A fixed set of another mode describes that mode's first transport with the stored signatures of
    // its identity or of its mode: here the record of its identity fills key 2.
    WispDevice described{"Tryad", bluetoothM.vendorId, bluetoothM.productId, KnownDevices::emptyThreeKeyLayout()};
    described.layout.keys[1].signature = stored;
    EXPECT_EQ(sets[2].device, described);
}

}  // namespace
}  // namespace quillbeam
