// The tap decision engine runs inside the event-tap callback for every event of a managed device:
// its paths are measured against one plain hash lookup, and allocations on them are counted.

#include "BenchmarkReport.hpp"

#include "QuillbeamWispCore/MappingTable.hpp"
#include "QuillbeamWispCore/TapProcessor.hpp"

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <unordered_map>
#include <vector>

namespace quillbeam {
namespace {

using namespace std::chrono_literals;
using Clock = TapProcessor::Clock;

const DeviceIdentity kPad{777, 888};
const Output kCopy = Output::chord({Modifier::command}, Key("c"));

using bench::AllocationCount;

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
BENCHMARK(BM_BaselineHashLookup)->Repetitions(5)->ReportAggregatesOnly(true);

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
BENCHMARK(BM_UnresolvedSender)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_NormalisedModifier(benchmark::State& state) {
    processEach(state, {{1, TapEvent::Kind::keyDown, "right_command"}});
}
BENCHMARK(BM_NormalisedModifier)->Repetitions(5)->ReportAggregatesOnly(true);

// One iteration is the press that fires and its release.
void BM_SingleFires(benchmark::State& state) {
    processEach(state, {{2, TapEvent::Kind::keyDown, "f1"}, {2, TapEvent::Kind::keyUp, "f1"}});
}
BENCHMARK(BM_SingleFires)->Repetitions(5)->ReportAggregatesOnly(true);

// One iteration is both presses (the second completes the chord) and both releases.
void BM_ChordCompletes(benchmark::State& state) {
    processEach(state, {{3, TapEvent::Kind::keyDown, "a"},
                        {3, TapEvent::Kind::keyDown, "s"},
                        {3, TapEvent::Kind::keyUp, "a"},
                        {3, TapEvent::Kind::keyUp, "s"}});
}
BENCHMARK(BM_ChordCompletes)->Repetitions(5)->ReportAggregatesOnly(true);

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

}  // namespace
}  // namespace quillbeam

int main(int argc, char** argv) {
    quillbeam::bench::RatioReporter reporter("BM_BaselineHashLookup",
                                             {{"BM_UnresolvedSender", "unresolved sender", 2, 1},
                                              {"BM_NormalisedModifier", "normalised modifier", 10, 1},
                                              {"BM_SingleFires", "fired single key", 10, 2},
                                              {"BM_ChordCompletes", "completed chord", 10, 4}});
    return quillbeam::bench::runWithRatios(argc, argv, reporter);
}
