// The tap decision engine runs inside the event-tap callback for every event of a managed device:
// its paths are measured against one plain hash lookup, and allocations on them are counted.

#include "QuillbeamWispCore/MappingTable.hpp"
#include "QuillbeamWispCore/TapProcessor.hpp"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <new>
#include <string>
#include <unordered_map>
#include <vector>

// The replacements below pair malloc with free on purpose; GCC cannot see that once they are inlined.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace {
std::atomic<long long> allocations{0};
}

void* operator new(std::size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    allocations.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(size ? size : 1);
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace quillbeam {
namespace {

using namespace std::chrono_literals;
using Clock = TapProcessor::Clock;

const DeviceIdentity kPad{777, 888};
const Output kCopy = Output::chord({Modifier::command}, Key("c"));

// Allocations per iteration, as a counter of the run.
class AllocationCount {
public:
    explicit AllocationCount(benchmark::State& state) : state_(state), start_(allocations.load()) {}
    ~AllocationCount() {
        state_.counters["allocs/op"] = benchmark::Counter(double(allocations.load() - start_) / double(state_.iterations()));
    }

private:
    benchmark::State& state_;
    long long start_;
};

TapProcessor& processor() {
    static TapProcessor* p = [] {
        MappingTable::CompiledIdentity e;
        e.chords.push_back({{"a", "s"}, kCopy});
        e.chords.push_back({{"d", "f"}, kCopy});
        e.singles.insert_or_assign("f1", MappingTable::SingleAction::fire(kCopy));
        e.singles.insert_or_assign("left_control", MappingTable::SingleAction::swallow());
        e.normalization["right_command"] = "left_command";
        e.normalization["right_shift"] = "left_shift";
        auto* processor = new TapProcessor(500ms);
        processor->setTable(MappingTable{{{kPad, e}}});
        std::unordered_map<std::int64_t, DeviceIdentity> senders;
        for (std::int64_t id = 1; id <= 8; ++id) senders[id] = kPad;
        processor->setSenders(std::move(senders));
        return processor;
    }();
    return *p;
}

void BM_BaselineHashLookup(benchmark::State& state) {
    std::unordered_map<std::int64_t, int> map;
    for (std::int64_t id = 1; id <= 8; ++id) map[id * 4294967311LL] = int(id);
    std::int64_t key = 5 * 4294967311LL;
    AllocationCount count(state);
    for (auto _ : state) {
        benchmark::DoNotOptimize(key);
        auto it = map.find(key);
        benchmark::DoNotOptimize(it);
    }
}
BENCHMARK(BM_BaselineHashLookup);

// Runs the events through the shared processor once per iteration.
void processEach(benchmark::State& state, const std::vector<TapEvent>& events) {
    TapProcessor& p = processor();
    const auto now = Clock::now();
    AllocationCount count(state);
    for (auto _ : state) {
        for (const TapEvent& event : events) {
            TapActions actions = p.process(event, now);
            benchmark::DoNotOptimize(actions);
        }
    }
}

void BM_UnresolvedSender(benchmark::State& state) { processEach(state, {{424242, TapEvent::Kind::keyDown, "a"}}); }
BENCHMARK(BM_UnresolvedSender);

void BM_NormalisedModifier(benchmark::State& state) {
    processEach(state, {{1, TapEvent::Kind::keyDown, "right_command"}});
}
BENCHMARK(BM_NormalisedModifier);

// One iteration is the press that fires and its release.
void BM_SingleFires(benchmark::State& state) {
    processEach(state, {{2, TapEvent::Kind::keyDown, "f1"}, {2, TapEvent::Kind::keyUp, "f1"}});
}
BENCHMARK(BM_SingleFires);

// One iteration is both presses (the second completes the chord) and both releases.
void BM_ChordCompletes(benchmark::State& state) {
    processEach(state, {{3, TapEvent::Kind::keyDown, "a"},
                        {3, TapEvent::Kind::keyDown, "s"},
                        {3, TapEvent::Kind::keyUp, "a"},
                        {3, TapEvent::Kind::keyUp, "s"}});
}
BENCHMARK(BM_ChordCompletes);

MappingSet boundSet(int vendorId, int keys, const char* mode) {
    WispDevice device{"pad", vendorId, 1, {}};
    Profile profile{Uuid::random(), mode, {}};
    for (int id = 1; id <= keys; ++id) {
        std::string name = std::to_string(id);
        name.insert(name.begin(), 'k');
        const bool chord = id % 2 == 0;
        device.layout.keys.push_back(PhysicalKey{id, 0, id - 1,
                                                 chord ? KeySignature{{Key(name), Key("left_control")}, true}
                                                       : KeySignature{{Key(name)}, false},
                                                 {}});
        profile.mappings.push_back({id, Output::chord({Modifier::command, Modifier::shift}, Key("c")), std::nullopt});
    }
    return MappingSet{device, profile, false};
}

void BM_CompileThreeModesOfThreeKeys(benchmark::State& state) {
    const std::vector<MappingSet> sets{boundSet(11, 3, "P"), boundSet(12, 3, "M"), boundSet(13, 3, "R")};
    for (auto _ : state) {
        MappingTable table = MappingTable::compile(sets);
        benchmark::DoNotOptimize(table);
    }
}
BENCHMARK(BM_CompileThreeModesOfThreeKeys);

void BM_CompileThousandMappings(benchmark::State& state) {
    const std::vector<MappingSet> sets{boundSet(11, 1000, "P")};
    for (auto _ : state) {
        MappingTable table = MappingTable::compile(sets);
        benchmark::DoNotOptimize(table);
    }
}
BENCHMARK(BM_CompileThousandMappings)->Unit(benchmark::kMicrosecond);

// Prints each path's time as a multiple of the baseline after the usual console report.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred) continue;
            // With repetitions the median stands for the run; without, the one run does.
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (run.run_type == Run::RT_Iteration && nanoseconds_.count(run.run_name.function_name)) continue;
            if (run.run_type != Run::RT_Iteration && !median) continue;
            nanoseconds_[run.run_name.function_name] = run.GetAdjustedRealTime() * timeUnitToNanoseconds(run.time_unit);
        }
    }

    void Finalize() override {
        ConsoleReporter::Finalize();
        const auto baseline = nanoseconds_.find("BM_BaselineHashLookup");
        if (baseline == nanoseconds_.end() || baseline->second <= 0) return;
        struct Goal {
            const char* name;
            double limit;
            int events;  // process calls per iteration
        };
        std::printf("\nratio to the baseline hash lookup (%.2f ns):\n", baseline->second);
        for (const Goal goal : {Goal{"BM_UnresolvedSender", 2, 1}, Goal{"BM_NormalisedModifier", 10, 1},
                                Goal{"BM_SingleFires", 10, 2}, Goal{"BM_ChordCompletes", 10, 4}}) {
            const auto it = nanoseconds_.find(goal.name);
            if (it == nanoseconds_.end()) continue;
            const double perEvent = it->second / goal.events / baseline->second;
            std::printf("  %-24s %6.2fx per event, %6.2fx per iteration of %d events  (goal %.0fx per event) %s\n",
                        goal.name, perEvent, it->second / baseline->second, goal.events, goal.limit,
                        perEvent <= goal.limit ? "ok" : "OVER");
        }
    }

private:
    static double timeUnitToNanoseconds(benchmark::TimeUnit unit) {
        switch (unit) {
            case benchmark::kNanosecond: return 1;
            case benchmark::kMicrosecond: return 1e3;
            case benchmark::kMillisecond: return 1e6;
            case benchmark::kSecond: return 1e9;
        }
        return 1;
    }

    std::map<std::string, double> nanoseconds_;
};

}  // namespace
}  // namespace quillbeam

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    quillbeam::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
