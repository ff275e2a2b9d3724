// The tap callback against a plain hash lookup, the cost every desktop event pays, with the
// allocations each path makes counted through a replaced global operator new.

#include "QuillbeamPlatform/ManualEventLoop.hpp"
#include "QuillbeamPlatform/Sim/SimWorld.hpp"
#include "QuillbeamWispCore/CGKeycodeMap.hpp"
#include "QuillbeamWispEngine/SenderResolver.hpp"
#include "QuillbeamWispEngine/TapEngine.hpp"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <new>
#include <string>
#include <unordered_map>

// The replaced operators pair malloc with free; the compiler sees only the inlined halves.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

namespace {
std::atomic<std::size_t> allocations{0};
}  // namespace

void* operator new(std::size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* memory = std::malloc(size == 0 ? 1 : size)) {
        return memory;
    }
    throw std::bad_alloc();
}
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }

namespace quillbeam {
namespace {

constexpr int padVendor = 0x0B01;
constexpr int padProduct = 0x0042;

// Creates events through the simulated world but posts nowhere, so posting costs what the engine
// does and nothing the simulated desktop does.
class DiscardingEvents final : public EventSystem {
public:
    explicit DiscardingEvents(SimWorld& world) : world_(world) {}
    std::optional<Event> createKeyboardEvent(std::uint16_t code, bool down) override {
        return world_.createKeyboardEvent(code, down);
    }
    std::optional<Event> createMouseEvent(EventType type, Point location, std::uint32_t button) override {
        return world_.createMouseEvent(type, location, button);
    }
    std::optional<Event> createSystemDefinedEvent(Point location, EventFlags flags, std::int16_t subtype,
                                                  std::int64_t data1, std::int64_t data2) override {
        return world_.createSystemDefinedEvent(location, flags, subtype, data1, data2);
    }
    std::optional<Point> pointerLocation() override { return world_.pointerLocation(); }
    std::unique_ptr<EventTap> createSessionTap(TapPlacement placement, EventMask mask,
                                               EventTap::Callback callback) override {
        return world_.createSessionTap(placement, mask, std::move(callback));
    }
    void postAtHidLevel(const Event& event) override { benchmark::DoNotOptimize(&event); }

private:
    SimWorld& world_;
};

struct Bench {
    explicit Bench(bool portable) {
        SimDeviceSpec spec = SimDeviceSpec::keyboard("Test Pad", padVendor, padProduct);
        pad = world.plug(spec);
        board = world.plug(SimDeviceSpec::keyboard());
        Platform platform = world.platform();
        Platform discarding{platform.loop,        platform.registry, platform.hid,     events,
                            platform.permissions, platform.defaults, platform.languages, platform.background};
        engine = TapEngine::create(discarding, std::make_shared<IOKitSenderResolver>(world.platform()));
        const WispDevice device{"Test Pad", padVendor, padProduct,
                                KeyLayout{{PhysicalKey{1, 0, 0, KeySignature{{Key("f1")}, false}, {}}}}};
        const Output output = Output::chord({Modifier::command}, Key("c"));
        engine->apply(MappingSet{device, Profile{Uuid::random(), "P", {KeyMapping{1, output, std::nullopt}}}, portable});
    }

    Event keyEvent(SimDeviceId device, EventType type, std::int64_t keyCode, EventFlags flags = 0) {
        Event event(type);
        event.setIntegerField(EventField::keyboardKeycode, keyCode);
        event.setIntegerField(EventField::sendingServiceId, static_cast<std::int64_t>(world.senderIds(device).front()));
        event.setFlags(flags);
        return event;
    }

    ManualEventLoop loop;
    SimWorld world{loop};
    DiscardingEvents events{world};
    SimDeviceId pad = 0;
    SimDeviceId board = 0;
    std::shared_ptr<TapEngine> engine;
};

void reportAllocations(benchmark::State& state, std::size_t before) {
    state.counters["allocs/iter"] = benchmark::Counter(static_cast<double>(allocations.load() - before),
                                                       benchmark::Counter::kAvgIterations);
}

void BM_Baseline(benchmark::State& state) {
    std::unordered_map<std::int64_t, int> senders{{0x100000A03, 1}, {0x100000A04, 1}, {0x100000A05, 1}};
    std::int64_t key = 0x100000A0F;  // a sender that is not there, as for an unmanaged device
    const std::size_t before = allocations.load();
    for (auto _ : state) {
        // The key is opaque each round, so the lookup cannot be hoisted out of the loop.
        benchmark::DoNotOptimize(key);
        benchmark::DoNotOptimize(senders.find(key));
    }
    reportAllocations(state, before);
}

void BM_UnmanagedDevice(benchmark::State& state) {
    Bench bench(false);
    Event event = bench.keyEvent(bench.board, EventType::keyDown, 122);
    const std::size_t before = allocations.load();
    for (auto _ : state) {
        auto result = bench.engine->handle(std::move(event));
        event = std::move(*result);
    }
    reportAllocations(state, before);
}

void BM_NormalisedModifier(benchmark::State& state) {
    Bench bench(true);
    const auto right = CGKeycodeMap::modifier("right_command").value();
    Event event = bench.keyEvent(bench.pad, EventType::flagsChanged, right.keyCode, right.generic | right.device);
    const std::size_t before = allocations.load();
    for (auto _ : state) {
        auto result = bench.engine->handle(std::move(event));
        event = std::move(*result);
        // Back to the pad's own key for the next round.
        event.setIntegerField(EventField::keyboardKeycode, right.keyCode);
        event.setFlags(right.generic | right.device);
    }
    reportAllocations(state, before);
}

// One press and its release: the press fires the action, the release is swallowed.
void BM_FiredSingleKeyAction(benchmark::State& state) {
    Bench bench(false);
    Event down = bench.keyEvent(bench.pad, EventType::keyDown, 122);
    Event up = bench.keyEvent(bench.pad, EventType::keyUp, 122);
    const std::size_t before = allocations.load();
    for (auto _ : state) {
        benchmark::DoNotOptimize(bench.engine->handle(down));
        benchmark::DoNotOptimize(bench.engine->handle(up));
    }
    reportAllocations(state, before);
}

// Medians of several repetitions: the ratios should not hang on one noisy run.
BENCHMARK(BM_Baseline)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_UnmanagedDevice)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_NormalisedModifier)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_FiredSingleKeyAction)->Repetitions(5)->ReportAggregatesOnly(true);

// Prints each benchmark's time as a ratio to the baseline's, measured in the same run.
class RatioReporter final : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (median || (run.run_type == Run::RT_Iteration && !times_.contains(run.run_name.function_name))) {
                times_[run.run_name.function_name] = run.GetAdjustedRealTime();
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void printRatios() const {
        const auto baseline = times_.find("BM_Baseline");
        if (baseline == times_.end() || baseline->second <= 0) {
            return;
        }
        std::printf("\nratio to the unordered_map lookup baseline:\n");
        for (const auto& [name, time] : times_) {
            std::printf("  %-28s %6.2fx\n", name.c_str(), time / baseline->second);
        }
    }

private:
    std::map<std::string, double> times_;
};

}  // namespace
}  // namespace quillbeam

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    quillbeam::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatios();
    benchmark::Shutdown();
    return 0;
}
