#pragma once

// Turns the picker's selected modifiers and base key into an action and into its preview text.

#include "QuillbeamWispCore/Key.hpp"
#include "QuillbeamWispCore/Output.hpp"

#include <optional>
#include <string>
#include <vector>

namespace quillbeam::ShortcutComposer {

// A chord with a base key and modifiers, a one-key sequence with a base key alone, a modifiers
// action with modifiers alone, nothing with neither. Order and repeats are kept as given.
std::optional<Output> output(const std::vector<Modifier>& modifiers, const std::optional<Key>& baseKey);

// The modifiers' glyphs, then the base label, separated by single spaces.
std::string preview(const std::vector<Modifier>& modifiers, const std::optional<std::string>& baseLabel);

}  // namespace quillbeam::ShortcutComposer
