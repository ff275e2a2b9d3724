#include "QuillbeamWispViewModels/ProfileListViewModel.hpp"

#include "QuillbeamWispCoreTests/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace quillbeam {
namespace {

namespace fs = std::filesystem;
using testing::entries;
using testing::readBytes;
using testing::writeBytes;

KeyMapping copy() { return {1, Output::chord({Modifier::command}, Key("c")), "Copy"}; }
KeyMapping paste() { return {2, Output::chord({Modifier::command}, Key("v")), std::nullopt}; }
KeyMapping mute() { return {3, Output::sequence({Key("mute", Key::Kind::consumerKeyCode)}), "Mute"}; }

Profile profile(std::string name, std::vector<KeyMapping> mappings = {}) {
    return Profile{Uuid::random(), std::move(name), std::move(mappings)};
}

std::vector<std::string> names(const std::vector<Profile>& profiles) {
    std::vector<std::string> result;
    for (const Profile& p : profiles) result.push_back(p.name);
    return result;
}

// Written compactly, unlike the store's own indented form, so any rewrite shows in the bytes.
std::string compact(const std::vector<Profile>& profiles) { return toJson(profiles).dump(); }

class ProfileListViewModelTest : public testing::TemporaryDirectoryTest {
protected:
    ProfileStore store{dir()};

    void storeList(const std::vector<Profile>& profiles) { writeBytes(store.profilesFile(), compact(profiles)); }

