#include "QuillbeamWispCore/TapProcessor.hpp"

#include "QuillbeamWispCoreTests/TapStream.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

namespace quillbeam {
namespace {

using namespace std::chrono_literals;
using Clock = TapProcessor::Clock;

// The keys a hand can press. The left command and shift keys are left out: normalisation sends the
// right ones under their names, and one key down twice on the desktop is no fault of the engine.
const std::vector<std::string> kKeys{"a", "s", "d", "x", "f1", "z", "right_command", "right_shift",
                                     "mute", "button3", "q"};
const std::vector<DeviceIdentity> kIdentities{{1, 1}, {2, 2}, {3, 3}};
// Senders 1 and 2 are two services of the first device; sender 5 is never resolved.
const std::map<std::int64_t, DeviceIdentity> kServices{
    {1, kIdentities[0]}, {2, kIdentities[0]}, {3, kIdentities[1]}, {4, kIdentities[2]}};
constexpr std::int64_t kSenders = 5;
constexpr Clock::duration kWindow = 500ms;

// Random streams of what a hand does on the devices (presses, autorepeat, releases), mixed with
// flushes, new tables, resolutions and pauses, carried out as the event tap does: what the desktop
// sees is the intercepted event when it goes on, then the events posted for it. For every key the
// desktop saw go down it sees exactly one release, and none without a press.
class DesktopModel {
public:
    explicit DesktopModel(unsigned seed) : rng_(seed) {}

    void run(int steps) {
        processor_.setTable(randomTable());
        resolve();
        for (int i = 0; i < steps && !testing::Test::HasFailure(); ++i) {
            SCOPED_TRACE("step " + std::to_string(i));
            now_ += std::chrono::milliseconds(pick(0, 9) < 7 ? pick(0, 150) : pick(150, 900));
            const int op = pick(0, 99);
            if (op < 40) {
                press();
            } else if (op < 55) {
                repeat();
            } else if (op < 80) {
                release();
            } else if (op < 86) {
                flush();
            } else if (op < 91) {
                processor_.setTable(pick(0, 1) ? randomTable() : processor_.table());
                history_.push_back("table");
            } else if (op < 95) {
                resolve();
                std::string line = "senders";
                for (const auto& [id, identity] : kServices) {
                    if (processor_.senders().contains(id)) line += " " + std::to_string(id);
                }
                history_.push_back(line);
            } else {
                togglePause();
                std::string line = "paused";
                for (const DeviceIdentity& identity : processor_.paused) line += " " + std::to_string(identity.vendorId);
                history_.push_back(line);
            }
        }
        // The hand lets go of everything and the last holds run out.
        while (!physical_.empty() && !testing::Test::HasFailure()) {
            now_ += std::chrono::milliseconds(pick(0, 300));
            release();
        }
        flush(now_ + 10s);
        for (const auto& [name, down] : desktop_) {
            EXPECT_FALSE(down) << name << " is left down on the desktop" << historyOf(name);
        }
    }

private:
    int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
    const std::string& key() { return kKeys[pick(0, int(kKeys.size()) - 1)]; }

    Output output() {
        switch (pick(0, 2)) {
            case 0: return Output::chord({Modifier::command}, Key(key()));
            case 1: return Output::sequence({Key(key()), Key("mute", Key::Kind::consumerKeyCode)});
            default: return Output::modifiers({Modifier::shift, Modifier::rightOption});
        }
    }

    MappingTable randomTable() {
        MappingTable table;
        for (const DeviceIdentity& identity : kIdentities) {
            if (pick(0, 4) == 0) continue;
            MappingTable::CompiledIdentity& e = table.identities[identity];
            for (int c = pick(0, 3); c > 0; --c) {
                std::set<std::string> members;
                for (int m = pick(2, 3); m > 0; --m) members.insert(key());
                if (members.size() >= 2) e.chords.push_back({members, output()});
            }
            for (int s = pick(0, 3); s > 0; --s) {
                e.singles.insert_or_assign(key(), pick(0, 2) ? MappingTable::SingleAction::fire(output())
                                                             : MappingTable::SingleAction::swallow());
            }
            if (pick(0, 1)) e.normalization["right_command"] = "left_command";
            if (pick(0, 2) == 0) e.normalization["right_shift"] = "left_shift";
        }
        return table;
    }

    void resolve() {
        std::unordered_map<std::int64_t, DeviceIdentity> senders;
        for (const auto& [id, identity] : kServices) {
            // A service found while one of its keys is held would show its autorepeat as a press
            // the engine never saw decided; the resolver finds a device when it is plugged in.
            const bool holds = std::ranges::any_of(physical_, [&](const auto& key) { return key.second == id; });
            if (holds && !processor_.senders().contains(id)) continue;
            if (pick(0, 5)) senders[id] = identity;
        }
        // Services of other devices that never send here, so that lookups probe a fuller table.
        for (int extra = pick(0, 40); extra > 0; --extra) senders[std::int64_t(rng_()) << 20 | 7] = {9, 9};
        processor_.setSenders(std::move(senders));
    }

