// Starts racing over one reopen channel in real processes: the probe (a start reduced to its
// channel) and the built program. Every wait is on a process or its output, bounded.

#include "QuillbeamWispAppTests/Shell/ChildProcess.hpp"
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

// One probe, read line by line; ended if the test leaves it running.
class Probe {
public:
    Probe(const QString& name, const char* mode) {
        process().start(QStringLiteral(QUILLBEAM_REOPEN_PROBE), {name, QString::fromLatin1(mode)});
    }

    // The next line it says, or empty when it says none in time.
    std::string nextLine() {
        static_cast<void>(QTest::qWaitFor([this] { return process().canReadLine() || !running(); },
                        kTimeoutMs));
        if (!process().canReadLine()) return {};
        return process().readLine().trimmed().toStdString();
    }
    void tell(const char* line) {
        process().write(line);
        process().write("\n");
        process().waitForBytesWritten(kTimeoutMs);
    }
    void endInput() { process().closeWriteChannel(); }
    // True when it ended by itself with status 0.
    bool endsWell() {
        const bool ended = !running() || process().waitForFinished(kTimeoutMs);
        return ended && process().exitStatus() == QProcess::NormalExit && process().exitCode() == 0;
    }
    void killHard() {
        ::kill(static_cast<pid_t>(process().processId()), SIGKILL);
        process().waitForFinished(kTimeoutMs);
    }
    [[nodiscard]] bool running() const { return child_.running(); }

private:
    QProcess& process() { return child_.process(); }

    testing::Child child_;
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

        std::array<testing::Child, 2> programs;
        for (testing::Child& program : programs) program.process().setProcessEnvironment(environment);
        for (testing::Child& program : programs) program.process().start(QStringLiteral(QUILLBEAM_EXECUTABLE), {});
        for (testing::Child& program : programs) ASSERT_TRUE(program.process().waitForStarted(kTimeoutMs));

        const auto runningCount = [&programs] {
            int running = 0;
            for (const testing::Child& program : programs) running += program.running() ? 1 : 0;
            return running;
        };
        const bool oneEnded = QTest::qWaitFor([&] { return runningCount() < 2; }, kTimeoutMs);
        EXPECT_TRUE(oneEnded) << "both starts kept running";
        if (oneEnded) {
            EXPECT_EQ(runningCount(), 1);
            for (const testing::Child& program : programs) {
                if (program.running()) continue;
                EXPECT_EQ(program.process().exitStatus(), QProcess::NormalExit);
                EXPECT_EQ(program.process().exitCode(), 0);
            }
            // The one left is the one a start reaches.
            EXPECT_TRUE(ReopenChannel::handToRunningInstance(name, std::chrono::milliseconds(kTimeoutMs)));
        }
    }
}

}  // namespace
}  // namespace quillbeam