    // Three fresh, empty mode profiles with "P" active.
    static void expectFreshModes(const ProfileListViewModel& model) {
        ASSERT_EQ(names(model.profiles()), (std::vector<std::string>{"P", "M", "R"}));
        for (const Profile& p : model.profiles()) EXPECT_TRUE(p.mappings.empty()) << p.name;
        EXPECT_EQ(model.activeId(), model.profiles()[0].id);
    }
};

TEST(MigrateProfilesTest, KeepsAnyListNamingEveryModeAndRebuildsTheRest) {
    const std::vector<Profile> complete = {profile("X"), profile("R"), profile("P", {copy()}), profile("M"),
                                           profile("P")};
    EXPECT_EQ(migrateProfiles(complete), complete);

    struct Case {
        std::vector<Profile> old;
        std::vector<KeyMapping> newP;
    };
    const Case cases[] = {
        {{}, {}},
        {{profile("Default", {copy(), paste()})}, {copy(), paste()}},
        {{profile("M", {mute()}), profile("P", {copy()})}, {mute()}},
        {{profile("p"), profile("m"), profile("r")}, {}},  // mode ids are upper case
        {{profile("P", {copy()}), profile("M", {mute()}), profile("Extra")}, {copy()}},
    };
    for (const Case& c : cases) {
        const std::vector<Profile> migrated = migrateProfiles(c.old);
        ASSERT_EQ(names(migrated), (std::vector<std::string>{"P", "M", "R"}));
        EXPECT_EQ(migrated[0].mappings, c.newP);
        EXPECT_TRUE(migrated[1].mappings.empty());
        EXPECT_TRUE(migrated[2].mappings.empty());
        std::set<Uuid> ids;
        for (const Profile& p : migrated) ids.insert(p.id);
        for (const Profile& p : c.old) EXPECT_FALSE(ids.contains(p.id)) << p.name;
        EXPECT_EQ(ids.size(), 3u);
    }
}

TEST_F(ProfileListViewModelTest, WithoutAFileCreatesAndSavesTheThreeModes) {
    const ProfileListViewModel model(store);
    expectFreshModes(model);
    EXPECT_EQ(model.active(), model.profiles()[0]);
    EXPECT_EQ(store.load(), model.profiles());
    EXPECT_EQ(entries(dir()), (std::set<std::string>{"profiles.json"}));
}

// A start that lets its window paint first still leaves the same file: when asked, when the model
// goes, or with the first change, whichever comes first; and only once.
TEST_F(ProfileListViewModelTest, AFirstSaveThatWaitsWritesTheSameListWhenAskedOrAtTheEnd) {
    {
        ProfileListViewModel model(store, {}, ProfileListViewModel::FirstSave::whenAsked);
        expectFreshModes(model);
        EXPECT_FALSE(fs::exists(store.profilesFile()));
        model.saveOwed();
        EXPECT_EQ(store.load(), model.profiles());
        // Owed no more: a list written meanwhile by someone else stays as it is.
        storeList({profile("Elsewhere")});
        model.saveOwed();
        EXPECT_EQ(names(store.load()), (std::vector<std::string>{"Elsewhere"}));
    }
    EXPECT_EQ(names(store.load()), (std::vector<std::string>{"Elsewhere"}));
    fs::remove(store.profilesFile());

    std::vector<Profile> atTheEnd;
    {
        const ProfileListViewModel model(store, {}, ProfileListViewModel::FirstSave::whenAsked);
        atTheEnd = model.profiles();
        EXPECT_FALSE(fs::exists(store.profilesFile()));
    }
    EXPECT_EQ(store.load(), atTheEnd);
    fs::remove(store.profilesFile());

    ProfileListViewModel model(store, {}, ProfileListViewModel::FirstSave::whenAsked);
    model.add("Office");
    EXPECT_EQ(store.load(), model.profiles());
    storeList({profile("Elsewhere")});
    model.saveOwed();
    EXPECT_EQ(names(store.load()), (std::vector<std::string>{"Elsewhere"}));
}

TEST_F(ProfileListViewModelTest, CreatesTheDataDirectoryWhenMissing) {
    const ProfileStore nested(dir() / "Library" / "QuillbeamWisp");
    const ProfileListViewModel model(nested);
    EXPECT_EQ(nested.load(), model.profiles());
}

TEST_F(ProfileListViewModelTest, ListNamingEveryModeIsKeptAsStoredAndNotWritten) {
    const std::vector<std::vector<Profile>> lists = {
        {profile("P", {copy()}), profile("M", {mute()}), profile("R")},
        {profile("R", {paste()}), profile("M"), profile("P"), profile("Office", {copy()})},
    };
    for (const auto& list : lists) {
        storeList(list);
        const ProfileListViewModel model(store);
        EXPECT_EQ(model.profiles(), list);
        EXPECT_EQ(model.activeId(), list[0].id);
        EXPECT_EQ(readBytes(store.profilesFile()), compact(list));
        EXPECT_EQ(entries(dir()), (std::set<std::string>{"profiles.json"}));
    }
}

TEST_F(ProfileListViewModelTest, MigrationBacksUpTheLoadedListThenSavesTheModes) {
    struct Case {
        std::vector<Profile> stored;
        std::vector<KeyMapping> newP;
    };
    const Case cases[] = {
        {{profile("Default", {copy(), paste()})}, {copy(), paste()}},
        {{profile("P", {copy()}), profile("M", {mute()})}, {copy()}},
    };
    for (const Case& c : cases) {
        storeList(c.stored);
        const ProfileListViewModel model(store);

        ASSERT_EQ(names(model.profiles()), (std::vector<std::string>{"P", "M", "R"}));
        EXPECT_EQ(model.profiles()[0].mappings, c.newP);
        EXPECT_TRUE(model.profiles()[1].mappings.empty());
        EXPECT_EQ(model.activeId(), model.profiles()[0].id);
        for (const Profile& old : c.stored) {
            for (const Profile& now : model.profiles()) EXPECT_NE(now.id, old.id);
        }
        EXPECT_EQ(ProfileStore(dir()).load(), model.profiles());
        EXPECT_EQ(profilesFromJson(json_coding::parse(readBytes(store.legacyBackupFile()))), c.stored);
    }
}

TEST_F(ProfileListViewModelTest, WhenTheBackupFailsTheStoredListStaysUntilALaterStartBacksItUp) {
    // "Default" would be in no file at all if the migrated list replaced it unbacked.
    const std::vector<Profile> stored{profile("Default", {copy()}), profile("Office", {mute()})};
    storeList(stored);
    const std::string before = readBytes(store.profilesFile());
    fs::create_directory(store.legacyBackupFile());  // no file can be renamed over a directory

    std::vector<std::string> logged;
    ProfileListViewModel model(store, [&logged](std::string_view line) { logged.emplace_back(line); });
    // This run edits the migrated list, in memory only.
    ASSERT_EQ(names(model.profiles()), (std::vector<std::string>{"P", "M", "R"}));
    EXPECT_EQ(model.profiles()[0].mappings, (std::vector<KeyMapping>{copy()}));
    Profile edited = model.profiles()[1];
    edited.mappings = {paste()};
    model.update(edited);
    model.add("Extra");
    EXPECT_EQ(model.profiles()[1], edited);
    EXPECT_EQ(readBytes(store.profilesFile()), before);
    EXPECT_EQ(entries(dir()), (std::set<std::string>{"profiles.json", "profiles-legacy-backup.json"}));
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_NE(logged[0].find("profiles-legacy-backup.json"), std::string::npos) << logged[0];
    EXPECT_NE(logged[0].find(std::make_error_code(std::errc::is_a_directory).message()), std::string::npos)
        << logged[0];

    // The next start tries again, and this time the backup lands first.
    fs::remove(store.legacyBackupFile());
    logged.clear();
    const ProfileListViewModel later(store, [&logged](std::string_view line) { logged.emplace_back(line); });
    EXPECT_TRUE(logged.empty());
    EXPECT_EQ(profilesFromJson(json_coding::parse(readBytes(store.legacyBackupFile()))), stored);
    EXPECT_EQ(store.load(), later.profiles());
    EXPECT_EQ(names(later.profiles()), (std::vector<std::string>{"P", "M", "R"}));
}

TEST_F(ProfileListViewModelTest, AnEmptyStoredListLeavesAnEarlierBackupAlone) {
    const std::string earlier = compact({profile("Default", {copy()})});
    writeBytes(store.legacyBackupFile(), earlier);
    writeBytes(store.profilesFile(), "[]");

    const ProfileListViewModel model(store);
    expectFreshModes(model);
    EXPECT_EQ(store.load(), model.profiles());
    EXPECT_EQ(readBytes(store.legacyBackupFile()), earlier);
}

TEST_F(ProfileListViewModelTest, UnreadableFileIsSetAsideBeforeTheModesAreSaved) {
    const std::string earlier = compact({profile("Default", {copy()})});
    const std::vector<std::string> unreadable = {
        R"([{"id": "6B29FC40-CA47-1067-B31D-00DD010662DA", "name": "P", "mappi)",
        R"({"name": "P"})",
        "",
    };
    for (const std::string& bytes : unreadable) {
        const testing::TemporaryDirectory own;
        const ProfileStore ownStore(own.path());
        writeBytes(ownStore.legacyBackupFile(), earlier);
        writeBytes(ownStore.profilesFile(), bytes);

        const ProfileListViewModel model(ownStore);
        expectFreshModes(model);
        EXPECT_EQ(ownStore.load(), model.profiles());
        EXPECT_EQ(readBytes(ownStore.legacyBackupFile()), earlier);

        const std::set<std::string> names = entries(own.path());
        ASSERT_EQ(names.size(), 3u) << bytes;
        for (const std::string& name : names) {
            if (name == "profiles.json" || name == "profiles-legacy-backup.json") continue;
            EXPECT_EQ(readBytes(own.path() / name), bytes);
        }
    }
}

