#include "QuillbeamWispCore/ProfileStore.hpp"
#include "QuillbeamWispCore/SignatureStore.hpp"

#include "QuillbeamWispCoreTests/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>

namespace quillbeam {
namespace {

namespace fs = std::filesystem;
using testing::entries;
using testing::readBytes;
using testing::setAsideIn;
using testing::writeBytes;

// Files that neither store can use, with how the profile reader rejects each.
struct BadFile {
    const char* name;
    DecodingError::Kind kind;
    const char* path;
};

const BadFile kBadFiles[] = {
    {"empty.json", DecodingError::Kind::dataCorrupted, ""},
    {"truncated.json", DecodingError::Kind::dataCorrupted, ""},
    {"number-out-of-range.json", DecodingError::Kind::dataCorrupted, ""},
    {"not-utf8.json", DecodingError::Kind::dataCorrupted, ""},
    {"top-level-object.json", DecodingError::Kind::typeMismatch, ""},
    {"profile-wrong-types.json", DecodingError::Kind::typeMismatch, "[0].mappings[0].fromKeyId"},
    {"signature-wrong-types.json", DecodingError::Kind::keyNotFound, "[0].id"},
    {"signature-without-codes.json", DecodingError::Kind::keyNotFound, "[0].id"},
    {"bad-uuid.json", DecodingError::Kind::dataCorrupted, "[0].id"},
    {"action-without-kind.json", DecodingError::Kind::typeMismatch, "[0].mappings[0].output"},
    {"action-with-two-kinds.json", DecodingError::Kind::typeMismatch, "[0].mappings[0].output"},
};

fs::path fixtures() {
    const char* root = std::getenv("QUILLBEAM_TEST_DATA");
    return fs::path(root ? root : "QuillbeamWispCoreTests/Fixtures") / "unreadable";
}

const std::vector<Profile> kProfiles{{Uuid::random(), "P", {{2, Output::modifiers({Modifier::shift}), "Shift"}}}};
const std::vector<StoredDeviceSignatures> kSignatures{
    {1256, 28705, {{1, KeySignature{{Key("f13")}, false}}}, std::string("P")}};

class StoreBadInputTest : public testing::TemporaryDirectoryTest {};

TEST_F(StoreBadInputTest, EveryFixtureIsInTheTable) {
    std::set<std::string> named;
    for (const auto& bad : kBadFiles) named.insert(bad.name);
    EXPECT_EQ(entries(fixtures()), named);
}

TEST_F(StoreBadInputTest, ProfileStoreReportsAndKeepsEveryBadFile) {
    for (const auto& bad : kBadFiles) {
        SCOPED_TRACE(bad.name);
        testing::TemporaryDirectory directory;
        const ProfileStore store(directory.path());
        const std::string bytes = readBytes(fixtures() / bad.name);
        writeBytes(store.profilesFile(), bytes);

        try {
            store.load();
            ADD_FAILURE() << "loaded";
        } catch (const DecodingError& e) {
            EXPECT_EQ(e.kind(), bad.kind) << e.what();
            EXPECT_EQ(e.path(), bad.path) << e.what();
        }
        EXPECT_EQ(readBytes(store.profilesFile()), bytes);

        const fs::path moved = store.setAsideUnreadable();
        store.save(kProfiles);
        EXPECT_EQ(readBytes(moved), bytes);
        EXPECT_EQ(store.load(), kProfiles);
    }
}

TEST_F(StoreBadInputTest, SignatureStoreReadsNothingAndSetsEveryBadFileAside) {
    for (const auto& bad : kBadFiles) {
        SCOPED_TRACE(bad.name);
        testing::TemporaryDirectory directory;
        SignatureStore store(directory.path());
        const std::string bytes = readBytes(fixtures() / bad.name);
        writeBytes(store.signaturesFile(), bytes);

        EXPECT_TRUE(store.load().empty());
        EXPECT_EQ(readBytes(store.signaturesFile()), bytes);

        store.save(kSignatures);
        EXPECT_EQ(store.load(), kSignatures);
        EXPECT_EQ(readBytes(setAsideIn(directory.path(), "signatures.json")), bytes);
    }
}

// What can stand at a store's path besides a regular file of a sane size or a link to one. None is
// ever followed or read: each is unreadable, stays as it is until set aside, and a link's target
// is never touched. (A link to a regular file is read through: StoreLinks.hpp has those.)
struct SpecialFile {
    const char* label;
    std::function<void(const fs::path& at, const fs::path& elsewhere)> plant;
};

const SpecialFile kSpecialFiles[] = {
    {"a FIFO, which a blocking open would wait on for good",
     [](const fs::path& at, const fs::path&) { ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0); }},
    {"a link to a folder", [](const fs::path& at, const fs::path& elsewhere) { fs::create_symlink(elsewhere.parent_path(), at); }},
    {"a link to an endless device", [](const fs::path& at, const fs::path&) { fs::create_symlink("/dev/zero", at); }},
    {"a dangling link", [](const fs::path& at, const fs::path&) { fs::create_symlink("gone.json", at); }},
    {"a file beyond the size limit",
     [](const fs::path& at, const fs::path&) {
         writeBytes(at, "[");
         fs::resize_file(at, file_io::maxFileBytes + 1);  // sparse: nothing is really written
     }},
};

class StoreSpecialFileTest : public testing::TemporaryDirectoryTest {
protected:
    // The list a followed link would have read; it must survive every step untouched.
    fs::path elsewhere() const { return dir() / "elsewhere" / "list.json"; }
    const std::string elsewhereBytes = "[]";

