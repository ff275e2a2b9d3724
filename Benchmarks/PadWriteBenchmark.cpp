// The pad write of the example modes (P: key 1 types "a", key 2 is Command+C; M: nothing; R: key 3
// is F1, which the firmware cannot play) over a real pseudo-terminal to the emulated firmware,
// with the link's own timing, against the floor its protocol sets: the settle time, the pause
// after every frame and the two firmware checks' round trips.

#include "BenchmarkSummary.hpp"

#include "QuillbeamPlatform/ManualEventLoop.hpp"
#include "QuillbeamPlatform/Sim/EmulatedTryad.hpp"
#include "QuillbeamPlatform/Sim/SimWorld.hpp"
#include "QuillbeamPlatform/ThreadBackgroundWork.hpp"
#include "QuillbeamWispEngine/TryadLinking.hpp"
#include "QuillbeamWispEngine/TryadSerialLink.hpp"
#include "QuillbeamWispViewModels/PortableWriteViewModel.hpp"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace quillbeam {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using ModeMappings = PortableWriteViewModel::ModeMappings;
using WriteStatus = PortableWriteViewModel::WriteStatus;

const std::vector<ModeMappings> kExampleModes{
    {"P", {{2, Output::chord({Modifier::command}, Key("c")), std::nullopt}, {1, Output::sequence({Key("a")}), std::nullopt}}},
    {"M", {}},
    {"R", {{3, Output::chord({}, Key("f1")), std::nullopt}}},
};
const WriteStatus kWritten = WriteStatus::done("1.0.0", {"P", "R"}, {{"R", {3}}});

double milliseconds(Clock::duration duration) { return std::chrono::duration<double, std::milli>(duration).count(); }

// What the summary compares, gathered over the iterations.
struct Samples {
    std::vector<double> writeMs;
    std::vector<double> roundTripMs;
    std::size_t setFrames = 0;
};
Samples samples;

struct Desk {
    ManualEventLoop loop;
    SimWorld world{loop};
    EmulatedTryad pad{world};
};

// One firmware query and its reply on the port, the reply awaited without any pause: what a check
// costs at the least.
bool roundTrip(int fd) {
    ::tcflush(fd, TCIFLUSH);
    const std::string_view query = TryadLink::firmwareQuery;
    if (::write(fd, query.data(), query.size()) != static_cast<ssize_t>(query.size())) return false;
    std::string received;
    std::array<char, 512> buffer{};
    const auto deadline = Clock::now() + 3s;
    while (Clock::now() < deadline) {
        pollfd ready{fd, POLLIN, 0};
        if (::poll(&ready, 1, 100) <= 0) continue;
        const ssize_t count = ::read(fd, buffer.data(), buffer.size());
        if (count <= 0) continue;
        received.append(buffer.data(), static_cast<std::size_t>(count));
        if (TryadSerialLink::parse(received, query)) return true;
    }
    return false;
}

void BM_FirmwareRoundTrip(benchmark::State& state) {
    Desk desk;
    const int fd = ::open(desk.pad.portPath().c_str(), O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        state.SkipWithError("cannot open the emulated pad's port");
        return;
    }
    termios attributes{};
    ::tcgetattr(fd, &attributes);
    ::cfmakeraw(&attributes);
    ::tcsetattr(fd, TCSANOW, &attributes);
    for (auto _ : state) {
        const auto start = Clock::now();
        if (!roundTrip(fd)) {
            state.SkipWithError("the emulated pad did not answer");
            break;
        }
        samples.roundTripMs.push_back(milliseconds(Clock::now() - start));
    }
    ::close(fd);
}

// The whole write as the write panel starts it: the view model's background work, the link with
// its own timing, and the outcome published on the main loop.
void BM_PadWrite(benchmark::State& state) {
    Desk desk;
    ThreadBackgroundWork background;
    PortableWriteViewModel model(std::make_shared<TryadSerialLink>(desk.world), desk.loop, background);
    for (auto _ : state) {
        const std::size_t framesBefore = desk.pad.frames().size();
        const auto start = Clock::now();
        model.writeAll(kExampleModes);
        if (!desk.loop.waitForPosted(20000ms)) {
            state.SkipWithError("the write did not end");
            break;
        }
        desk.loop.runUntilIdle();
        const auto elapsed = Clock::now() - start;
        if (model.status() != kWritten) {
            state.SkipWithError("the write did not succeed");
            break;
        }
        samples.writeMs.push_back(milliseconds(elapsed));
        // Everything but the two firmware queries.
        samples.setFrames = desk.pad.frames().size() - framesBefore - 2;
    }
    state.counters["frames"] = static_cast<double>(samples.setFrames);
}

BENCHMARK(BM_FirmwareRoundTrip)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(50);
BENCHMARK(BM_PadWrite)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(7);

void printSummary() {
    if (samples.writeMs.empty() || samples.roundTripMs.empty()) return;
    const TryadSerialLink::Timing timing;
    const double settleMs = milliseconds(timing.settle);
    const double framePauseMs = milliseconds(timing.framePause);
    const double roundTripMs = bench::median(samples.roundTripMs);
    const double floorMs = settleMs + static_cast<double>(samples.setFrames) * framePauseMs + 2 * roundTripMs;
    const double writeMs = bench::median(samples.writeMs);
    std::printf("\npad write of the example modes over the pseudo-terminal (medians):\n");
    std::printf("  measured:                    %8.1f ms\n", writeMs);
    std::printf("  floor:                       %8.1f ms = settle %.0f ms + %zu frames x %.0f ms + 2 round trips x %.2f ms\n",
                floorMs, settleMs, samples.setFrames, framePauseMs, roundTripMs);
    bench::printRatio("write against its floor", writeMs, floorMs, 1.05);
}

}  // namespace
}  // namespace quillbeam

int main(int argc, char** argv) { return quillbeam::bench::runThenSummarise(argc, argv, quillbeam::printSummary); }
