#include "QuillbeamWispCore/ProfileStore.hpp"

#include "QuillbeamWispCoreTests/AsUnprivileged.hpp"
#include "QuillbeamWispCoreTests/StoreLinks.hpp"
#include "QuillbeamWispCoreTests/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

namespace quillbeam {
namespace {

namespace fs = std::filesystem;
using testing::entries;
using testing::readBytes;
using testing::writeBytes;

const Uuid kId = *Uuid::parse("e621e1f8-c36c-495a-93fc-0c247a3e6e5f");

Profile copyProfile() { return {kId, "P", {{1, Output::chord({Modifier::command}, Key("c")), "Copy"}}}; }

class ProfileStoreTest : public testing::TemporaryDirectoryTest {
protected:
    ProfileStore store{dir()};
};

TEST_F(ProfileStoreTest, NoDirectoryLoadsEmptyAndSaveCreatesIt) {
    const ProfileStore nested(dir() / "Library" / "Application Support" / "QuillbeamWisp");
    EXPECT_TRUE(nested.load().empty());
    EXPECT_FALSE(fs::exists(nested.directory));  // loading touches nothing

    nested.save({copyProfile()});
    EXPECT_EQ(nested.load(), std::vector<Profile>{copyProfile()});
}

TEST_F(ProfileStoreTest, SaveThenLoadGivesTheSameList) {
    const std::vector<Profile> list{
        copyProfile(),
        {Uuid::random(), "M", {}},
        {Uuid::random(),
         "旧 \"quoted\"",
         {{3, Output::sequence({Key("mute", Key::Kind::consumerKeyCode), Key("button4", Key::Kind::pointingButton)}),
           std::nullopt},
          {3, Output::modifiers({Modifier::rightOption, Modifier::shift}), ""}}},
    };
    store.save(list);
    EXPECT_EQ(store.load(), list);
    store.save({});
    EXPECT_TRUE(store.load().empty());
    EXPECT_EQ(readBytes(store.profilesFile()), "[]\n");
}

TEST_F(ProfileStoreTest, WritesSortedPrettyText) {
    store.save({copyProfile()});
    EXPECT_EQ(readBytes(store.profilesFile()),
              R"([
  {
    "id": "E621E1F8-C36C-495A-93FC-0C247A3E6E5F",
    "mappings": [
      {
        "fromKeyId": 1,
        "label": "Copy",
        "output": {
          "chord": {
            "key": {
              "keyCode": "c"
            },
            "modifiers": [
              "left_command"
            ]
          }
        }
      }
    ],
    "name": "P"
  }
]
)");
    EXPECT_EQ(entries(dir()), (std::set<std::string>{"profiles.json"}));
}

TEST_F(ProfileStoreTest, SomethingUnreadableAtThePathIsAFileErrorAndStays) {
    fs::create_directory(store.profilesFile());
    EXPECT_THROW(store.load(), FileError);
    EXPECT_TRUE(fs::is_directory(store.profilesFile()));
}

using testing::LinkedHome;

TEST(ProfileStoreLinkTest, ALinkToARegularFileIsReadAndSavedThroughAndStaysALink) {
    for (const auto& link : testing::followedLinks()) {
        SCOPED_TRACE(link.name);
        LinkedHome home;
        const ProfileStore store(home.data);
        const ProfileStore kept(home.elsewhere);
        kept.save({copyProfile()});
        link.make(store.profilesFile(), kept.profilesFile(), home.elsewhere);

        EXPECT_EQ(store.load(), std::vector<Profile>{copyProfile()});
        Profile edited = copyProfile();
        edited.mappings.clear();
        store.save({edited});
        EXPECT_TRUE(fs::is_symlink(store.profilesFile()));
        EXPECT_EQ(kept.load(), std::vector<Profile>{edited});
        EXPECT_EQ(store.load(), std::vector<Profile>{edited});
        // The new file was made beside the target, and nothing is left over on either side.
        EXPECT_EQ(entries(home.data), std::set<std::string>{"profiles.json"});
        auto besideTarget = entries(home.elsewhere);
        besideTarget.erase("hop");
        EXPECT_EQ(besideTarget, std::set<std::string>{"profiles.json"});
    }
}

TEST(ProfileStoreLinkTest, ALinkToAnythingElseIsRefusedUnreadAndSetAsideWhole) {
    for (const auto& link : testing::refusedLinks()) {
        SCOPED_TRACE(link.name);
        LinkedHome home;
        const ProfileStore store(home.data);
        link.make(store.profilesFile(), home.elsewhere);
        const fs::path pointsTo = fs::read_symlink(store.profilesFile());

        EXPECT_THROW(store.load(), FileError);
        EXPECT_TRUE(fs::is_symlink(fs::symlink_status(store.profilesFile())));
        const fs::path moved = store.setAsideUnreadable();
        EXPECT_TRUE(fs::is_symlink(fs::symlink_status(moved)));
        EXPECT_EQ(fs::read_symlink(moved), pointsTo);
        if (link.end != fs::file_type::not_found) {
            EXPECT_EQ(fs::status(moved).type(), link.end);
        }

        store.save({copyProfile()});
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(store.profilesFile())));
        EXPECT_EQ(store.load(), std::vector<Profile>{copyProfile()});
    }
}

