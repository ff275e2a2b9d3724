#include "CaptureTestSupport.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quillbeam {
namespace {

using testing::fixedDate;
using testing::readText;
using testing::TestLog;

TEST(DebugLogTest, DescribesTheDateInUtcToTheSecond) {
    struct Case {
        DebugLog::WallClock::time_point when;
        const char* text;
    };
    const Case cases[] = {
        {fixedDate(), "2026-12-18 18:34:05 +0000"},
        {fixedDate() + std::chrono::milliseconds(999), "2026-12-18 18:34:05 +0000"},
        {DebugLog::WallClock::time_point{}, "1970-01-01 00:00:00 +0000"},
        {DebugLog::WallClock::time_point{std::chrono::seconds{951782400}}, "2000-02-29 00:00:00 +0000"},
    };
    for (const auto& testCase : cases) {
        EXPECT_EQ(DebugLog::describe(testCase.when), testCase.text);
    }
    EXPECT_EQ(DebugLog::line(fixedDate(), "capture finish"), "[2026-12-18 18:34:05 +0000] capture finish\n");
}

TEST(DebugLogTest, CreatesTheFileForItsUserAloneAndAppendsEachLine) {
    TestLog test;
    test.log.write("one");
    test.log.write("two \u2014 three");

    EXPECT_EQ(readText(test.path),
              "[2026-12-18 18:34:05 +0000] one\n[2026-12-18 18:34:05 +0000] two \u2014 three\n");
    struct stat status {};
    ASSERT_EQ(::stat(test.path.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
}

TEST(DebugLogTest, AppendsToAnExistingFileOfItsOwn) {
    TestLog test;
    std::ofstream(test.path) << "earlier\n";
    test.log.write("later");
    EXPECT_EQ(readText(test.path), "earlier\n[2026-12-18 18:34:05 +0000] later\n");
}

TEST(DebugLogTest, NeverWritesThroughASymbolicLink) {
    TestLog test;
    const auto target = test.directory.path() / "elsewhere";
    std::ofstream(target) << "precious\n";
    std::filesystem::create_symlink(target, test.path);

    test.log.write("keys");
    EXPECT_EQ(readText(target), "precious\n");

    std::filesystem::remove(target);  // a dangling link is not followed to create its target either
    test.log.write("keys");
    EXPECT_FALSE(std::filesystem::exists(target));
}

TEST(DebugLogTest, LeavesAFileOfAnotherUserAlone) {
    TestLog test;
    std::ofstream(test.path) << "theirs\n";
    if (::chown(test.path.c_str(), 4242, 4242) != 0) {
        GTEST_SKIP() << "cannot hand the file to another user here";
    }
    test.log.write("keys");
    EXPECT_EQ(readText(test.path), "theirs\n");
}

TEST(DebugLogTest, LeavesEverythingButAPlainFileAlone) {
    TestLog test;
    const auto other = test.directory.path() / "other";
    std::ofstream(other) << "another name\n";
    std::filesystem::create_hard_link(other, test.path);
    test.log.write("keys");
    EXPECT_EQ(readText(other), "another name\n");

    std::filesystem::remove(test.path);
    std::filesystem::create_directory(test.path);
    test.log.write("keys");  // silently nothing
    EXPECT_TRUE(std::filesystem::is_empty(test.path));
}

TEST(DebugLogTest, DoesNotWriteIntoAPipe) {
    TestLog test;
    ASSERT_EQ(::mkfifo(test.path.c_str(), 0600), 0);
    // A reader is waiting, so only the check of the file's type keeps the line out.
    const int reader = ::open(test.path.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    test.log.write("keys");
    char buffer[64];
    EXPECT_LE(::read(reader, buffer, sizeof buffer), 0);
    ::close(reader);

    test.log.write("keys");  // no reader: answers at once instead of waiting for one
}

TEST(DebugLogTest, AFileThatCannotBeCreatedIsIgnored) {
    DebugLog log("/nonexistent-directory/quillbeamwisp.log", [] { return fixedDate(); });
    log.write("nothing happens");
    EXPECT_FALSE(std::filesystem::exists("/nonexistent-directory"));
}

}  // namespace
}  // namespace quillbeam
