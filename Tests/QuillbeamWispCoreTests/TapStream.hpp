#pragma once

// A small text form for event streams through TapProcessor, one step a line:
//   down a @0.00 -> suppress                  sender 1 unless prefixed: "#2 down a @0.1 -> pass"
//   up a @0.10 -> suppress, replay [a down, a up]
//   flush @0.60 -> replay [a down]            "nothing" for an empty answer; compared in any order
//   deadline @0.50 | deadline none            nextDeadline
//   table again                               assigns the current table once more
//   table none | senders none                 assigns an empty table, or no senders
//   pause | resume                            pauses every resolved identity, or none
// Actions: pass, suppress, rewrite NAME, post [EVENTS], replay [EVENTS]; an event is "NAME down|up"
// with an optional "#S " prefix (post: sender 0, replay: the line's sender). The kind follows the
// name's family: media keys are consumer keys, "buttonN" pointing buttons, the rest keyboard keys.

#include "QuillbeamWispCore/TapProcessor.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ostream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace quillbeam {

inline std::string describe(const TapEvent& e) {
    static const char* const kinds[] = {"keyDown", "keyUp", "consumerDown", "consumerUp", "pointingDown", "pointingUp"};
    return "#" + std::to_string(e.senderId) + " " + e.name + " " + kinds[static_cast<int>(e.kind)];
}

inline std::string describe(const TapAction& a) {
    auto list = [](const char* head, const std::vector<TapEvent>& events) {
        std::string out = std::string(head) + " [";
        for (std::size_t i = 0; i < events.size(); ++i) out += (i ? ", " : "") + describe(events[i]);
        return out + "]";
    };
    switch (a.kind()) {
        case TapAction::Kind::rewrite: return "rewrite " + a.name();
        case TapAction::Kind::post: return list("post", a.events());
        case TapAction::Kind::replay: return list("replay", a.events());
        case TapAction::Kind::pass: return "pass";
        case TapAction::Kind::suppress: return "suppress";
    }
    return "?";
}

template <class Actions>
std::string describeAll(const Actions& actions) {
    std::string out;
    for (const TapAction& a : actions) out += (out.empty() ? "" : ", ") + describe(a);
    return out.empty() ? "nothing" : out;
}

inline void PrintTo(const TapAction& a, std::ostream* os) { *os << describe(a); }
inline void PrintTo(const TapActions& a, std::ostream* os) { *os << describeAll(a); }

