#include "QuillbeamWispCore/FileIO.hpp"

#include "QuillbeamWispCoreTests/AsUnprivileged.hpp"
#include "QuillbeamWispCoreTests/StoreLinks.hpp"
#include "QuillbeamWispCoreTests/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <chrono>

namespace quillbeam {
namespace {

namespace fs = std::filesystem;
using testing::entries;
using testing::readBytes;
using testing::writeBytes;

class FileIOTest : public testing::TemporaryDirectoryTest {};

// 2025-01-02 03:04:05 UTC
const auto kInstant = std::chrono::system_clock::time_point(std::chrono::seconds(1735787045));

TEST_F(FileIOTest, CreateDirectoriesMakesParentsAndRefusesAFile) {
    file_io::createDirectories(dir() / "a" / "b" / "c");
    EXPECT_TRUE(fs::is_directory(dir() / "a" / "b" / "c"));
    file_io::createDirectories(dir() / "a");  // already there

    writeBytes(dir() / "plain", "x");
    EXPECT_THROW(file_io::createDirectories(dir() / "plain"), FileError);
    EXPECT_THROW(file_io::createDirectories(dir() / "plain" / "below"), FileError);
    EXPECT_EQ(readBytes(dir() / "plain"), "x");
}

TEST_F(FileIOTest, ReadTellsMissingFromUnreadable) {
    writeBytes(dir() / "plain", "x");
    fs::create_directory(dir() / "folder");
    fs::create_symlink(dir() / "gone", dir() / "dangling");

    EXPECT_EQ(file_io::readFile(dir() / "nothing"), std::nullopt);
    EXPECT_EQ(file_io::readFile(dir() / "no-parent" / "nothing"), std::nullopt);
    EXPECT_EQ(file_io::readFile(dir() / "plain" / "below"), std::nullopt);  // a file where a folder would be

    struct Case {
        const char* name;
        std::errc reason;
    } unreadable[] = {
        {"folder", std::errc::is_a_directory},
    };
    for (const auto& c : unreadable) {
        SCOPED_TRACE(c.name);
        try {
            file_io::readFile(dir() / c.name);
            ADD_FAILURE() << "read succeeded";
        } catch (const FileError& e) {
            EXPECT_EQ(e.path(), dir() / c.name);
            EXPECT_TRUE(e.code() == c.reason) << e.code().message();
            EXPECT_NE(std::string(e.what()).find(c.name), std::string::npos) << e.what();
        }
    }
}

TEST_F(FileIOTest, ReadRefusesAllButRegularFilesAndFollowsNoLink) {
    writeBytes(dir() / "list.json", "[]");
    ASSERT_EQ(::mkfifo((dir() / "fifo").c_str(), 0600), 0);
    fs::create_symlink(dir() / "list.json", dir() / "link");
    fs::create_symlink("gone", dir() / "dangling");  // something is there, so not "missing"
    fs::create_symlink("/dev/zero", dir() / "endless");
    fs::create_symlink(dir(), dir() / "folder-link");

    for (const char* name : {"fifo", "link", "dangling", "endless", "folder-link"}) {
        SCOPED_TRACE(name);
        try {
            file_io::readFile(dir() / name);
            ADD_FAILURE() << "read succeeded";
        } catch (const FileError& e) {
            EXPECT_EQ(e.path(), dir() / name);
            EXPECT_EQ(e.code(), file_io::notARegularFile()) << e.what();
            EXPECT_NE(std::string(e.what()).find("Not a regular file"), std::string::npos) << e.what();
        }
    }
    EXPECT_EQ(readBytes(dir() / "list.json"), "[]");
}

TEST_F(FileIOTest, OnlyALinkToARegularFileWithinTheLimitIsFollowed) {
    const fs::path elsewhere = dir() / "dotfiles";
    fs::create_directory(elsewhere);
    const fs::path target = elsewhere / "list.json";
    writeBytes(target, "0123456789");
    EXPECT_EQ(file_io::followLink(target), target);
    EXPECT_EQ(file_io::followLink(dir() / "missing"), dir() / "missing");
    int n = 0;
    for (const auto& link : testing::followedLinks()) {
        SCOPED_TRACE(link.name);
        const fs::path at = dir() / ("followed-" + std::to_string(++n));
        link.make(at, target, elsewhere);
        EXPECT_EQ(file_io::followLink(at), fs::canonical(target));
        EXPECT_EQ(file_io::followLink(at, 10), fs::canonical(target));
        // A target beyond the limit is not read through: the link is refused as it is.
        EXPECT_EQ(file_io::followLink(at, 9), at);
        fs::remove(elsewhere / "hop");
    }
    for (const auto& link : testing::refusedLinks()) {
        SCOPED_TRACE(link.name);
        const fs::path at = dir() / ("refused-" + std::to_string(++n));
        link.make(at, elsewhere);
        EXPECT_EQ(file_io::followLink(at), at);
    }
}

TEST_F(FileIOTest, ReadStopsAtTheSizeLimit) {
    writeBytes(dir() / "ten", "0123456789");
    EXPECT_EQ(file_io::readFile(dir() / "ten", 10), "0123456789");
    try {
        file_io::readFile(dir() / "ten", 9);
        ADD_FAILURE() << "read succeeded";
    } catch (const FileError& e) {
        EXPECT_TRUE(e.code() == std::errc::file_too_large) << e.code().message();
    }

    // The default limit, far above any real list; the file is sparse, so nothing is written.
    writeBytes(dir() / "huge", "[");
    fs::resize_file(dir() / "huge", file_io::maxFileBytes + 1);
    EXPECT_THROW(file_io::readFile(dir() / "huge"), FileError);
    fs::resize_file(dir() / "huge", 1);
    EXPECT_EQ(file_io::readFile(dir() / "huge"), "[");
}

TEST_F(FileIOTest, ReadOfAFileWithoutPermissionFails) {
    testing::asUnprivileged(dir(), [&] {
        writeBytes(dir() / "locked", "secret");
        fs::permissions(dir() / "locked", fs::perms::none);
        EXPECT_THROW(file_io::readFile(dir() / "locked"), FileError);
    });
}

TEST_F(FileIOTest, ReadReturnsEveryByte) {
    std::string bytes(200000, 'q');
    bytes[7] = '\0';
    bytes.back() = '\xff';
    writeBytes(dir() / "big", bytes);
    EXPECT_EQ(file_io::readFile(dir() / "big"), bytes);
    writeBytes(dir() / "empty", "");
    EXPECT_EQ(file_io::readFile(dir() / "empty"), std::string());
}

TEST_F(FileIOTest, WriteAtomicallyReplacesWholeAndLeavesNoTemporary) {
    const fs::path file = dir() / "data.json";
    file_io::writeAtomically(file, "first, and longer");
    file_io::writeAtomically(file, "second");
    EXPECT_EQ(readBytes(file), "second");
    EXPECT_EQ(entries(dir()), (std::set<std::string>{"data.json"}));
}

// A save killed between creating its temporary file and the rename leaves the file behind; the
// next save of the same file removes every such leftover that no living save still holds.
TEST_F(FileIOTest, WriteRemovesTemporariesOfDeadSavesOnly) {
    const fs::path file = dir() / "data.json";
    const auto temporaryName = [](std::string_view target, std::string_view suffix) {
        return "." + std::string(target) + ".tmp-" + std::string(suffix);
    };
    const std::string stale = temporaryName("data.json", "0123456789abcdef");
    const std::string staleEmpty = temporaryName("data.json", "fedcba9876543210");
    const std::string held = temporaryName("data.json", "00000000000000ff");
    writeBytes(dir() / stale, "half a li");
    writeBytes(dir() / staleEmpty, "");
    writeBytes(dir() / held, "being written");

    // Not of the pattern, or not a file a save makes: all stay.
    enum class Kind { file, folder, link, fifo };
    const std::pair<std::string, Kind> foreign[] = {
        {temporaryName("other.json", "0123456789abcdef"), Kind::file},  // another file's
        {temporaryName("data.json", "0123456789abcde"), Kind::file},    // too short
        {temporaryName("data.json", "0123456789abcdef0"), Kind::file},  // too long
        {temporaryName("data.json", "0123456789ABCDEF"), Kind::file},   // ours are lower case
        {temporaryName("data.json", "0123456789abcdeg"), Kind::file},
        {"data.json.tmp-0123456789abcdef", Kind::file},
        {temporaryName("data.json", "000000000000000a"), Kind::folder},
        {temporaryName("data.json", "000000000000000b"), Kind::link},  // to a file elsewhere
        {temporaryName("data.json", "000000000000000c"), Kind::fifo},  // must not hang the save
    };
    std::set<std::string> expected;
    for (const auto& [name, kind] : foreign) {
        expected.insert(name);
        switch (kind) {
            case Kind::file: writeBytes(dir() / name, "not ours"); break;
            case Kind::folder: fs::create_directory(dir() / name); break;
            case Kind::link: fs::create_symlink(dir() / "data.json.tmp-0123456789abcdef", dir() / name); break;
            case Kind::fifo: ASSERT_EQ(::mkfifo((dir() / name).c_str(), 0600), 0); break;
        }
    }

    // A save in progress holds a lock on its temporary file (here: this process, through its own
    // open file description, which locks exactly as another process would).
    const int holder = ::open((dir() / held).c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);

    file_io::writeAtomically(file, "new");

    expected.insert({"data.json", held});
    EXPECT_EQ(entries(dir()), expected);
    EXPECT_EQ(readBytes(file), "new");
    EXPECT_EQ(readBytes(dir() / held), "being written");

    // Once its save is gone, the next save takes it away too.
    ::close(holder);
    file_io::writeAtomically(file, "newer");
    expected.erase(held);
    EXPECT_EQ(entries(dir()), expected);
}

TEST_F(FileIOTest, ASaveKilledMidWayLeavesNothingBehindTheNextSave) {
    const fs::path file = dir() / "profiles.json";
    const std::string payload(1 << 20, 'x');  // large enough that most kills land inside a save
    int ready[2];
    ASSERT_EQ(::pipe2(ready, O_CLOEXEC), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(ready[0]);
        for (bool first = true;; first = false) {
            try {
                file_io::writeAtomically(file, payload);
            } catch (...) {
                ::_exit(1);
            }
            if (first && ::write(ready[1], "!", 1) != 1) ::_exit(1);
        }
    }
    ::close(ready[1]);
    char signal = 0;
    ASSERT_EQ(::read(ready[0], &signal, 1), 1);  // one save is through, the next one runs
    ::close(ready[0]);
    ASSERT_EQ(::kill(child, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));

    file_io::writeAtomically(file, "[]");
    EXPECT_EQ(entries(dir()), (std::set<std::string>{"profiles.json"}));
    EXPECT_EQ(readBytes(file), "[]");
}

TEST_F(FileIOTest, FailedWriteKeepsWhatIsThereAndCleansUp) {
    fs::create_directory(dir() / "data.json");
    writeBytes(dir() / "data.json" / "inside", "kept");
    EXPECT_THROW(file_io::writeAtomically(dir() / "data.json", "new"), FileError);
    EXPECT_EQ(readBytes(dir() / "data.json" / "inside"), "kept");
    EXPECT_EQ(entries(dir()), (std::set<std::string>{"data.json"}));

    EXPECT_THROW(file_io::writeAtomically(dir() / "missing" / "data.json", "new"), FileError);
}

TEST(PrettyJsonTest, SortsKeysAndIndents) {
    Json value = Json::object();
    value["zebra"] = Json::array({true, 2});
    value["apple"] = Json{{"y", nullptr}, {"b", "text"}};
    EXPECT_EQ(file_io::prettyJson(value),
              "{\n"
              "  \"apple\": {\n"
              "    \"b\": \"text\",\n"
              "    \"y\": null\n"
              "  },\n"
              "  \"zebra\": [\n"
              "    true,\n"
              "    2\n"
              "  ]\n"
              "}\n");
    EXPECT_THROW(file_io::prettyJson(Json("\xff")), Json::type_error);
}

TEST_F(FileIOTest, SetAsideKeepsTheBytesAndReplacesNothing) {
    const std::string bad("{\"trunc\0\xfe", 10);
    writeBytes(dir() / "profiles.json", bad);
    writeBytes(dir() / "profiles.unreadable-20250102T030405Z.json", "earlier one");
    writeBytes(dir() / "profiles.unreadable-20250102T030405Z-2.json", "earlier two");

    const fs::path moved = file_io::setAside(dir() / "profiles.json", kInstant);

    EXPECT_EQ(moved, dir() / "profiles.unreadable-20250102T030405Z-3.json");
    EXPECT_EQ(readBytes(moved), bad);
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir() / "profiles.json")));
    EXPECT_EQ(readBytes(dir() / "profiles.unreadable-20250102T030405Z.json"), "earlier one");
    EXPECT_EQ(readBytes(dir() / "profiles.unreadable-20250102T030405Z-2.json"), "earlier two");
}

