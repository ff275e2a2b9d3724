#include "QuillbeamWispCore/FileIO.hpp"

#include "QuillbeamWispCoreTests/AsUnprivileged.hpp"
#include "QuillbeamWispCoreTests/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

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
        {"dangling", std::errc::no_such_file_or_directory},  // something is there, so not "missing"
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
