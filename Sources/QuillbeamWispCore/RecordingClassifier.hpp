#pragma once

// Turns a recording of key transitions typed on another keyboard into one action.

#include "QuillbeamWispCore/Key.hpp"
#include "QuillbeamWispCore/Output.hpp"

#include <optional>
#include <vector>

namespace quillbeam {

// One captured transition.
struct KeyEvent {
    enum class Phase { down, up };

    Key key;
    Phase phase = Phase::down;
    double timestamp = 0;     // seconds since the capture began; orders events, nothing more
    bool isModifier = false;  // set by the capture; the key's name says which modifier it is

    bool operator==(const KeyEvent&) const = default;
};

struct RecordingClassifier {
    RecordingClassifier() = delete;

    // No timing threshold: only which keys were held together decides. Modifiers alone give a
    // modifiers action; one key pressed while another was held gives a chord of it and the
    // pressed modifiers; anything else a sequence of every press. Absent when nothing usable
    // was pressed.
    static std::optional<Output> classify(std::vector<KeyEvent> events);
};

}  // namespace quillbeam
