#pragma once

// What the benchmark programs share: allocations counted through a replaced global operator new,
// and a closing report of each path's time per event as a ratio to the baseline measured in the
// same run, next to its goal. Include it in exactly one source of a program: it replaces the
// global allocation functions.

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <new>
#include <string>
#include <utility>
#include <vector>

// The replacements pair malloc with free; the compiler sees only the inlined halves.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

namespace quillbeam::bench {
inline std::atomic<long long> allocations{0};
}  // namespace quillbeam::bench

void* operator new(std::size_t size) {
    quillbeam::bench::allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* memory = std::malloc(size == 0 ? 1 : size)) {
        return memory;
    }
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    quillbeam::bench::allocations.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(size == 0 ? 1 : size);
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t) noexcept { std::free(memory); }

namespace quillbeam::bench {

inline constexpr const char* allocationCounter = "allocs/iter";

// Counts the allocations of a benchmark's timed loop, per iteration, from construction to the end
// of the scope.
class AllocationCount {
public:
    explicit AllocationCount(benchmark::State& state) : state_(state), start_(allocations.load()) {}
    ~AllocationCount() {
        state_.counters[allocationCounter] = benchmark::Counter(static_cast<double>(allocations.load() - start_),
                                                                benchmark::Counter::kAvgIterations);
    }
    AllocationCount(const AllocationCount&) = delete;
    AllocationCount& operator=(const AllocationCount&) = delete;

private:
    benchmark::State& state_;
    long long start_;
};

// One path measured against the baseline: its benchmark, its name in the report, the goal for its
// time per event and how many events one iteration handles.
struct Goal {
    std::string benchmark;
    std::string label;
    double limit;
    int events;
};

class RatioReporter final : public benchmark::ConsoleReporter {
public:
    RatioReporter(std::string baseline, std::vector<Goal> goals)
        : baseline_(std::move(baseline)), goals_(std::move(goals)) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred) continue;
            // With repetitions the median stands for the run; without, the one run does.
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            const std::string& name = run.run_name.function_name;
            if (!median && (run.run_type != Run::RT_Iteration || measured_.contains(name))) continue;
            Measured& measured = measured_[name];
            measured.nanoseconds = run.GetAdjustedRealTime() * nanosecondsPer(run.time_unit);
            const auto counter = run.counters.find(allocationCounter);
            measured.allocations = counter == run.counters.end() ? 0 : counter->second.value;
        }
    }

    void Finalize() override {
        ConsoleReporter::Finalize();
        const auto baseline = measured_.find(baseline_);
        if (baseline == measured_.end() || baseline->second.nanoseconds <= 0) return;
        std::printf("\nper event, as a ratio to the baseline hash lookup of this run (%.2f ns):\n",
                    baseline->second.nanoseconds);
        for (const Goal& goal : goals_) {
            const auto it = measured_.find(goal.benchmark);
            if (it == measured_.end()) continue;
            const double ratio = it->second.nanoseconds / goal.events / baseline->second.nanoseconds;
            const std::string label = goal.label + ":";
            std::printf("  %-26s %6.2fx (goal <= %gx) %-4s  %.2f allocations per event\n", label.c_str(), ratio,
                        goal.limit, ratio <= goal.limit ? "ok" : "OVER", it->second.allocations / goal.events);
        }
    }

private:
    struct Measured {
        double nanoseconds = 0;
        double allocations = 0;  // per iteration
    };

    static double nanosecondsPer(benchmark::TimeUnit unit) {
        switch (unit) {
            case benchmark::kNanosecond: return 1;
            case benchmark::kMicrosecond: return 1e3;
            case benchmark::kMillisecond: return 1e6;
            case benchmark::kSecond: return 1e9;
        }
        return 1;
    }

    std::string baseline_;
    std::vector<Goal> goals_;
    std::map<std::string, Measured> measured_;
};

// The usual benchmark main with the ratio report.
inline int runWithRatios(int argc, char** argv, RatioReporter& reporter) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}

}  // namespace quillbeam::bench
