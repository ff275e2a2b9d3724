// The tap callback against a plain hash lookup, the cost every desktop event pays, with the
// allocations each path makes counted through a replaced global operator new.

#include "BenchmarkReport.hpp"

#include "QuillbeamPlatform/ManualEventLoop.hpp"
#include "QuillbeamPlatform/Sim/SimWorld.hpp"
#include "QuillbeamWispCore/CGKeycodeMap.hpp"
#include "QuillbeamWispEngine/SenderResolver.hpp"
#include "QuillbeamWispEngine/TapEngine.hpp"

#include <benchmark/benchmark.h>

#include <memory>
#include <unordered_map>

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

using bench::AllocationCount;

void BM_Baseline(benchmark::State& state) {
    std::unordered_map<std::int64_t, int> senders{{0x100000A03, 1}, {0x100000A04, 1}, {0x100000A05, 1}};
    std::int64_t key = 0x100000A0F;  // a sender that is not there, as for an unmanaged device
    AllocationCount count(state);
    for (auto _ : state) {
        // The key is opaque each round, so the lookup cannot be hoisted out of the loop.
        benchmark::DoNotOptimize(key);
        benchmark::DoNotOptimize(senders.find(key));
    }
}

// Each round hands the callback a copy of the same event, as the tap passes it one by value.
void BM_UnmanagedDevice(benchmark::State& state) {
    Bench bench(false);
    const Event event = bench.keyEvent(bench.board, EventType::keyDown, 122);
    AllocationCount count(state);
    for (auto _ : state) {
        benchmark::DoNotOptimize(bench.engine->handle(event));
    }
}

// The press of the pad's right command, let through as left command.
void BM_NormalisedModifier(benchmark::State& state) {
    Bench bench(true);
    const auto right = CGKeycodeMap::modifier("right_command").value();
    const Event event = bench.keyEvent(bench.pad, EventType::flagsChanged, right.keyCode, right.generic | right.device);
    AllocationCount count(state);
    for (auto _ : state) {
        benchmark::DoNotOptimize(bench.engine->handle(event));
    }
}

// One press and its release: the press fires the action, the release is swallowed.
void BM_FiredSingleKeyAction(benchmark::State& state) {
    Bench bench(false);
    const Event down = bench.keyEvent(bench.pad, EventType::keyDown, 122);
    const Event up = bench.keyEvent(bench.pad, EventType::keyUp, 122);
    AllocationCount count(state);
    for (auto _ : state) {
        benchmark::DoNotOptimize(bench.engine->handle(down));
        benchmark::DoNotOptimize(bench.engine->handle(up));
    }
}

// Medians of several repetitions: the ratios should not hang on one noisy run.
BENCHMARK(BM_Baseline)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_UnmanagedDevice)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_NormalisedModifier)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_FiredSingleKeyAction)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace
}  // namespace quillbeam

int main(int argc, char** argv) {
    quillbeam::bench::RatioReporter reporter("BM_Baseline",
                                             {{"BM_UnmanagedDevice", "unmanaged event", 3, 1},
                                              {"BM_NormalisedModifier", "normalised modifier", 15, 1},
                                              {"BM_FiredSingleKeyAction", "fired single key action", 40, 2}});
    return quillbeam::bench::runWithRatios(argc, argv, reporter);
}
