// From starting the application to its window's first painted frame, against a Qt window with a few
// labels in the application's fonts started the same way (the bare window without them is shown as
// a figure), and the peak resident memory of each. All run on Qt's offscreen platform
// with a home of their own; the first flush of the window named "mainWindow" to the platform, as
// Qt's painting log reports it, marks the frame. The process then ends, so its peak is that of its
// start.

#include "BenchmarkSummary.hpp"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

extern char** environ;

namespace quillbeam {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr auto kFirstPaintTimeout = 30s;
constexpr auto kEndTimeout = 5s;
// Qt's painting log writes this line when a window's backing store goes to the screen.
constexpr std::string_view kFlushLine = "qt.widgets.painting: Flushing QRegion";
constexpr std::string_view kWindowName = "name=\"mainWindow\"";

struct Start {
    double firstPaintMs = 0;
    double peakResidentMiB = 0;
};

// A home, configuration, data and runtime folder of the started program's own, removed afterwards.
class ScratchHome {
public:
    ScratchHome() {
        std::string pattern = (std::filesystem::temp_directory_path() / "quillbeam-start-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) return;
        root_ = pattern;
        for (const char* folder : {"home", "config", "data", "cache", "runtime"}) {
            std::filesystem::create_directories(root_ / folder);
        }
        std::filesystem::permissions(root_ / "runtime", std::filesystem::perms::owner_all);
    }
    ~ScratchHome() {
        std::error_code ignored;
        if (!root_.empty()) std::filesystem::remove_all(root_, ignored);
    }
    ScratchHome(const ScratchHome&) = delete;
    ScratchHome& operator=(const ScratchHome&) = delete;

    [[nodiscard]] bool valid() const { return !root_.empty(); }

    // The caller's environment without anything that leads to the user's files, desktop or
    // session bus, and with the offscreen platform and the painting log.
    [[nodiscard]] std::vector<std::string> environment() const {
        static const std::array<std::string_view, 14> dropped{
            "HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME", "XDG_RUNTIME_DIR",
            "DBUS_SESSION_BUS_ADDRESS", "DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "QT_LOGGING_RULES",
            "QT_LOGGING_CONF", "QT_MESSAGE_PATTERN", "QT_SCALE_FACTOR"};
        std::vector<std::string> result;
        for (char** entry = environ; *entry != nullptr; ++entry) {
            const std::string_view variable(*entry);
            const std::string_view name = variable.substr(0, variable.find('='));
            if (std::find(dropped.begin(), dropped.end(), name) == dropped.end()) result.emplace_back(variable);
        }
        result.push_back("HOME=" + (root_ / "home").string());
        result.push_back("XDG_CONFIG_HOME=" + (root_ / "config").string());
        result.push_back("XDG_DATA_HOME=" + (root_ / "data").string());
        result.push_back("XDG_CACHE_HOME=" + (root_ / "cache").string());
        result.push_back("XDG_RUNTIME_DIR=" + (root_ / "runtime").string());
        result.emplace_back("QT_QPA_PLATFORM=offscreen");
        result.emplace_back("QT_LOGGING_RULES=qt.widgets.painting=true");
        return result;
    }

private:
    std::filesystem::path root_;
};

// Reads the program's error output line by line until the flush of its window shows up.
bool awaitFirstFlush(int fd, Clock::time_point deadline) {
    std::string line;
    std::array<char, 65536> buffer{};
    while (Clock::now() < deadline) {
        pollfd ready{fd, POLLIN, 0};
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (::poll(&ready, 1, static_cast<int>(std::max<std::int64_t>(left.count(), 1))) <= 0) continue;
        const ssize_t count = ::read(fd, buffer.data(), buffer.size());
        if (count <= 0) return false;  // the program ended
        for (std::size_t i = 0; i < static_cast<std::size_t>(count); ++i) {
            if (buffer[i] != '\n') {
                line.push_back(buffer[i]);
                continue;
            }
            if (line.starts_with(kFlushLine) && line.find(kWindowName) != std::string::npos) return true;
            line.clear();
        }
    }
    return false;
}

// Ends the program: asked first, then killed when it does not go in time. Answers its usage.
std::optional<rusage> end(pid_t pid) {
    ::kill(pid, SIGTERM);
    const auto deadline = Clock::now() + kEndTimeout;
    rusage usage{};
    int status = 0;
    for (;;) {
        const pid_t ended = ::wait4(pid, &status, WNOHANG, &usage);
        if (ended == pid) return usage;
        if (ended < 0) return std::nullopt;
        if (Clock::now() >= deadline) {
            ::kill(pid, SIGKILL);
            if (::wait4(pid, &status, 0, &usage) == pid) return usage;
            return std::nullopt;
        }
        std::this_thread::sleep_for(5ms);
    }
}

std::optional<Start> startToFirstPaint(const char* program) {
    ScratchHome home;
    if (!home.valid()) return std::nullopt;
    std::vector<std::string> variables = home.environment();
    std::vector<char*> environment;
    for (std::string& variable : variables) environment.push_back(variable.data());
    environment.push_back(nullptr);

    std::array<int, 2> errors{};
    if (::pipe2(errors.data(), O_CLOEXEC) != 0) return std::nullopt;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, errors[1], STDERR_FILENO);
    std::array<char*, 2> arguments{const_cast<char*>(program), nullptr};

