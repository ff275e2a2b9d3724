#include "QuillbeamWispViewModels/ShortcutComposer.hpp"

namespace quillbeam::ShortcutComposer {

std::optional<Output> output(const std::vector<Modifier>& modifiers, const std::optional<Key>& baseKey) {
    if (baseKey) {
        // A lone key is a one-key sequence, never a chord with no modifiers.
        return modifiers.empty() ? Output::sequence({*baseKey}) : Output::chord(modifiers, *baseKey);
    }
    if (!modifiers.empty()) {
        return Output::modifiers(modifiers);
    }
    return std::nullopt;
}

std::string preview(const std::vector<Modifier>& modifiers, const std::optional<std::string>& baseLabel) {
    std::string text;
    const auto append = [&text](std::string_view part) {
        if (!text.empty()) {
            text += ' ';
        }
        text += part;
    };
    for (const Modifier modifier : modifiers) {
        append(symbol(modifier));
    }
    if (baseLabel) {
        append(*baseLabel);
    }
    return text;
}

}  // namespace quillbeam::ShortcutComposer
