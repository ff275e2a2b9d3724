#include "QuillbeamWispCore/SignatureStore.hpp"

#include "QuillbeamWispCore/FileIO.hpp"
#include "QuillbeamWispCoreTests/AsUnprivileged.hpp"
#include "QuillbeamWispCoreTests/StoreLinks.hpp"
#include "QuillbeamWispCoreTests/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

#include <string>
#include <system_error>

namespace quillbeam {
namespace {

namespace fs = std::filesystem;
using testing::entries;
using testing::readBytes;
using testing::setAsideIn;
using testing::writeBytes;

KeySignature sig(std::initializer_list<const char*> names, bool isChord = false) {
    KeySignature s;
    for (const char* name : names) s.codes.emplace_back(name);
    s.isChord = isChord;
    return s;
}

const StoredDeviceSignatures kLearnt{1256, 28705, {{1, sig({"f13"})}}, std::nullopt};

class SignatureStoreTest : public testing::TemporaryDirectoryTest {
protected:
    SignatureStore store{dir()};
};

TEST(StoredSignaturesTest, ReadsOptionalModeAndIgnoresUnknownKeys) {
    const auto records = signaturesFromJson(Json::parse(R"([
        {"keySignatures": [{"keyId": 2, "signature": {"codes": [{"keyCode": "mute", "kind": "consumerKeyCode"}], "isChord": true}, "note": 1}],
         "modeId": "M", "productId": 2, "vendorId": 1, "extra": [1]},
        {"keySignatures": [], "modeId": null, "productId": 4, "vendorId": 3}
    ])"));
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0], (StoredDeviceSignatures{
                              1, 2, {{2, KeySignature{{Key("mute", Key::Kind::consumerKeyCode)}, true}}}, std::string("M")}));
    EXPECT_EQ(records[1], (StoredDeviceSignatures{3, 4, {}, std::nullopt}));
    EXPECT_FALSE(toJson(records[1]).contains("modeId"));
    EXPECT_EQ(signaturesFromJson(toJson(records)), records);
}

TEST_F(SignatureStoreTest, MissingEmptyAndGarbageAllLoadEmpty) {
    EXPECT_TRUE(store.load().empty());
    for (const char* text : {"[]", "not json", "[{\"vendorId\": 1}]"}) {
        SCOPED_TRACE(text);
        writeBytes(store.signaturesFile(), text);
        EXPECT_TRUE(store.load().empty());
        EXPECT_EQ(readBytes(store.signaturesFile()), text);
    }
    fs::remove(store.signaturesFile());
    fs::create_directory(store.signaturesFile());
    EXPECT_TRUE(store.load().empty());
}

TEST(SignatureStoreLinkTest, ALinkToARegularFileIsReadAndSavedThroughAndStaysALink) {
    StoredDeviceSignatures relearnt = kLearnt;
    relearnt.modeId = "M";
    for (const auto& link : testing::followedLinks()) {
        SCOPED_TRACE(link.name);
        const testing::LinkedHome home;
        SignatureStore linked(home.data);
        SignatureStore kept(home.elsewhere);
        kept.save({kLearnt});
        link.make(linked.signaturesFile(), kept.signaturesFile(), home.elsewhere);

        EXPECT_EQ(linked.load(), std::vector<StoredDeviceSignatures>{kLearnt});
        linked.save({relearnt});
        EXPECT_TRUE(fs::is_symlink(linked.signaturesFile()));
        EXPECT_EQ(kept.load(), std::vector<StoredDeviceSignatures>{relearnt});
        EXPECT_EQ(entries(home.data), std::set<std::string>{"signatures.json"});
    }
}

TEST(SignatureStoreLinkTest, ALinkToAnythingElseLoadsEmptyAndIsSetAsideWholeBeforeTheSave) {
    for (const auto& link : testing::refusedLinks()) {
        SCOPED_TRACE(link.name);
        const testing::LinkedHome home;
        SignatureStore linked(home.data);
        link.make(linked.signaturesFile(), home.elsewhere);
        const fs::path pointsTo = fs::read_symlink(linked.signaturesFile());

        EXPECT_TRUE(linked.load().empty());
        linked.save({kLearnt});
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(linked.signaturesFile())));
        EXPECT_EQ(linked.load(), std::vector<StoredDeviceSignatures>{kLearnt});
        const fs::path moved = setAsideIn(home.data, "signatures.json");
        EXPECT_TRUE(fs::is_symlink(fs::symlink_status(moved)));
        EXPECT_EQ(fs::read_symlink(moved), pointsTo);
        if (link.end != fs::file_type::not_found) {
            EXPECT_EQ(fs::status(moved).type(), link.end);
        }
    }
}

