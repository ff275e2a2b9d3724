#include "QuillbeamWispAppTests/Shell/ChildProcess.hpp"
#include "QuillbeamWispAppTests/Shell/FixedEnvironment.hpp"
#include "QuillbeamWispCoreTests/TemporaryDirectory.hpp"

#include "QuillbeamWispApp/Shell/ReopenChannel.hpp"

#include <QDir>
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

#include <chrono>
#include <cstring>
#include <filesystem>
#include <future>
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

// A start in this process waits for the running instance's answer, which this thread's loop
// gives: the start runs on a thread of its own while this one turns the loop until it is done.
template <typename Start>
auto whileTheLoopRuns(Start start) {
    auto done = std::async(std::launch::async, std::move(start));
    const bool finished = QTest::qWaitFor(
        [&done] { return done.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 20000);
    EXPECT_TRUE(finished) << "the start did not end";
    return done.get();
}

class ReopenChannelTest : public testing::TemporaryDirectoryTest {
protected:
    QString name() const { return QString::fromStdString((dir() / "quillbeam-reopen").string()); }
};

TEST_F(ReopenChannelTest, TheNameIsPrivateToTheUser) {
    EXPECT_EQ(ReopenChannel::serverName(environmentOf({{"XDG_RUNTIME_DIR", "/run/user/1000"}})),
              "/run/user/1000/quillbeam-reopen");
    EXPECT_EQ(ReopenChannel::serverName(environmentOf({})), QStringLiteral("quillbeam-reopen-%1").arg(::getuid()));
    // The lock lies beside the socket.
    EXPECT_EQ(ReopenChannel::lockPath("/run/user/1000/quillbeam-reopen"), "/run/user/1000/quillbeam-reopen.lock");
    EXPECT_EQ(ReopenChannel::lockPath(QStringLiteral("quillbeam-reopen-%1").arg(::getuid())),
              QDir::temp().absoluteFilePath(QStringLiteral("quillbeam-reopen-%1.lock").arg(::getuid())));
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
    EXPECT_EQ(whileTheLoopRuns([&] { return second.claim(); }), ReopenChannel::Role::handedOver);
    EXPECT_FALSE(second.isListening());
    EXPECT_FALSE(second.holdsLock());
    EXPECT_EQ(reopens, 1);

    EXPECT_TRUE(whileTheLoopRuns([&] { return ReopenChannel::handToRunningInstance(name()); }));
    EXPECT_EQ(reopens, 2);
}

TEST_F(ReopenChannelTest, OnlyTheLockHolderListensAndOnlyItRemovesTheSocket) {
    ReopenChannel first(name());
    ASSERT_EQ(first.claim(), ReopenChannel::Role::listening);
    EXPECT_TRUE(first.holdsLock());
    {
        ReopenChannel second(name());
        EXPECT_FALSE(second.takeLock());
        EXPECT_EQ(whileTheLoopRuns([&] { return second.claim(); }), ReopenChannel::Role::handedOver);
    }
    EXPECT_TRUE(QFileInfo::exists(name()));
    EXPECT_TRUE(whileTheLoopRuns([&] { return ReopenChannel::handToRunningInstance(name()); }));
}

TEST_F(ReopenChannelTest, ALockHolderThatNeverAnswersIsGivenUpOnAfterTheWait) {
    ReopenChannel holder(name());
    ASSERT_TRUE(holder.takeLock());
    ReopenChannel late(name());
    EXPECT_EQ(late.claim(std::chrono::milliseconds(100)), ReopenChannel::Role::unanswered);
    EXPECT_FALSE(late.isListening());
}

TEST_F(ReopenChannelTest, AHolderThatStoppedListeningTakesNoRequest) {
    ReopenChannel holder(name());
    int reopens = 0;
    holder.setOnReopen([&reopens] { ++reopens; });
    ASSERT_EQ(holder.claim(), ReopenChannel::Role::listening);
    holder.stopListening();
    EXPECT_FALSE(QFileInfo::exists(name()));
    EXPECT_TRUE(holder.holdsLock());
    EXPECT_FALSE(whileTheLoopRuns([&] { return ReopenChannel::handToRunningInstance(name()); }));
    ReopenChannel late(name());
    EXPECT_EQ(late.claim(std::chrono::milliseconds(100)), ReopenChannel::Role::unanswered);
    EXPECT_EQ(reopens, 0);
}

TEST_F(ReopenChannelTest, ASocketLeftByAnInstanceThatEndedIsTakenOver) {
    leaveStaleSocket(dir() / "quillbeam-reopen");
    EXPECT_FALSE(ReopenChannel::handToRunningInstance(name(), std::chrono::milliseconds(200)));

    ReopenChannel channel(name());
    int reopens = 0;
    channel.setOnReopen([&reopens] { ++reopens; });
    ASSERT_EQ(channel.claim(), ReopenChannel::Role::listening);
    EXPECT_TRUE(whileTheLoopRuns([&] { return ReopenChannel::handToRunningInstance(name()); }));
    EXPECT_EQ(reopens, 1);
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

    testing::Child child;
    QProcess& second = child.process();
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

    ASSERT_TRUE(QTest::qWaitFor([&child] { return !child.running(); }, 20000)) << "the second start kept running";
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_TRUE(QTest::qWaitFor([&reopens] { return reopens == 1; }, deliveryTimeoutMs));
    EXPECT_FALSE(std::filesystem::exists(dir() / "config"));
    EXPECT_FALSE(std::filesystem::exists(dir() / "data"));
}

}  // namespace
}  // namespace quillbeam
