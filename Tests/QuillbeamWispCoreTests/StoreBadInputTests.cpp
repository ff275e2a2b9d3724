#include "QuillbeamWispCore/ProfileStore.hpp"
#include "QuillbeamWispCore/SignatureStore.hpp"

#include "QuillbeamWispCoreTests/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

namespace quillbeam {
namespace {

namespace fs = std::filesystem;
using testing::entries;
using testing::readBytes;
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

// The one name in the directory that is neither kept nor the store's own file.
fs::path setAsideIn(const fs::path& directory, const std::string& ownFile) {
    std::vector<fs::path> others;
    for (const auto& entry : fs::directory_iterator(directory)) {
        if (entry.path().filename() != ownFile) others.push_back(entry.path());
    }
    EXPECT_EQ(others.size(), 1u);
    return others.empty() ? fs::path() : others.front();
}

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

}  // namespace
}  // namespace quillbeam