TEST_F(SignatureStoreTest, SavesIntoANewDirectoryAndLoadsInFileOrder) {
    SignatureStore nested(dir() / "a" / "b");
    const std::vector<StoredDeviceSignatures> records{
        {1256, 28705, {{3, sig({"f15"})}, {1, sig({"left_shift", "a"}, true)}}, std::string("R")},
        kLearnt,
        {1256, 28705, {}, std::string("M")},
    };
    nested.save(records);
    EXPECT_EQ(nested.load(), records);
    EXPECT_EQ(entries(nested.directory), (std::set<std::string>{"signatures.json"}));
}

TEST_F(SignatureStoreTest, WritesSortedPrettyTextWithoutAnAbsentMode) {
    store.save({kLearnt});
    EXPECT_EQ(readBytes(store.signaturesFile()), R"([
  {
    "keySignatures": [
      {
        "keyId": 1,
        "signature": {
          "codes": [
            {
              "keyCode": "f13"
            }
          ],
          "isChord": false
        }
      }
    ],
    "productId": 28705,
    "vendorId": 1256
  }
]
)");
}

TEST_F(SignatureStoreTest, SaveSetsAnUnreadableFileAsideOnce) {
    writeBytes(store.signaturesFile(), "{ broken");
    store.save({kLearnt});
    EXPECT_EQ(store.load(), std::vector<StoredDeviceSignatures>{kLearnt});

    auto names = entries(dir());
    ASSERT_EQ(names.size(), 2u);
    names.erase("signatures.json");
    const std::string setAside = *names.begin();
    EXPECT_EQ(setAside.rfind("signatures.unreadable-", 0), 0u) << setAside;
    EXPECT_EQ(readBytes(dir() / setAside), "{ broken");

    store.save({});  // the file is readable now, so nothing more is set aside
    EXPECT_EQ(entries(dir()).size(), 2u);
    EXPECT_TRUE(store.load().empty());
}

TEST_F(SignatureStoreTest, ADirectoryInTheWayIsMovedWithItsContent) {
    fs::create_directory(store.signaturesFile());
    writeBytes(store.signaturesFile() / "inside", "kept");
    store.save({kLearnt});
    EXPECT_EQ(store.load(), std::vector<StoredDeviceSignatures>{kLearnt});
    int kept = 0;
    for (const auto& entry : fs::directory_iterator(dir())) {
        if (entry.is_directory() && readBytes(entry.path() / "inside") == "kept") ++kept;
    }
    EXPECT_EQ(kept, 1);
}

TEST_F(SignatureStoreTest, FailedSavesSayWhyAndLoseNothing) {
    writeBytes(dir() / "not-a-directory", "x");
    SignatureStore blocked(dir() / "not-a-directory");
    EXPECT_TRUE(blocked.load().empty());
    try {
        blocked.save({kLearnt});
        ADD_FAILURE() << "a save into a file reported nothing";
    } catch (const FileError& error) {
        // The system's own reason, for whoever shows it.
        EXPECT_NE(std::string(error.what()).find(std::make_error_code(std::errc::not_a_directory).message()),
                  std::string::npos)
            << error.what();
    }
    EXPECT_EQ(readBytes(dir() / "not-a-directory"), "x");

    store.save({kLearnt});
    const std::string before = readBytes(store.signaturesFile());
    EXPECT_THROW(store.save({{1, 2, {}, std::string("\xc3")}}), Json::type_error);  // cannot be encoded
    EXPECT_EQ(readBytes(store.signaturesFile()), before);
    EXPECT_EQ(entries(dir()), (std::set<std::string>{"not-a-directory", "signatures.json"}));
}

// A number beyond a double is not a parse error to nlohmann; neither call may let it escape.
TEST_F(SignatureStoreTest, ANumberOutOfRangeNeitherEscapesLoadNorSave) {
    const std::string bad = R"([{"keySignatures": [], "productId": 1e400, "vendorId": 1256}])";
    writeBytes(store.signaturesFile(), bad);
    EXPECT_NO_THROW(store.save({kLearnt}));
    EXPECT_EQ(readBytes(setAsideIn(dir(), "signatures.json")), bad);
    EXPECT_EQ(store.load(), std::vector<StoredDeviceSignatures>{kLearnt});

    writeBytes(store.signaturesFile(), bad);
    EXPECT_NO_THROW(EXPECT_TRUE(store.load().empty()));
    static_assert(noexcept(store.load()), "a store that cannot be read reads as empty");
}