// A data directory this deep takes the store's files but not the longer set-aside name beside
// them, so setting aside fails even for root while a save would still succeed.
fs::path directoryTooDeepToSetAside(const fs::path& base) {
    constexpr std::size_t pathLimit = 4096;  // including the terminating zero
    const std::size_t setAsideName = std::string("profiles.unreadable-20250102T030405Z.json").size();
    const std::size_t wanted = pathLimit - 1 - setAsideName;
    fs::path directory = base;
    while (directory.string().size() < wanted) {
        const std::size_t left = wanted - directory.string().size() - 1;
        directory /= std::string(std::min<std::size_t>(left, 200), 'd');
    }
    fs::create_directories(directory);
    return directory;
}

TEST_F(ProfileListViewModelTest, WhenSettingAsideFailsNothingIsWrittenThisRun) {
    const ProfileStore deep(directoryTooDeepToSetAside(dir()));
    const std::string truncated = R"([{"id": "6B29FC40-CA47-1067-B31D-00DD010662DA", "na)";
    writeBytes(deep.profilesFile(), truncated);

    ProfileListViewModel model(deep);
    expectFreshModes(model);
    Profile edited = model.profiles()[0];
    edited.mappings = {copy()};
    model.update(edited);
    model.add("Extra");
    EXPECT_EQ(model.profiles()[0], edited);
    EXPECT_EQ(names(model.profiles()), (std::vector<std::string>{"P", "M", "R", "Extra"}));

    EXPECT_EQ(readBytes(deep.profilesFile()), truncated);
    EXPECT_EQ(entries(deep.directory), (std::set<std::string>{"profiles.json"}));
    // The check above has teeth only if a save there would have landed.
    EXPECT_NO_THROW(deep.save(model.profiles()));
}