    void togglePause() {
        const DeviceIdentity& identity = kIdentities[pick(0, int(kIdentities.size()) - 1)];
        if (!processor_.paused.erase(identity)) processor_.paused.insert(identity);
    }

    void press() {
        const std::string& name = key();
        if (physical_.contains(name)) return;
        const std::int64_t sender = pick(1, int(kSenders));
        physical_[name] = sender;
        send(tapstream::event(sender, name, true));
    }

    // The autorepeat of a key that is held down.
    void repeat() {
        if (physical_.empty()) return;
        auto it = std::next(physical_.begin(), pick(0, int(physical_.size()) - 1));
        send(tapstream::event(it->second, it->first, true));
    }

    void release() {
        if (physical_.empty()) return;
        auto it = std::next(physical_.begin(), pick(0, int(physical_.size()) - 1));
        const TapEvent event = tapstream::event(it->second, it->first, false);
        physical_.erase(it);
        send(event);
    }

    void send(const TapEvent& event) {
        const TapActions actions = processor_.process(event, now_);
        history_.push_back(describe(event) + " -> " + describeAll(actions));
        std::optional<std::string> goesOnAs = event.name;
        for (const TapAction& action : actions) {
            switch (action.kind()) {
                case TapAction::Kind::pass: goesOnAs = event.name; break;
                case TapAction::Kind::suppress: goesOnAs.reset(); break;
                // Normalisation renames modifiers only, as the tap does.
                case TapAction::Kind::rewrite: goesOnAs = action.name(); break;
                case TapAction::Kind::post:
                case TapAction::Kind::replay: break;
            }
        }
        if (goesOnAs) see(*goesOnAs, event.isDown());
        deliverPosted(std::vector<TapAction>(actions.begin(), actions.end()));
    }

    void flush() { flush(now_); }
    void flush(Clock::time_point at) {
        const std::vector<TapAction> actions = processor_.flush(at);
        history_.push_back("flush -> " + describeAll(actions));
        deliverPosted(actions);
    }

    // Every step that named the key, and every change of table, senders or pauses.
    std::string historyOf(const std::string& name) const {
        std::string out;
        for (const std::string& line : history_) {
            if (line.find(" " + name + " ") != std::string::npos || line.rfind("flush", 0) != 0) {
                if (line.find("#") != std::string::npos || line.rfind("flush", 0) != 0) out += "\n  " + line;
            }
        }
        return out;
    }

    void deliverPosted(const std::vector<TapAction>& actions) {
        for (const TapAction& action : actions) {
            if (action.kind() == TapAction::Kind::replay) {
                for (const TapEvent& e : action.events()) {
                    EXPECT_NE(e.senderId, 0);
                    see(e.name, e.isDown());
                }
            } else if (action.kind() == TapAction::Kind::post) {
                // A fired action presses and releases its own keys.
                std::map<std::string, int> balance;
                for (const TapEvent& e : action.events()) {
                    EXPECT_EQ(e.senderId, 0);
                    balance[e.name] += e.isDown() ? 1 : -1;
                }
                for (const auto& [name, left] : balance) EXPECT_EQ(left, 0) << name;
            }
        }
    }

    // What the desktop receives; a press of a key that is down is its autorepeat.
    void see(const std::string& name, bool down) {
        bool& isDown = desktop_[name];
        if (!down) {
            EXPECT_TRUE(isDown) << "a release of " << name << " without its press" << historyOf(name);
        }
        isDown = down;
    }

    std::mt19937 rng_;
    TapProcessor processor_{kWindow};
    Clock::time_point now_ = tapstream::at(0);
    std::map<std::string, std::int64_t> physical_;  // keys the hand holds down, with their sender
    std::map<std::string, bool> desktop_;
    std::vector<std::string> history_;
};

TEST(TapProcessorRandomTest, EveryKeyTheDesktopSawGoDownIsReleasedExactlyOnce) {
    std::vector<unsigned> seeds{1, 2, 3, 42, 2024, 77777, 123456789, 987654321};
    if (const char* given = std::getenv("QUILLBEAM_TAP_SEED")) seeds = {unsigned(std::strtoul(given, nullptr, 10))};
    for (unsigned seed : seeds) {
        SCOPED_TRACE("seed " + std::to_string(seed) + " (rerun with QUILLBEAM_TAP_SEED=" + std::to_string(seed) + ")");
        for (int round = 0; round < 20 && !HasFailure(); ++round) DesktopModel(seed * 31 + round).run(500);
        if (HasFailure()) break;
    }
}

}  // namespace
}  // namespace quillbeam
