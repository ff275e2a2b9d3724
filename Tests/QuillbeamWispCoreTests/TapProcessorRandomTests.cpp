#include "QuillbeamWispCore/TapProcessor.hpp"

#include "QuillbeamWispCoreTests/TapStream.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace quillbeam {
namespace {

using namespace std::chrono_literals;
using Clock = TapProcessor::Clock;

const std::vector<std::string> kNames{"a", "s", "d", "x", "f1", "z", "left_command", "right_command",
                                      "right_shift", "mute", "button3", "q"};
const std::vector<DeviceIdentity> kIdentities{{1, 1}, {2, 2}, {3, 3}};
constexpr std::int64_t kSenders = 5;  // sender 5 is never resolved
constexpr Clock::duration kWindow = 500ms;

class RandomStream {
public:
    explicit RandomStream(unsigned seed) : rng_(seed) {}

    void run(int steps) {
        processor_.setTable(randomTable());
        resolve();
        for (int i = 0; i < steps && !testing::Test::HasFailure(); ++i) {
            SCOPED_TRACE("step " + std::to_string(i));
            now_ += std::chrono::milliseconds(pick(0, 9) < 7 ? pick(0, 150) : pick(150, 900));
            const int op = pick(0, 99);
            if (op < 80) {
                step();
            } else if (op < 88) {
                flush();
            } else if (op < 92) {
                replaceTable();
            } else if (op < 96) {
                resolve();
            } else {
                togglePause();
            }
            checkDeadlines();
        }
    }

private:
    int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
    const std::string& name() { return kNames[pick(0, int(kNames.size()) - 1)]; }

    Output output() {
        switch (pick(0, 2)) {
            case 0: return Output::chord({Modifier::command}, Key(name()));
            case 1: return Output::sequence({Key(name()), Key("mute", Key::Kind::consumerKeyCode)});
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
                for (int m = pick(2, 3); m > 0; --m) members.insert(name());
                if (members.size() >= 2) e.chords.push_back({members, output()});
            }
            for (int s = pick(0, 3); s > 0; --s) {
                e.singles.insert_or_assign(name(), pick(0, 2) ? MappingTable::SingleAction::fire(output())
                                                              : MappingTable::SingleAction::swallow());
            }
            if (pick(0, 1)) e.normalization["right_command"] = "left_command";
            if (pick(0, 2) == 0) e.normalization["right_shift"] = "left_shift";
        }
        return table;
    }

    void replaceTable() {
        processor_.setTable(pick(0, 1) ? randomTable() : processor_.table());
        for (std::int64_t s = 1; s <= kSenders; ++s) EXPECT_EQ(processor_.state(s), std::nullopt);
        EXPECT_EQ(processor_.nextDeadline(), std::nullopt);
        firstHeld_.clear();
    }

    void resolve() {
        processor_.senders.clear();
        for (std::int64_t s = 1; s < kSenders; ++s) {
            if (pick(0, 5)) processor_.senders[s] = kIdentities[pick(0, int(kIdentities.size()) - 1)];
        }
    }

    void togglePause() {
        const DeviceIdentity& identity = kIdentities[pick(0, int(kIdentities.size()) - 1)];
        if (!processor_.paused.erase(identity)) processor_.paused.insert(identity);
    }

    std::vector<TapEvent> held(std::int64_t sender) const {
        const auto state = processor_.state(sender);
        return state ? state->held : std::vector<TapEvent>{};
    }

    bool decided(std::int64_t sender) const {
        const auto it = processor_.senders.find(sender);
        return it != processor_.senders.end() && processor_.table().identities.contains(it->second) &&
               !processor_.paused.contains(it->second);
    }

