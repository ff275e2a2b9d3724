#include "QuillbeamWispAppTests/Shell/FixedEnvironment.hpp"
#include "QuillbeamWispCoreTests/TemporaryDirectory.hpp"

#include "QuillbeamWispApp/Shell/ReopenChannel.hpp"

#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <string>

namespace quillbeam {
namespace {

using testing::environmentOf;
// Real sockets: the request arrives through the Qt loop, so the tests wait for it, briefly.
constexpr int deliveryTimeoutMs = 5000;

// What an instance that crashed leaves behind: a socket file nobody listens on.
void leaveStaleSocket(const std::filesystem::path& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
    ASSERT_TRUE(std::filesystem::exists(path));
}

class ReopenChannelTest : public testing::TemporaryDirectoryTest {
protected:
    QString name() const { return QString::fromStdString((dir() / "quillbeam-reopen").string()); }
};

TEST_F(ReopenChannelTest, TheNameIsPrivateToTheUser) {
    EXPECT_EQ(ReopenChannel::serverName(environmentOf({{"XDG_RUNTIME_DIR", "/run/user/1000"}})),
              "/run/user/1000/quillbeam-reopen");
    EXPECT_EQ(ReopenChannel::serverName(environmentOf({})), QStringLiteral("quillbeam-reopen-%1").arg(::getuid()));
}

TEST_F(ReopenChannelTest, ASecondStartHandsTheRequestToTheFirst) {
    ReopenChannel first(name());
    int reopens = 0;
    first.setOnReopen([&reopens] { ++reopens; });
    ASSERT_EQ(first.claim(), ReopenChannel::Role::listening);
    // Only this user may connect.
    EXPECT_EQ(QFileInfo(name()).permissions() & (QFile::ReadOther | QFile::WriteOther | QFile::ReadGroup | QFile::WriteGroup),
              QFile::Permissions());

    ReopenChannel second(name());
    EXPECT_EQ(second.claim(), ReopenChannel::Role::handedOver);
    EXPECT_FALSE(second.isListening());
    EXPECT_TRUE(QTest::qWaitFor([&reopens] { return reopens == 1; }, deliveryTimeoutMs));

    EXPECT_TRUE(ReopenChannel::handToRunningInstance(name()));
    EXPECT_TRUE(QTest::qWaitFor([&reopens] { return reopens == 2; }, deliveryTimeoutMs));
}

TEST_F(ReopenChannelTest, ASocketLeftByAnInstanceThatEndedIsTakenOver) {
    leaveStaleSocket(dir() / "quillbeam-reopen");
    EXPECT_FALSE(ReopenChannel::handToRunningInstance(name(), std::chrono::milliseconds(200)));

    ReopenChannel channel(name());
    int reopens = 0;
    channel.setOnReopen([&reopens] { ++reopens; });
    ASSERT_EQ(channel.claim(), ReopenChannel::Role::listening);
    EXPECT_TRUE(ReopenChannel::handToRunningInstance(name()));
    EXPECT_TRUE(QTest::qWaitFor([&reopens] { return reopens == 1; }, deliveryTimeoutMs));
}

TEST_F(ReopenChannelTest, SomethingElseOnTheSocketIsNoRequest) {
    ReopenChannel channel(name());
    int reopens = 0;
    channel.setOnReopen([&reopens] { ++reopens; });
    ASSERT_EQ(channel.claim(), ReopenChannel::Role::listening);

    QLocalSocket stranger;
    stranger.connectToServer(name());
    ASSERT_TRUE(stranger.waitForConnected(deliveryTimeoutMs));
    stranger.write("open me\n");
    ASSERT_TRUE(stranger.waitForBytesWritten(deliveryTimeoutMs));
    EXPECT_TRUE(QTest::qWaitFor([&stranger] { return stranger.state() == QLocalSocket::UnconnectedState; },
                                deliveryTimeoutMs));
    EXPECT_EQ(reopens, 0);
}

// The built program, started a second time, finds this one and ends at once.
TEST_F(ReopenChannelTest, TheProgramStartedASecondTimeReachesTheRunningOneAndEnds) {
    const std::filesystem::path runtime = dir() / "run";
    std::filesystem::create_directories(runtime);
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
    ReopenChannel running(ReopenChannel::serverName(environmentOf({{"XDG_RUNTIME_DIR", runtime.string()}})));
    int reopens = 0;
    running.setOnReopen([&reopens] { ++reopens; });
    ASSERT_EQ(running.claim(), ReopenChannel::Role::listening);

    QProcess second;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("XDG_RUNTIME_DIR", QString::fromStdString(runtime.string()));
    // Should it not find this one, it must not touch the user's own files either.
    environment.insert("HOME", QString::fromStdString((dir() / "home").string()));
    environment.insert("XDG_CONFIG_HOME", QString::fromStdString((dir() / "config").string()));
    environment.insert("XDG_DATA_HOME", QString::fromStdString((dir() / "data").string()));
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    second.setProcessEnvironment(environment);
    second.start(QStringLiteral(QUILLBEAM_EXECUTABLE), {});
    ASSERT_TRUE(second.waitForStarted(deliveryTimeoutMs));

    const bool ended = QTest::qWaitFor([&second] { return second.state() == QProcess::NotRunning; }, 20000);
    if (!ended) {
        second.kill();
        second.waitForFinished();
    }
    ASSERT_TRUE(ended) << "the second start kept running";
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_TRUE(QTest::qWaitFor([&reopens] { return reopens == 1; }, deliveryTimeoutMs));
    EXPECT_FALSE(std::filesystem::exists(dir() / "config"));
    EXPECT_FALSE(std::filesystem::exists(dir() / "data"));
}

}  // namespace
}  // namespace quillbeam