    void SetUp() override {
        fs::create_directory(dir() / "elsewhere");
        writeBytes(elsewhere(), elsewhereBytes);
    }
    void expectElsewhereUntouched() const {
        EXPECT_EQ(readBytes(elsewhere()), elsewhereBytes);
        EXPECT_EQ(entries(dir() / "elsewhere"), (std::set<std::string>{"list.json"}));
    }
};

fs::file_type typeAt(const fs::path& path) { return fs::symlink_status(path).type(); }

TEST_F(StoreSpecialFileTest, ProfileStoreReportsEachAsAFileErrorAndSetsItAsideWhole) {
    for (const auto& special : kSpecialFiles) {
        SCOPED_TRACE(special.label);
        const ProfileStore store(dir() / "profiles");
        fs::create_directory(store.directory);
        special.plant(store.profilesFile(), elsewhere());
        const fs::file_type planted = typeAt(store.profilesFile());

        EXPECT_THROW(store.load(), FileError);
        EXPECT_EQ(typeAt(store.profilesFile()), planted);

        const fs::path moved = store.setAsideUnreadable();
        EXPECT_EQ(typeAt(moved), planted);
        store.save(kProfiles);
        EXPECT_EQ(store.load(), kProfiles);
        expectElsewhereUntouched();
        fs::remove_all(store.directory);
    }
}

TEST_F(StoreSpecialFileTest, SignatureStoreReadsEachAsEmptyAndSetsItAsideBeforeSaving) {
    for (const auto& special : kSpecialFiles) {
        SCOPED_TRACE(special.label);
        SignatureStore store(dir() / "signatures");
        fs::create_directory(store.directory);
        special.plant(store.signaturesFile(), elsewhere());
        const fs::file_type planted = typeAt(store.signaturesFile());

        EXPECT_TRUE(store.load().empty());
        EXPECT_EQ(typeAt(store.signaturesFile()), planted);

        store.save(kSignatures);
        EXPECT_EQ(store.load(), kSignatures);
        EXPECT_EQ(typeAt(setAsideIn(store.directory, "signatures.json")), planted);
        expectElsewhereUntouched();
        fs::remove_all(store.directory);
    }
}

TEST_F(StoreBadInputTest, DeepNestingInAnIgnoredMemberStillLoads) {
    const std::string deep = std::string(200000, '[') + std::string(200000, ']');
    const ProfileStore profiles(dir());
    profiles.save(kProfiles);
    std::string text = readBytes(profiles.profilesFile());
    text.replace(text.find("\"name\""), 0, "\"extra\": " + deep + ", ");
    writeBytes(profiles.profilesFile(), text);
    EXPECT_EQ(profiles.load(), kProfiles);

    SignatureStore signatures(dir());
    writeBytes(signatures.signaturesFile(), "[{\"keySignatures\": [], \"productId\": 1, \"vendorId\": 2, \"x\": " + deep + "}]");
    EXPECT_EQ(signatures.load(), (std::vector<StoredDeviceSignatures>{{2, 1, {}, std::nullopt}}));
    writeBytes(signatures.signaturesFile(), "[" + deep + "]");  // nested where a record goes
    EXPECT_TRUE(signatures.load().empty());
    signatures.save(kSignatures);
    EXPECT_EQ(signatures.load(), kSignatures);
}

}  // namespace
}  // namespace quillbeam