TEST_F(FileIOTest, SetAsideMovesADirectoryWithItsContent) {
    fs::create_directory(dir() / "signatures.json");
    writeBytes(dir() / "signatures.json" / "inside", "kept");
    const fs::path moved = file_io::setAside(dir() / "signatures.json", kInstant);
    EXPECT_EQ(moved.filename(), "signatures.unreadable-20250102T030405Z.json");
    EXPECT_EQ(readBytes(moved / "inside"), "kept");
}

TEST_F(FileIOTest, SetAsideFailsWithoutMovingAnything) {
    EXPECT_THROW(file_io::setAside(dir() / "profiles.json", kInstant), FileError);  // nothing to move

    writeBytes(dir() / "data", "a file, not a directory");
    EXPECT_THROW(file_io::setAside(dir() / "data" / "profiles.json", kInstant), FileError);
    EXPECT_EQ(readBytes(dir() / "data"), "a file, not a directory");
    EXPECT_EQ(entries(dir()), (std::set<std::string>{"data"}));
}

TEST_F(FileIOTest, SetAsideFailsInADirectoryThatCannotBeWritten) {
    testing::asUnprivileged(dir(), [&] {
        writeBytes(dir() / "profiles.json", "bad");
        fs::permissions(dir(), fs::perms::owner_read | fs::perms::owner_exec);
        EXPECT_THROW(file_io::setAside(dir() / "profiles.json", kInstant), FileError);
        fs::permissions(dir(), fs::perms::owner_all);
        EXPECT_EQ(readBytes(dir() / "profiles.json"), "bad");
    });
}

}  // namespace
}  // namespace quillbeam