TEST_F(ProfileStoreTest, AFileWithoutReadPermissionIsAFileError) {
    testing::asUnprivileged(dir(), [&] {
        writeBytes(store.profilesFile(), "[]");
        fs::permissions(store.profilesFile(), fs::perms::none);
        EXPECT_THROW(store.load(), FileError);
    });
}

TEST_F(ProfileStoreTest, FailedSaveReportsAndKeepsTheOldFile) {
    store.save({copyProfile()});
    const std::string before = readBytes(store.profilesFile());

    Profile badName = copyProfile();
    badName.name = "\xc3";  // not UTF-8, so it cannot be encoded
    EXPECT_THROW(store.save({badName}), Json::type_error);
    EXPECT_EQ(readBytes(store.profilesFile()), before);
    EXPECT_EQ(entries(dir()), (std::set<std::string>{"profiles.json"}));

    writeBytes(dir() / "not-a-directory", "x");
    EXPECT_THROW(ProfileStore(dir() / "not-a-directory").save({copyProfile()}), FileError);
    EXPECT_EQ(readBytes(dir() / "not-a-directory"), "x");
}

TEST_F(ProfileStoreTest, LegacyBackupIsItsOwnFileAndReplacesAnEarlierOne) {
    store.save({copyProfile()});
    const std::string profiles = readBytes(store.profilesFile());
    store.saveLegacyBackup({{Uuid::random(), "first", {}}});
    const std::vector<Profile> old{{Uuid::random(), "old", {}}, copyProfile()};
    store.saveLegacyBackup(old);

    EXPECT_EQ(profilesFromJson(Json::parse(readBytes(store.legacyBackupFile()))), old);
    EXPECT_EQ(readBytes(store.profilesFile()), profiles);

    const ProfileStore fresh(dir() / "new" / "dir");
    fresh.saveLegacyBackup(old);
    EXPECT_EQ(profilesFromJson(Json::parse(readBytes(fresh.legacyBackupFile()))), old);
}

TEST_F(ProfileStoreTest, LegacyBackupReportsItsFailuresAndWritesNothing) {
    writeBytes(dir() / "not-a-directory", "x");
    const ProfileStore blocked(dir() / "not-a-directory");
    EXPECT_THROW(blocked.saveLegacyBackup({copyProfile()}), FileError);
    EXPECT_EQ(readBytes(dir() / "not-a-directory"), "x");

    Profile badName = copyProfile();
    badName.name = "\xff";
    EXPECT_THROW(store.saveLegacyBackup({badName}), Json::type_error);
    EXPECT_TRUE(entries(dir()) == (std::set<std::string>{"not-a-directory"}));

    fs::create_directory(store.legacyBackupFile());
    EXPECT_THROW(store.saveLegacyBackup({copyProfile()}), FileError);
    EXPECT_TRUE(fs::is_directory(store.legacyBackupFile()));
}

TEST_F(ProfileStoreTest, SettingAsideFreesTheNameAndKeepsEveryEarlierOne) {
    writeBytes(store.profilesFile(), "[{\"id\": ");
    const fs::path first = store.setAsideUnreadable();
    EXPECT_EQ(first.parent_path(), dir());
    EXPECT_EQ(first.filename().string().rfind("profiles.unreadable-", 0), 0u) << first;
    EXPECT_EQ(first.extension(), ".json");
    EXPECT_TRUE(store.load().empty());  // the name is free again

    writeBytes(store.profilesFile(), "");
    const fs::path second = store.setAsideUnreadable();  // most likely within the same second
    EXPECT_NE(second, first);
    EXPECT_EQ(readBytes(first), "[{\"id\": ");
    EXPECT_EQ(readBytes(second), "");

    store.save({copyProfile()});
    EXPECT_EQ(entries(dir()).size(), 3u);
}

TEST_F(ProfileStoreTest, SettingAsideFailsWhenThereIsNoPlaceToMoveTo) {
    EXPECT_THROW(store.setAsideUnreadable(), FileError);  // nothing there

    writeBytes(dir() / "not-a-directory", "x");
    EXPECT_THROW(ProfileStore(dir() / "not-a-directory").setAsideUnreadable(), FileError);
    EXPECT_EQ(readBytes(dir() / "not-a-directory"), "x");
}

TEST_F(ProfileStoreTest, SettingAsideFailsInAReadOnlyDirectoryAndKeepsTheFile) {
    testing::asUnprivileged(dir(), [&] {
        writeBytes(store.profilesFile(), "not json");
        fs::permissions(dir(), fs::perms::owner_read | fs::perms::owner_exec);
        EXPECT_THROW(store.setAsideUnreadable(), FileError);
        EXPECT_THROW(store.save({}), FileError);
        fs::permissions(dir(), fs::perms::owner_all);
        EXPECT_EQ(readBytes(store.profilesFile()), "not json");
    });
}

}  // namespace
}  // namespace quillbeam