    void step() {
        const std::int64_t sender = pick(1, int(kSenders));
        const TapEvent event = tapstream::event(sender, name(), pick(0, 1) == 1);
        SCOPED_TRACE(describe(event));
        const bool isDecided = decided(sender);
        const auto before = processor_.state(sender);
        const std::vector<TapEvent> previous = held(sender);

        const TapActions actions = processor_.process(event, now_);
        SCOPED_TRACE(describeAll(actions));

        if (!isDecided) {
            EXPECT_EQ(actions, TapActions{TapAction::pass()});
            EXPECT_EQ(processor_.state(sender), before);
            return;
        }
        ASSERT_TRUE(processor_.state(sender).has_value());

        // Exactly one action decides the intercepted event's fate.
        const auto deciding = std::count_if(actions.begin(), actions.end(), [](const TapAction& a) {
            return a.kind() == TapAction::Kind::pass || a.kind() == TapAction::Kind::suppress ||
                   a.kind() == TapAction::Kind::rewrite;
        });
        EXPECT_EQ(deciding, 1);

        std::vector<TapEvent> replayed;
        int replays = 0;
        bool posted = false;
        for (const TapAction& a : actions) {
            if (a.kind() == TapAction::Kind::replay) {
                ++replays;
                replayed.insert(replayed.end(), a.events().begin(), a.events().end());
            }
            if (a.kind() == TapAction::Kind::post) {
                posted = true;
                for (const TapEvent& e : a.events()) EXPECT_EQ(e.senderId, 0);
            }
        }
        EXPECT_LE(replays, 1);
        const std::vector<TapEvent> after = held(sender);
        std::vector<TapEvent> withEvent = previous;
        withEvent.push_back(event);

        const auto oldDeadline = before ? before->deadline : std::nullopt;
        const auto newDeadline = processor_.state(sender)->deadline;
        if (oldDeadline && newDeadline == oldDeadline) {
            // The hold goes on: nothing left it, and this event joined it or not.
            EXPECT_TRUE(after == previous || after == withEvent);
            EXPECT_TRUE(replayed.empty());
        } else {
            // Any earlier hold was given up: every held press leaves exactly once, in arrival order,
            // either replayed (possibly followed by this event) or taken by a completed chord.
            EXPECT_TRUE(after.empty() || after == std::vector<TapEvent>{event});
            if (previous.empty()) {
                EXPECT_TRUE(replayed.empty());
            } else if (replayed.empty()) {
                EXPECT_TRUE(posted && after.empty()) << "held presses vanished";
            } else if (replayed == withEvent) {
                EXPECT_TRUE(after.empty());
            } else {
                EXPECT_EQ(replayed, previous) << "replay is not the hold in order";
            }
            if (!after.empty()) firstHeld_[sender] = now_;
        }
    }

    void flush() {
        std::map<std::int64_t, std::vector<TapEvent>> expiring;
        for (std::int64_t s = 1; s <= kSenders; ++s) {
            const auto state = processor_.state(s);
            if (state && state->deadline && *state->deadline <= now_) expiring[s] = state->held;
        }
        const std::vector<TapAction> actions = processor_.flush(now_);
        EXPECT_EQ(actions.size(), expiring.size());
        for (const TapAction& a : actions) {
            ASSERT_EQ(a.kind(), TapAction::Kind::replay);
            ASSERT_FALSE(a.events().empty());
            const std::int64_t sender = a.events().front().senderId;
            EXPECT_EQ(a.events(), expiring[sender]);
            EXPECT_TRUE(held(sender).empty());
            EXPECT_EQ(processor_.state(sender)->deadline, std::nullopt);
        }
    }

    void checkDeadlines() {
        std::optional<Clock::time_point> earliest;
        for (std::int64_t s = 1; s <= kSenders; ++s) {
            const auto state = processor_.state(s);
            if (!state) continue;
            EXPECT_EQ(state->deadline.has_value(), !state->held.empty());
            std::set<std::string> names;
            for (const TapEvent& e : state->held) {
                names.insert(e.name);
                EXPECT_TRUE(e.isDown());
                EXPECT_EQ(e.senderId, s);
            }
            EXPECT_EQ(names, state->heldNames);
            if (!state->deadline) continue;
            // The window runs from the first held press and is never moved.
            EXPECT_EQ(*state->deadline, firstHeld_[s] + kWindow);
            if (!earliest || *state->deadline < *earliest) earliest = state->deadline;
        }
        EXPECT_EQ(processor_.nextDeadline(), earliest);
    }

    std::mt19937 rng_;
    TapProcessor processor_{kWindow};
    Clock::time_point now_ = tapstream::at(0);
    std::map<std::int64_t, Clock::time_point> firstHeld_;
};

TEST(TapProcessorRandomTest, LongStreamsKeepTheHoldInvariants) {
    std::vector<unsigned> seeds{1, 2, 3, 42, 2024, 77777, 123456789, 987654321};
    if (const char* given = std::getenv("QUILLBEAM_TAP_SEED")) seeds = {unsigned(std::strtoul(given, nullptr, 10))};
    for (unsigned seed : seeds) {
        SCOPED_TRACE("seed " + std::to_string(seed) + " (rerun with QUILLBEAM_TAP_SEED=" + std::to_string(seed) + ")");
        RandomStream(seed).run(5000);
        if (HasFailure()) break;
    }
}

}  // namespace
}  // namespace quillbeam
