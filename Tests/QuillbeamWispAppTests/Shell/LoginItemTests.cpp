#include "QuillbeamWispAppTests/Shell/FixedEnvironment.hpp"
#include "QuillbeamWispCoreTests/TemporaryDirectory.hpp"

#include "QuillbeamWispApp/Shell/LoginItem.hpp"
#include "QuillbeamWispApp/Shell/SystemLog.hpp"
#include "QuillbeamWispApp/Shell/UserDirectories.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace quillbeam {
namespace {

using testing::environmentOf;
using testing::readBytes;
using testing::writeBytes;

bool startsWith(const std::string& text, std::string_view prefix) { return text.rfind(prefix, 0) == 0; }

TEST(UserDirectoriesTest, FollowTheBaseDirectoryVariablesElseTheirPlacesUnderHome) {
    const auto home = environmentOf({{"HOME", "/home/ada"}});
    EXPECT_EQ(dataDirectory(home), "/home/ada/.local/share/QuillbeamWisp");
    EXPECT_EQ(autostartDirectory(home), "/home/ada/.config/autostart");
    EXPECT_EQ(runtimeDirectory(home), std::nullopt);

    const auto set = environmentOf(
        {{"HOME", "/home/ada"}, {"XDG_DATA_HOME", "/data"}, {"XDG_CONFIG_HOME", "/conf"}, {"XDG_RUNTIME_DIR", "/run/u"}});
    EXPECT_EQ(dataDirectory(set), "/data/QuillbeamWisp");
    EXPECT_EQ(autostartDirectory(set), "/conf/autostart");
    EXPECT_EQ(runtimeDirectory(set), std::filesystem::path("/run/u"));

    // Empty or relative values do not count.
    const auto odd = environmentOf(
        {{"HOME", "/home/ada"}, {"XDG_DATA_HOME", "data"}, {"XDG_CONFIG_HOME", ""}, {"XDG_RUNTIME_DIR", "run"}});
    EXPECT_EQ(dataDirectory(odd), "/home/ada/.local/share/QuillbeamWisp");
    EXPECT_EQ(autostartDirectory(odd), "/home/ada/.config/autostart");
    EXPECT_EQ(runtimeDirectory(odd), std::nullopt);

    // Without HOME the user database answers.
    EXPECT_TRUE(homeDirectory(environmentOf({})).is_absolute());
}

TEST(DesktopExecValueTest, QuotesAndEscapesByTheDesktopEntryRules) {
    struct Case {
        std::string program;
        std::string exec;
    };
    const std::vector<Case> cases{
        {"/usr/bin/quillbeam", "/usr/bin/quillbeam"},
        {"/opt/Quill beam/bin/quillbeam", "\"/opt/Quill beam/bin/quillbeam\""},
        {"/opt/tab\there/q", "\"/opt/tab\\there/q\""},
        {"/opt/it's/q", "\"/opt/it's/q\""},
        {"/opt/say \"hi\"/q", "\"/opt/say \\\\\"hi\\\\\"/q\""},
        {"/opt/$HOME/q", "\"/opt/\\\\$HOME/q\""},
        {"/opt/back`tick`/q", "\"/opt/back\\\\`tick\\\\`/q\""},
        {"/opt/back\\slash/q", "\"/opt/back\\\\\\\\slash/q\""},
        {"/opt/100%/q", "/opt/100%%/q"},
        {"/opt/100% sure/q", "\"/opt/100%% sure/q\""},
        {"/opt/line\nbreak/q", "\"/opt/line\\nbreak/q\""},
        {"/opt/a;b|c&d/q", "\"/opt/a;b|c&d/q\""},
        {"/opt/~me/#1/(x)/*?<>/q", "\"/opt/~me/#1/(x)/*?<>/q\""},
        {"/opt/ok=yes,fine+/q", "/opt/ok=yes,fine+/q"},
        {"/opt/中文/q", "/opt/中文/q"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(desktopExecValue(c.program), c.exec) << c.program;
    }
}

class AutostartEntryTest : public testing::TemporaryDirectoryTest {
protected:
    std::filesystem::path configHome() const { return dir() / "config"; }
    EnvironmentLookup environment() const {
        return environmentOf({{"HOME", (dir() / "home").string()}, {"XDG_CONFIG_HOME", configHome().string()}});
    }
    std::filesystem::path entryFile() const { return configHome() / "autostart" / "quillbeam.desktop"; }

    RecordingSystemLog log;
};

TEST_F(AutostartEntryTest, RegisteringWritesTheEntryAndUnregisteringRemovesIt) {
    AutostartEntry entry(autostartDirectory(environment()), "/opt/Quill beam/bin/quillbeam");
    EXPECT_EQ(entry.file(), entryFile());

    setLoginItem(true, entry, log);
    ASSERT_TRUE(std::filesystem::is_regular_file(entryFile()));
    EXPECT_EQ(readBytes(entryFile()),
              "[Desktop Entry]\n"
              "Type=Application\n"
              "Name=Quillbeam\n"
              "Exec=\"/opt/Quill beam/bin/quillbeam\"\n");
    // Registering again while it is there replaces it whole, leaving nothing else behind.
    setLoginItem(true, entry, log);
    EXPECT_EQ(testing::entries(configHome() / "autostart"), std::set<std::string>{"quillbeam.desktop"});

    setLoginItem(false, entry, log);
    EXPECT_FALSE(std::filesystem::exists(entryFile()));
    // Nothing there is nothing to remove.
    setLoginItem(false, entry, log);
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(AutostartEntryTest, AFailureIsOneLineInTheSystemLog) {
    // A file where the configuration directory should be: nothing can be written below it.
    writeBytes(configHome(), "not a directory");
    AutostartEntry entry(autostartDirectory(environment()), "/usr/bin/quillbeam");
    setLoginItem(true, entry, log);
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_TRUE(startsWith(log.lines().front(), "login item register failed: ")) << log.lines().front();
    EXPECT_NE(log.lines().front().find("config"), std::string::npos) << log.lines().front();
    EXPECT_EQ(readBytes(configHome()), "not a directory");

    // A directory standing at the entry's name is not removed.
    std::filesystem::remove(configHome());
    std::filesystem::create_directories(entryFile() / "inside");
    setLoginItem(false, entry, log);
    ASSERT_EQ(log.lines().size(), 2u);
    EXPECT_TRUE(startsWith(log.lines().back(), "login item unregister failed: ")) << log.lines().back();
    EXPECT_TRUE(std::filesystem::is_directory(entryFile() / "inside"));
}

TEST_F(AutostartEntryTest, AProgramWithoutAnAbsolutePathIsRefused) {
    AutostartEntry entry(autostartDirectory(environment()), "quillbeam");
    setLoginItem(true, entry, log);
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_TRUE(startsWith(log.lines().front(), "login item register failed: "));
    EXPECT_FALSE(std::filesystem::exists(entryFile()));
}

}  // namespace
}  // namespace quillbeam