    const auto started = Clock::now();
    pid_t pid = 0;
    const int spawned = ::posix_spawn(&pid, program, &actions, nullptr, arguments.data(), environment.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(errors[1]);
    if (spawned != 0) {
        ::close(errors[0]);
        return std::nullopt;
    }
    const bool painted = awaitFirstFlush(errors[0], started + kFirstPaintTimeout);
    const auto paintedAt = Clock::now();
    const std::optional<rusage> usage = end(pid);
    ::close(errors[0]);
    if (!painted || !usage) return std::nullopt;
    // ru_maxrss counts kibibytes.
    return Start{std::chrono::duration<double, std::milli>(paintedAt - started).count(),
                 static_cast<double>(usage->ru_maxrss) / 1024.0};
}

std::map<std::string, std::vector<Start>> starts;

void measureStarts(benchmark::State& state, const char* program, const std::string& name) {
    // One start first, so that neither pays for a cold file cache.
    if (!startToFirstPaint(program)) {
        state.SkipWithError((std::string("no first paint from ") + program).c_str());
        return;
    }
    for (auto _ : state) {
        const auto start = startToFirstPaint(program);
        if (!start) {
            state.SkipWithError((std::string("no first paint from ") + program).c_str());
            break;
        }
        state.SetIterationTime(start->firstPaintMs / 1000.0);
        starts[name].push_back(*start);
    }
    std::vector<double> peaks;
    for (const Start& start : starts[name]) peaks.push_back(start.peakResidentMiB);
    state.counters["peak_RSS_MiB"] = bench::median(peaks);
}

void BM_BareQtWindow(benchmark::State& state) { measureStarts(state, QUILLBEAM_BARE_WINDOW, "bare"); }
void BM_TextQtWindow(benchmark::State& state) { measureStarts(state, QUILLBEAM_TEXT_WINDOW, "text"); }
void BM_Application(benchmark::State& state) { measureStarts(state, QUILLBEAM_EXECUTABLE, "app"); }

BENCHMARK(BM_BareQtWindow)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(9);
BENCHMARK(BM_TextQtWindow)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(9);
BENCHMARK(BM_Application)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(9);

void printSummary() {
    const auto medianOf = [](const std::string& name, double Start::* field) {
        std::vector<double> values;
        for (const Start& start : starts[name]) values.push_back(start.*field);
        return bench::median(values);
    };
    if (starts["app"].empty()) return;
    std::printf("\nstart to the first painted frame, offscreen (medians):\n");
    for (const auto& [name, label] : {std::pair{"bare", "bare Qt window:"}, std::pair{"text", "Qt window with text:"},
                                      std::pair{"app", "application:"}}) {
        if (starts[name].empty()) continue;
        std::printf("  %-28s %8.1f ms, peak resident %6.1f MiB\n", label, medianOf(name, &Start::firstPaintMs),
                    medianOf(name, &Start::peakResidentMiB));
    }
    const double app = medianOf("app", &Start::firstPaintMs);
    // A window with nothing in it pays neither for fonts nor for shaping: a figure, not a goal.
    if (!starts["bare"].empty()) {
        bench::printFigure("application against bare", app / medianOf("bare", &Start::firstPaintMs));
    }
    if (starts["text"].empty()) return;
    bench::printRatio("first frame against text", app, medianOf("text", &Start::firstPaintMs), 1.5);
    bench::printRatio("peak resident against text", medianOf("app", &Start::peakResidentMiB),
                      medianOf("text", &Start::peakResidentMiB), 1.3);
}

}  // namespace
}  // namespace quillbeam

int main(int argc, char** argv) { return quillbeam::bench::runThenSummarise(argc, argv, quillbeam::printSummary); }