TEST_F(SignatureStoreTest, NothingIsWrittenWhenTheBadFileCannotBeSetAside) {
    testing::asUnprivileged(dir(), [&] {
        writeBytes(store.signaturesFile(), "not json");
        fs::permissions(dir(), fs::perms::owner_read | fs::perms::owner_exec);
        EXPECT_THROW(store.save({kLearnt}), FileError);
        fs::permissions(dir(), fs::perms::owner_all);
        EXPECT_EQ(readBytes(store.signaturesFile()), "not json");
        EXPECT_EQ(entries(dir()), (std::set<std::string>{"signatures.json"}));
    });
}

TEST_F(SignatureStoreTest, AFileWithoutReadPermissionIsSetAsideBeforeTheSave) {
    testing::asUnprivileged(dir(), [&] {
        writeBytes(store.signaturesFile(), "[]");
        fs::permissions(store.signaturesFile(), fs::perms::none);
        EXPECT_TRUE(store.load().empty());
        store.save({kLearnt});
        EXPECT_EQ(entries(dir()).size(), 2u);
        EXPECT_EQ(store.load(), std::vector<StoredDeviceSignatures>{kLearnt});
    });
}

// A pad description with keys 1 to 3; the given keys carry a signature of their own.
WispDevice pad(std::vector<std::pair<int, KeySignature>> signed_ = {}) {
    WispDevice device{"Tryad", 1256, 28705, {}};
    for (int id = 1; id <= 3; ++id) device.layout.keys.push_back({id, 0, id - 1, {}, {}});
    for (auto& [id, signature] : signed_) device = device.updatingSignature(id, signature);
    return device;
}

TEST(ApplyingStoredSignaturesTest, FillsOnlyUnlearntKeysFromTheFirstMatchingRecord) {
    const KeySignature registry = sig({"f20"});
    struct Case {
        const char* name;
        WispDevice device;
        std::vector<StoredDeviceSignatures> records;
        WispDevice expected;
    } cases[] = {
        {"learnt key fills an empty one",
         pad(),
         {{1256, 28705, {{1, sig({"f13"})}}, std::string("P")}},
         pad({{1, sig({"f13"})}})},
        {"own signature wins",
         pad({{1, registry}}),
         {{1256, 28705, {{1, sig({"f13"})}, {2, sig({"f14"})}}, std::nullopt}},
         pad({{1, registry}, {2, sig({"f14"})}})},
        {"only the first record of the pair, whatever its mode",
         pad(),
         {{1, 1, {{3, sig({"x"})}}, std::nullopt},
          {1256, 28705, {{2, sig({"m"})}}, std::string("M")},
          {1256, 28705, {{1, sig({"r"})}}, std::string("R")}},
         pad({{2, sig({"m"})}})},
        {"unknown key id changes nothing", pad(), {{1256, 28705, {{9, sig({"f13"})}}, std::nullopt}}, pad()},
        {"no record of the pair", pad(), {{1256, 1, {{1, sig({"f13"})}}, std::nullopt}}, pad()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.device.applyingStoredSignatures(c.records), c.expected);
    }
}

TEST(ApplyingStoredSignaturesTest, ATakenSignatureDropsTheKeysAlternatives) {
    WispDevice device = pad();
    device.layout.keys[0].altSignatures = {sig({"alt"})};
    const WispDevice result = device.applyingStoredSignatures({{1256, 28705, {{1, sig({"f13"})}}, std::nullopt}});
    EXPECT_EQ(result.layout.keys[0].signature, sig({"f13"}));
    EXPECT_TRUE(result.layout.keys[0].altSignatures.empty());
}

TEST(StoredSignaturesTest, RecordsTheSignedKeysInLayoutOrderWithoutAMode) {
    EXPECT_EQ(pad().storedSignatures(), std::nullopt);

    WispDevice device = pad({{3, sig({"f15"})}, {1, sig({"f13"}, true)}});
    device.layout.keys[0].altSignatures = {sig({"alt"})};
    const auto record = device.storedSignatures();
    ASSERT_TRUE(record);
    EXPECT_EQ(*record, (StoredDeviceSignatures{1256, 28705, {{1, sig({"f13"}, true)}, {3, sig({"f15"})}}, std::nullopt}));
    EXPECT_FALSE(toJson(*record).contains("modeId"));
}

}  // namespace
}  // namespace quillbeam