namespace tapstream {

using Clock = TapProcessor::Clock;

// An arbitrary origin, far from the clock's epoch.
inline Clock::time_point at(double seconds) {
    return Clock::time_point{} + std::chrono::hours(1) +
           std::chrono::milliseconds(std::llround(seconds * 1000.0));
}

inline bool isMediaKey(std::string_view name) {
    for (std::string_view media : {"volume_increment", "volume_decrement", "mute", "play_or_pause", "fast_forward", "rewind"}) {
        if (name == media) return true;
    }
    return false;
}

inline TapEvent event(std::int64_t sender, std::string name, bool down) {
    using K = TapEvent::Kind;
    K kind = down ? K::keyDown : K::keyUp;
    if (isMediaKey(name)) kind = down ? K::consumerDown : K::consumerUp;
    if (name.rfind("button", 0) == 0) kind = down ? K::pointingDown : K::pointingUp;
    return TapEvent{sender, kind, std::move(name)};
}

inline std::string trim(std::string_view s) {
    const auto first = s.find_first_not_of(' ');
    if (first == std::string_view::npos) return {};
    return std::string(s.substr(first, s.find_last_not_of(' ') - first + 1));
}

// Splits at commas outside brackets.
inline std::vector<std::string> splitTop(std::string_view s) {
    std::vector<std::string> parts;
    int depth = 0;
    std::string current;
    for (char c : s) {
        if (c == '[') ++depth;
        if (c == ']') --depth;
        if (c == ',' && depth == 0) {
            parts.push_back(trim(current));
            current.clear();
        } else {
            current += c;
        }
    }
    if (!trim(current).empty()) parts.push_back(trim(current));
    return parts;
}

inline std::int64_t takeSender(std::string& s, std::int64_t fallback) {
    s = trim(s);
    if (s.empty() || s[0] != '#') return fallback;
    const auto space = s.find(' ');
    const std::int64_t sender = std::stoll(s.substr(1, space - 1));
    s = trim(s.substr(space + 1));
    return sender;
}

inline std::vector<TapEvent> parseEvents(std::string_view inner, std::int64_t sender) {
    std::vector<TapEvent> events;
    for (std::string item : splitTop(inner)) {
        const std::int64_t s = takeSender(item, sender);
        const auto space = item.rfind(' ');
        const std::string phase = item.substr(space + 1);
        if (phase != "down" && phase != "up") ADD_FAILURE() << "bad event: " << item;
        events.push_back(event(s, item.substr(0, space), phase == "down"));
    }
    return events;
}

inline std::vector<TapAction> parseActions(std::string_view text, std::int64_t sender) {
    std::vector<TapAction> actions;
    if (trim(text) == "nothing") return actions;
    for (const std::string& item : splitTop(text)) {
        auto inner = [&] {
            const auto open = item.find('[');
            return std::string_view(item).substr(open + 1, item.rfind(']') - open - 1);
        };
        if (item == "pass") {
            actions.push_back(TapAction::pass());
        } else if (item == "suppress") {
            actions.push_back(TapAction::suppress());
        } else if (item.rfind("rewrite ", 0) == 0) {
            actions.push_back(TapAction::rewrite(trim(item.substr(8))));
        } else if (item.rfind("post", 0) == 0) {
            actions.push_back(TapAction::post(parseEvents(inner(), 0)));
        } else if (item.rfind("replay", 0) == 0) {
            actions.push_back(TapAction::replay(parseEvents(inner(), sender)));
        } else {
            ADD_FAILURE() << "bad action: " << item;
        }
    }
    return actions;
}

inline double parseTime(const std::string& s) {
    const auto atSign = s.find('@');
    if (atSign == std::string::npos) ADD_FAILURE() << "no time in: " << s;
    return std::stod(s.substr(atSign + 1));
}

inline std::vector<std::string> sorted(std::vector<std::string> items) {
    std::sort(items.begin(), items.end());
    return items;
}

// Runs every line of the script through the processor, checking each answer.
inline void run(TapProcessor& processor, std::string_view script) {
    std::istringstream lines{std::string(script)};
    std::string line;
    while (std::getline(lines, line)) {
        line = trim(line);
        if (line.empty()) continue;
        SCOPED_TRACE(line);
        const auto arrow = line.find("->");
        std::string head = trim(line.substr(0, arrow));
        const std::string expected = arrow == std::string::npos ? "" : trim(line.substr(arrow + 2));
        if (head == "table again") {
            processor.setTable(processor.table());
        } else if (head == "table none") {
            processor.setTable(MappingTable{});
        } else if (head == "senders none") {
            processor.setSenders({});
        } else if (head == "pause") {
            for (const auto& [id, identity] : processor.senders()) processor.paused.insert(identity);
        } else if (head == "resume") {
            processor.paused.clear();
        } else if (head == "deadline none") {
            EXPECT_EQ(processor.nextDeadline(), std::nullopt);
        } else if (head.rfind("deadline", 0) == 0) {
            EXPECT_EQ(processor.nextDeadline(), at(parseTime(head)));
        } else if (head.rfind("flush", 0) == 0) {
            std::vector<std::string> got, want;
            for (const TapAction& a : processor.flush(at(parseTime(head)))) got.push_back(describe(a));
            for (const TapAction& a : parseActions(expected, 1)) want.push_back(describe(a));
            EXPECT_EQ(sorted(got), sorted(want));
        } else {
            const std::int64_t sender = takeSender(head, 1);
            const bool down = head.rfind("down ", 0) == 0;
            if (!down && head.rfind("up ", 0) != 0) ADD_FAILURE() << "bad step";
            std::string name = trim(head.substr(down ? 5 : 3, head.find('@') - (down ? 5 : 3)));
            const TapActions got = processor.process(event(sender, name, down), at(parseTime(head)));
            EXPECT_EQ(describeAll(got), describeAll(parseActions(expected, sender)));
            EXPECT_EQ(got.toVector(), parseActions(expected, sender));
        }
    }
}

}  // namespace tapstream
}  // namespace quillbeam