TEST_F(ProfileListViewModelTest, UpdateReplacesTheWholeProfileAndSaves) {
    storeList({profile("P"), profile("M"), profile("R")});
    ProfileListViewModel model(store);
    int notifications = 0;
    const Subscription subscription = model.subscribeScoped([&] { ++notifications; });

    Profile edited = model.profiles()[1];
    edited.name = "Media";
    edited.mappings = {mute(), copy()};
    model.update(edited);

    EXPECT_EQ(model.profiles()[1], edited);
    EXPECT_EQ(names(model.profiles()), (std::vector<std::string>{"P", "Media", "R"}));
    EXPECT_EQ(store.load(), model.profiles());
    EXPECT_EQ(notifications, 1);

    const std::string saved = readBytes(store.profilesFile());
    model.update(profile("P", {paste()}));  // an id the list does not hold
    EXPECT_EQ(model.profiles()[1], edited);
    EXPECT_EQ(readBytes(store.profilesFile()), saved);
    EXPECT_EQ(notifications, 1);
}

TEST_F(ProfileListViewModelTest, OnlyAListedIdBecomesActive) {
    ProfileListViewModel model(store);
    const Uuid second = model.profiles()[1].id;
    model.setActive(second);
    EXPECT_EQ(model.activeId(), second);
    EXPECT_EQ(model.active(), model.profiles()[1]);

    model.setActive(Uuid::random());
    EXPECT_EQ(model.activeId(), second);
}

TEST_F(ProfileListViewModelTest, AddAppendsAnEmptyProfileAndSaves) {
    ProfileListViewModel model(store);
    model.add("Office");
    ASSERT_EQ(names(model.profiles()), (std::vector<std::string>{"P", "M", "R", "Office"}));
    EXPECT_TRUE(model.profiles()[3].mappings.empty());
    EXPECT_NE(model.profiles()[3].id, model.profiles()[0].id);
    EXPECT_EQ(store.load(), model.profiles());
}

TEST_F(ProfileListViewModelTest, FailedSavesAreIgnored) {
    writeBytes(dir() / "file", "x");
    ProfileListViewModel model(ProfileStore(dir() / "file"));  // no directory can be made there
    expectFreshModes(model);
    model.add("Office");
    EXPECT_EQ(model.profiles().size(), 4u);
    EXPECT_EQ(readBytes(dir() / "file"), "x");
}

}  // namespace
}  // namespace quillbeam
