// What a window costs at rest: the process's CPU time over the wall time while the onboarding
// screen, and then the editing screen, has been shown for ten seconds and nobody touches it. The
// window is the application's own, offscreen, over the demonstration world on the real event loop
// (so the screens' own motions run as they do for a user), with its settings in memory and a data
// folder of its own. CPU time is the whole process's, every thread included, as getrusage reports it.

#include "BenchmarkSummary.hpp"

#include "QuillbeamPlatform/Desktop.hpp"
#include "QuillbeamPlatform/PreferredLanguages.hpp"
#include "QuillbeamPlatform/UserDefaults.hpp"
#include "QuillbeamWispApp/Demo/DemoWorld.hpp"
#include "QuillbeamWispApp/Platform/AppBackgroundWork.hpp"
#include "QuillbeamWispApp/Platform/QtEventLoop.hpp"
#include "QuillbeamWispApp/Shell/AppRoot.hpp"
#include "QuillbeamWispApp/Shell/AppServices.hpp"
#include "QuillbeamWispApp/Shell/MainWindow.hpp"
#include "QuillbeamWispViewModels/SettingsStore.hpp"

#include <QApplication>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>

namespace quillbeam {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kShownMs = 10000;
// Long enough for the cards' entrance (under a second) and for the poll to move on (1.5 s).
constexpr int kSettleMs = 3000;
constexpr double kOnboardingGoal = 0.05;

double cpuSeconds() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

void runEventsFor(int ms) {
    QEventLoop events;
    QTimer::singleShot(ms, &events, &QEventLoop::quit);
    events.exec();
}

// One process of the application, built once: the window starts at the onboarding, since the
// demonstration's permissions are missing at start.
struct Process {
    Process() {
        window = std::make_unique<MainWindow>(context);
        window->setAttribute(Qt::WA_DeleteOnClose, false);
        window->show();
    }

    QtEventLoop loop;
    AppBackgroundWork background;
    DemoWorld demo{loop, background};
    InMemoryUserDefaults defaults;
    FixedPreferredLanguages languages{{"en-US"}};
    SettingsStore settings{defaults, languages};
    RecordingUrlOpener urls;
    FixedColorScheme colorScheme{ColorScheme::dark};
    QTemporaryDir data;
    AppContext context{AppEnvironment{
        .platform = demo.platform(defaults, languages),
        .settings = settings,
        .urls = urls,
        .colorScheme = colorScheme,
        .reduceMotion = demo.reduceMotion(),
        .dataDirectory = data.filePath(QStringLiteral("data")).toStdString(),
    }};
    std::unique_ptr<MainWindow> window;
};

std::unique_ptr<Process> process;
std::map<std::string, double> ratios;

void measureAtRest(benchmark::State& state, const std::string& name) {
    for (auto _ : state) {
        const double cpuBefore = cpuSeconds();
        const auto wallBefore = Clock::now();
        runEventsFor(kShownMs);
        const double cpu = cpuSeconds() - cpuBefore;
        const double wall = std::chrono::duration<double>(Clock::now() - wallBefore).count();
        state.SetIterationTime(wall);
        ratios[name] = cpu / wall;
    }
    state.counters["cpu_per_wall"] = ratios[name];
}

void BM_OnboardingAtRest(benchmark::State& state) {
    if (!process) process = std::make_unique<Process>();
    runEventsFor(kSettleMs);
    if (process->window->root().ready()) {
        state.SkipWithError("the window did not start at the onboarding");
        return;
    }
    measureAtRest(state, "onboarding");
}

void BM_EditingAtRest(benchmark::State& state) {
    if (!process) process = std::make_unique<Process>();
    process->demo.setGranted(DemoPermission::accessibility, true);
    process->demo.setGranted(DemoPermission::inputMonitoring, true);
    runEventsFor(kSettleMs);
    if (process->window->root().mappingScreen() == nullptr) {
        state.SkipWithError("the window did not move on to the editing screen");
        return;
    }
    measureAtRest(state, "editing");
}

BENCHMARK(BM_OnboardingAtRest)->Unit(benchmark::kSecond)->UseManualTime()->Iterations(1);
BENCHMARK(BM_EditingAtRest)->Unit(benchmark::kSecond)->UseManualTime()->Iterations(1);

void printSummary() {
    process.reset();
    if (!ratios.contains("onboarding")) return;
    std::printf("\nat rest, the process's CPU time over wall time, offscreen, %d s shown each:\n", kShownMs / 1000);
    bench::printRatio("onboarding screen", ratios["onboarding"], 1.0, kOnboardingGoal);
    if (ratios.contains("editing")) {
        bench::printFigure("editing screen", ratios["editing"]);
    }
}

}  // namespace
}  // namespace quillbeam

int main(int argc, char** argv) {
    // Offscreen and with no desktop session, whatever the caller's display.
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    QApplication app(argc, argv);
    return quillbeam::bench::runThenSummarise(argc, argv, quillbeam::printSummary);
}
