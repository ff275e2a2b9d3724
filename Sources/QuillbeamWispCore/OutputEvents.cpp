#include "QuillbeamWispCore/OutputEvents.hpp"


namespace quillbeam::OutputEvents {

namespace {

struct Transition {
    TapEvent::Kind down;
    TapEvent::Kind up;
};

// A key's events follow its family; unmappable keys travel as ordinary key events.
Transition transitionOf(Key::Kind kind) {
    switch (kind) {
        case Key::Kind::consumerKeyCode: return {TapEvent::Kind::consumerDown, TapEvent::Kind::consumerUp};
        case Key::Kind::pointingButton: return {TapEvent::Kind::pointingDown, TapEvent::Kind::pointingUp};
        case Key::Kind::keyCode:
        case Key::Kind::unmappable: break;
    }
    return {TapEvent::Kind::keyDown, TapEvent::Kind::keyUp};
}

void modifierEvents(std::vector<TapEvent>& out, const std::vector<Modifier>& modifiers, TapEvent::Kind kind) {
    for (Modifier m : modifiers) out.push_back({0, kind, std::string(rawValue(m))});
}

void tap(std::vector<TapEvent>& out, const Key& key) {
    const Transition transition = transitionOf(key.kind);
    out.push_back({0, transition.down, key.keyCode});
    out.push_back({0, transition.up, key.keyCode});
}

std::vector<Modifier> reversed(const std::vector<Modifier>& modifiers) {
    return {modifiers.rbegin(), modifiers.rend()};
}

}  // namespace

std::vector<TapEvent> events(const Output& output) {
    std::vector<TapEvent> out;
    if (const auto* chord = output.asChord()) {
        modifierEvents(out, chord->modifiers, TapEvent::Kind::keyDown);
        tap(out, chord->key);
        modifierEvents(out, reversed(chord->modifiers), TapEvent::Kind::keyUp);
    } else if (const auto* sequence = output.asSequence()) {
        for (const Key& key : sequence->keys) tap(out, key);
    } else if (const auto* modifiers = output.asModifiers()) {
        modifierEvents(out, modifiers->modifiers, TapEvent::Kind::keyDown);
        modifierEvents(out, reversed(modifiers->modifiers), TapEvent::Kind::keyUp);
    }
    return out;
}

}  // namespace quillbeam::OutputEvents
