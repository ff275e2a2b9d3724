// The built program on a display nobody answers on: one line naming it, exit status 1, and nothing
// of the user's touched.

#include "QuillbeamWispAppTests/Shell/ChildProcess.hpp"
#include "QuillbeamWispCoreTests/TemporaryDirectory.hpp"

#include "QuillbeamWispApp/Shell/DisplayFailure.hpp"

#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <optional>
#include <string>

namespace quillbeam {
namespace {

// Milliseconds, applied separately to the start and to the end of each run.
constexpr int kRunTimeoutMs = 30000;

// Whether anything accepts a connection on the socket, named in the abstract namespace (a leading
// "@") or in the file system.
bool answers(const std::string& name) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // A socket that can't be made counts as an answer, so the caller passes over a number it could
    // not probe.
    if (fd < 0) return true;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // At most one byte less than sun_path holds, so the zeroed address keeps its terminating null.
    std::memcpy(address.sun_path, name.data(), std::min(name.size(), sizeof address.sun_path - 1));
    socklen_t length = sizeof address;
    if (name.starts_with('@')) {
        address.sun_path[0] = '\0';
        // In the abstract namespace every byte within the length is part of the name, so the
        // length stops at the last character: "@/tmp/.X11-unix/X4700" counts 21 bytes after the
        // offset, its "@" turned into a null. The full structure size would name another socket,
        // one padded with nulls.
        length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + name.size());
    }
    const bool connected = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0;
    ::close(fd);
    return connected;
}

// A local display number no X server serves: neither its sockets nor its lock file exist.
std::optional<int> silentDisplay() {
    for (int number = 4700; number < 4800; ++number) {
        const std::string socket = "/tmp/.X11-unix/X" + std::to_string(number);
        if (std::filesystem::exists("/tmp/.X" + std::to_string(number) + "-lock")) continue;
        // A leftover socket file rules a number out even when nobody listens on it. The abstract
        // name is probed as well, since a server can be reachable there with no file to show for
        // it.
        if (std::filesystem::exists(socket) || answers(socket) || answers("@" + socket)) continue;
        return number;
    }
    return std::nullopt;
}

class DisplayFailureTest : public testing::TemporaryDirectoryTest {};

// An empty name and nullopt are different answers: the first is a report that names no display,
// the second a message that is no such report, by its category or by its text.
TEST_F(DisplayFailureTest, OnlyTheReportOfAnUnreachableDisplayNamesOne) {
    EXPECT_EQ(unreachableDisplay("qt.qpa.xcb", "could not connect to display :93"), QStringLiteral(":93"));
    EXPECT_EQ(unreachableDisplay("qt.qpa.xcb", "could not connect to display "), QString());
    EXPECT_EQ(unreachableDisplay("qt.qpa.plugin", "could not connect to display :93"), std::nullopt);
    EXPECT_EQ(unreachableDisplay("qt.qpa.xcb", "QXcbConnection: XCB error: 3"), std::nullopt);
}

TEST_F(DisplayFailureTest, TheProgramOnADisplayThatDoesNotAnswerSaysWhichAndExitsWithOne) {
    const std::optional<int> number = silentDisplay();
    ASSERT_TRUE(number) << "every display number tried has a server";
    const QString display = QStringLiteral(":%1").arg(*number);

    struct Case {
        // Absent: the program runs with DISPLAY unset.
        std::optional<QString> display;
        QString line;
    };
    const Case cases[] = {
        {display, QStringLiteral("quillbeam: cannot open display %1\n").arg(display)},
        {std::nullopt, QStringLiteral("quillbeam: cannot open a display: DISPLAY is not set\n")},
    };
    for (const Case& c : cases) {
        // The index in the array gives home-0 and home-1, so files written in one case can't
        // disturb the checks of the next.
        const std::filesystem::path home = dir() / ("home-" + std::to_string(&c - cases));
        std::filesystem::create_directories(home / "runtime");
        // Qt can warn on standard error about a runtime folder open to others, and that output is
        // compared as a whole below.
        std::filesystem::permissions(home / "runtime", std::filesystem::perms::owner_all);

        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "XAUTHORITY", "QT_QPA_PLATFORM",
                                 "QT_QPA_PLATFORMTHEME", "DBUS_SESSION_BUS_ADDRESS", "QT_LOGGING_RULES"}) {
            environment.remove(QString::fromLatin1(name));
        }
        if (c.display) environment.insert(QStringLiteral("DISPLAY"), *c.display);
        // Set after the removal above, so the program has to try X and can't settle on another
        // platform.
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        environment.insert(QStringLiteral("HOME"), QString::fromStdString(home.string()));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), QString::fromStdString((home / "config").string()));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), QString::fromStdString((home / "data").string()));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), QString::fromStdString((home / "runtime").string()));

        // Made anew in each round: an assertion that returns early still ends the program through
        // the destructor.
        testing::Child child;
        QProcess& program = child.process();
        program.setProcessEnvironment(environment);
        program.start(QStringLiteral(QUILLBEAM_EXECUTABLE), {});
        ASSERT_TRUE(program.waitForStarted(kRunTimeoutMs)) << program.errorString().toStdString();
        ASSERT_TRUE(program.waitForFinished(kRunTimeoutMs)) << "the program kept running";
        const QString errors = QString::fromLocal8Bit(program.readAllStandardError());
        // An abort, Qt's own way out when no platform plugin starts, would be a CrashExit, for
        // which the exit code means nothing.
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << errors.toStdString();
        EXPECT_EQ(program.exitCode(), 1) << errors.toStdString();
        EXPECT_EQ(errors.toStdString(), c.line.toStdString());
        EXPECT_EQ(program.readAllStandardOutput(), QByteArray());
        // The test only names these two folders and creates neither, so one that exists was made
        // by the program.
        EXPECT_FALSE(std::filesystem::exists(home / "config")) << c.line.toStdString();
        EXPECT_FALSE(std::filesystem::exists(home / "data")) << c.line.toStdString();
    }
}

}  // namespace
}  // namespace quillbeam
