#include "QuillbeamWispCore/RecordingClassifier.hpp"

#include <algorithm>
#include <array>

namespace quillbeam {

namespace {

// The modifiers among the downs, each once, in declaration order; names that are none pass.
std::vector<Modifier> modifiersOf(const std::vector<KeyEvent>& downs) {
    std::array<bool, 8> pressed{};
    for (const KeyEvent& down : downs) {
        if (!down.isModifier) continue;
        if (const auto modifier = modifierFromRaw(down.key.keyCode)) pressed[static_cast<std::size_t>(*modifier)] = true;
    }
    std::vector<Modifier> result;
    for (Modifier modifier : allModifiers()) {
        if (pressed[static_cast<std::size_t>(modifier)]) result.push_back(modifier);
    }
    return result;
}

// A key went down while another, of any kind, was still held.
bool overlaps(const std::vector<KeyEvent>& sorted) {
    int depth = 0;
    for (const KeyEvent& event : sorted) {
        if (event.phase == KeyEvent::Phase::down) {
            if (depth > 0) return true;
            ++depth;
        } else if (depth > 0) {
            --depth;  // a release of a key held before the capture leaves nothing to lower
        }
    }
    return false;
}

Output sequenceOf(const std::vector<KeyEvent>& downs) {
    std::vector<Key> keys;
    keys.reserve(downs.size());
    for (const KeyEvent& down : downs) keys.push_back(down.key);
    return Output::sequence(std::move(keys));
}

}  // namespace

std::optional<Output> RecordingClassifier::classify(std::vector<KeyEvent> events) {
    std::stable_sort(events.begin(), events.end(),
                     [](const KeyEvent& a, const KeyEvent& b) { return a.timestamp < b.timestamp; });
    std::vector<KeyEvent> downs;
    std::copy_if(events.begin(), events.end(), std::back_inserter(downs),
                 [](const KeyEvent& e) { return e.phase == KeyEvent::Phase::down; });
    if (downs.empty()) return std::nullopt;

    if (std::all_of(downs.begin(), downs.end(), [](const KeyEvent& e) { return e.isModifier; })) {
        auto modifiers = modifiersOf(downs);
        if (modifiers.empty()) return std::nullopt;
        return Output::modifiers(std::move(modifiers));
    }

    if (!overlaps(events)) return sequenceOf(downs);

    std::vector<Key> plainKeys;
    for (const KeyEvent& down : downs) {
        if (!down.isModifier && std::find(plainKeys.begin(), plainKeys.end(), down.key) == plainKeys.end()) {
            plainKeys.push_back(down.key);
        }
    }
    if (plainKeys.size() == 1) return Output::chord(modifiersOf(downs), plainKeys.front());
    return sequenceOf(downs);
}

}  // namespace quillbeam
