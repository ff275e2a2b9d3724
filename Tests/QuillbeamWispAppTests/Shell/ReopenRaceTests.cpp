// Starts racing over one reopen channel in real processes: the probe (a start reduced to its
// channel) and the built program. Every wait is on a process or its output, bounded.

#include "QuillbeamWispCoreTests/TemporaryDirectory.hpp"

#include "QuillbeamWispApp/Shell/ReopenChannel.hpp"

#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>

#include <gtest/gtest.h>

#include <signal.h>

#include <array>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace quillbeam {
namespace {

// The sanitizer builds on a loaded machine take their time to start.
constexpr int kTimeoutMs = 30000;

// One probe, read line by line; killed if the test leaves it running.
class Probe {
public:
    Probe(const QString& name, const char* mode) {
        process_.setProcessChannelMode(QProcess::SeparateChannels);
        process_.start(QStringLiteral(QUILLBEAM_REOPEN_PROBE), {name, QString::fromLatin1(mode)});
    }
    ~Probe() {
        if (process_.state() == QProcess::NotRunning) return;
        process_.kill();
        process_.waitForFinished(kTimeoutMs);
    }
    Probe(const Probe&) = delete;
    Probe& operator=(const Probe&) = delete;

    // The next line it says, or empty when it says none in time.
    std::string nextLine() {
        static_cast<void>(QTest::qWaitFor([this] { return process_.canReadLine() || process_.state() == QProcess::NotRunning; },
                        kTimeoutMs));
        if (!process_.canReadLine()) return {};
        return process_.readLine().trimmed().toStdString();
    }
    void tell(const char* line) {
        process_.write(line);
        process_.write("\n");
        process_.waitForBytesWritten(kTimeoutMs);
    }
    void endInput() { process_.closeWriteChannel(); }
    // True when it ended by itself with status 0.
    bool endsWell() {
        const bool ended = process_.state() == QProcess::NotRunning || process_.waitForFinished(kTimeoutMs);
        return ended && process_.exitStatus() == QProcess::NormalExit && process_.exitCode() == 0;
    }
    void killHard() {
        ::kill(static_cast<pid_t>(process_.processId()), SIGKILL);
        process_.waitForFinished(kTimeoutMs);
    }
    [[nodiscard]] bool running() const { return process_.state() != QProcess::NotRunning; }

private:
    QProcess process_;
};

class ReopenRaceTest : public testing::TemporaryDirectoryTest {
protected:
    // A runtime directory of its own for each round.
    QString freshName() {
        const std::filesystem::path runtime = dir() / ("run-" + std::to_string(++rounds_));
        std::filesystem::create_directories(runtime);
        std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
        return QString::fromStdString((runtime / "quillbeam-reopen").string());
    }

private:
    int rounds_ = 0;
};

TEST_F(ReopenRaceTest, TwoStartsAtTheSameInstantLeaveOneHolderAndTheOthersRequestReachesIt) {
    constexpr int kTrials = 30;
    for (int trial = 0; trial < kTrials; ++trial) {
        SCOPED_TRACE("trial " + std::to_string(trial));
        const QString name = freshName();
        std::array<std::unique_ptr<Probe>, 2> starts{std::make_unique<Probe>(name, "on-go"),
                                                     std::make_unique<Probe>(name, "on-go")};
        for (auto& start : starts) ASSERT_EQ(start->nextLine(), "ready");
        for (auto& start : starts) start->tell("go");

        std::array<std::string, 2> roles{starts[0]->nextLine(), starts[1]->nextLine()};
        const int holder = roles[0] == "listening" ? 0 : 1;
        ASSERT_EQ(roles[holder], "listening") << roles[0] << " / " << roles[1];
        ASSERT_EQ(roles[1 - holder], "handed over");
        EXPECT_TRUE(starts[1 - holder]->endsWell());
        EXPECT_EQ(starts[holder]->nextLine(), "reopened");
        EXPECT_TRUE(starts[holder]->running());

        starts[holder]->endInput();
        EXPECT_TRUE(starts[holder]->endsWell());
        // The owner took its socket away as it ended.
        EXPECT_FALSE(std::filesystem::exists(name.toStdString()));
    }
}

TEST_F(ReopenRaceTest, AStartWhileTheHolderIsStillStartingWaitsForItAndHandsOver) {
    const QString name = freshName();
    Probe holder(name, "lock-first");
    ASSERT_EQ(holder.nextLine(), "locked");
    Probe second(name, "now");
    // The second start is waiting now, or will be: either way the holder listens after it began.
    holder.tell("go");
    EXPECT_EQ(holder.nextLine(), "listening");
    EXPECT_EQ(second.nextLine(), "handed over");
    EXPECT_TRUE(second.endsWell());
    EXPECT_EQ(holder.nextLine(), "reopened");
}

TEST_F(ReopenRaceTest, AStartWhileTheHolderQuitsWaitsAndBecomesTheNextHolder) {
    const QString name = freshName();
    auto holder = std::make_unique<Probe>(name, "now");
    ASSERT_EQ(holder->nextLine(), "listening");
    holder->tell("stop");
    ASSERT_EQ(holder->nextLine(), "stopped");

    Probe next(name, "now");
    holder->endInput();
    EXPECT_TRUE(holder->endsWell());
    EXPECT_EQ(next.nextLine(), "listening");

    // And a start while that one runs hands over to it.
    Probe third(name, "now");
    EXPECT_EQ(third.nextLine(), "handed over");
    EXPECT_TRUE(third.endsWell());
    EXPECT_EQ(next.nextLine(), "reopened");
}

TEST_F(ReopenRaceTest, AfterTheHolderIsKilledTheNextStartBecomesTheHolder) {
    const QString name = freshName();
    {
        Probe holder(name, "now");
        ASSERT_EQ(holder.nextLine(), "listening");
        holder.killHard();
    }
    // It left its socket behind, and the kernel let its lock go.
    EXPECT_TRUE(std::filesystem::exists(name.toStdString()));
    Probe next(name, "now");
    EXPECT_EQ(next.nextLine(), "listening");
    Probe third(name, "now");
    EXPECT_EQ(third.nextLine(), "handed over");
    EXPECT_EQ(next.nextLine(), "reopened");
}

// The built program, started twice at once, each pair with its own home and runtime directory: one
// of the two ends at once, the other runs and answers.
TEST_F(ReopenRaceTest, TheProgramStartedTwiceAtTheSameInstantLeavesOneRunning) {
    constexpr int kTrials = 3;
    for (int trial = 0; trial < kTrials; ++trial) {
        SCOPED_TRACE("trial " + std::to_string(trial));
        const QString name = freshName();
        const std::filesystem::path root = std::filesystem::path(name.toStdString()).parent_path();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("XDG_RUNTIME_DIR", QString::fromStdString(root.string()));
        environment.insert("HOME", QString::fromStdString((root / "home").string()));
        environment.insert("XDG_CONFIG_HOME", QString::fromStdString((root / "config").string()));
        environment.insert("XDG_DATA_HOME", QString::fromStdString((root / "data").string()));
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        environment.remove("DBUS_SESSION_BUS_ADDRESS");

        std::array<QProcess, 2> programs;
        for (QProcess& program : programs) program.setProcessEnvironment(environment);
        for (QProcess& program : programs) program.start(QStringLiteral(QUILLBEAM_EXECUTABLE), {});
        for (QProcess& program : programs) ASSERT_TRUE(program.waitForStarted(kTimeoutMs));

        const auto runningCount = [&programs] {
            int running = 0;
            for (const QProcess& program : programs) running += program.state() != QProcess::NotRunning ? 1 : 0;
            return running;
        };
        const bool oneEnded = QTest::qWaitFor([&] { return runningCount() < 2; }, kTimeoutMs);
        EXPECT_TRUE(oneEnded) << "both starts kept running";
        if (oneEnded) {
            EXPECT_EQ(runningCount(), 1);
            for (const QProcess& program : programs) {
                if (program.state() != QProcess::NotRunning) continue;
                EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
                EXPECT_EQ(program.exitCode(), 0);
            }
            // The one left is the one a start reaches.
            EXPECT_TRUE(ReopenChannel::handToRunningInstance(name, std::chrono::milliseconds(kTimeoutMs)));
        }
        for (QProcess& program : programs) {
            if (program.state() == QProcess::NotRunning) continue;
            program.terminate();
            if (!program.waitForFinished(kTimeoutMs)) {
                program.kill();
                program.waitForFinished(kTimeoutMs);
            }
        }
    }
}

}  // namespace
}  // namespace quillbeam
