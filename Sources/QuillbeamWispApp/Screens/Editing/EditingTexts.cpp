#include "QuillbeamWispApp/Screens/Editing/EditingTexts.hpp"

#include "QuillbeamWispCore/L10n.hpp"
#include "QuillbeamWispViewModels/KeyboardLayout.hpp"
#include "QuillbeamWispViewModels/MappingViewModel.hpp"

#include <string>
#include <string_view>

namespace quillbeam {

namespace {
using TextKey = L10n::Key;
}

std::string chipTitle(const PadLink& link) {
    switch (link.kind()) {
        case PadLink::Kind::usb: return L10n::t(TextKey::chipUSBReady);
        case PadLink::Kind::wireless: return L10n::t(TextKey::chipWireless, {link.asWireless()->enumeratedName});
        case PadLink::Kind::disconnected: break;
    }
    return L10n::t(TextKey::chipNone);
}

std::string modeSummary(const PortableWriteViewModel::WriteStatus::Done& done) {
    std::string summary;
    for (const std::string& mode : done.modes) {
        if (!summary.empty()) summary += " \u00B7 ";
        const auto skipped = done.skippedByMode.find(mode);
        if (skipped == done.skippedByMode.end() || skipped->second.empty()) {
            summary += L10n::t(TextKey::modeOKFmt, {mode});
            continue;
        }
        std::string keys;
        for (const int keyId : skipped->second) {
            if (!keys.empty()) keys += ", ";
            keys += std::to_string(keyId);
        }
        summary += L10n::t(TextKey::modeSkippedFmt, {mode, keys});
    }
    return summary;
}

std::string statusText(const PortableWriteViewModel::WriteStatus& status) {
    using Kind = PortableWriteViewModel::WriteStatus::Kind;
    switch (status.kind()) {
        case Kind::idle: return {};
        case Kind::writing: return L10n::t(TextKey::writing);
        case Kind::waiting: return L10n::t(TextKey::writeWaiting);
        case Kind::needPad: return L10n::t(TextKey::needPad);
        case Kind::error: return status.asError()->text;
        case Kind::done: {
            const auto& done = *status.asDone();
            return L10n::t(TextKey::writtenFmt, {modeSummary(done), done.firmware});
        }
    }
    return {};
}

std::string panelTitle(const MappingViewModel& vm) {
    const auto& selected = vm.selectedKeyId();
    if (!selected) return L10n::t(TextKey::noKeySelected);
    const auto mapping = vm.mapping(*selected);
    if (mapping && mapping->label) return L10n::t(TextKey::keyNNamed, {*selected, *mapping->label});
    return L10n::t(TextKey::keyN, {*selected});
}

bool assignReady(const MappingViewModel& vm) {
    const auto& selected = vm.selectedKeyId();
    return selected && vm.hasSignature(*selected);
}

bool assignDisabled(const MappingViewModel& vm) { return vm.isRecording() || !assignReady(vm); }

std::vector<PortableWriteViewModel::ModeMappings> allModes(const std::vector<Profile>& listed, const Profile& edited) {
    std::vector<PortableWriteViewModel::ModeMappings> pairs;
    pairs.reserve(listed.size());
    for (const Profile& profile : listed) {
        pairs.push_back({profile.name, profile.id == edited.id ? edited.mappings : profile.mappings});
    }
    return pairs;
}

namespace {

std::string labelOf(const Key& key) { return KeyboardLayout::displayLabel(key.keyCode); }

std::string joinedLabels(const std::vector<Key>& keys, std::string_view separator) {
    std::string joined;
    for (const Key& key : keys) {
        if (!joined.empty()) joined += separator;
        joined += labelOf(key);
    }
    return joined;
}

}  // namespace

std::string modifierSymbols(const std::vector<Modifier>& modifiers) {
    std::string glyphs;
    for (const Modifier modifier : modifiers) glyphs += symbol(modifier);
    return glyphs;
}

std::string pillTitle(const std::optional<KeyMapping>& mapping) {
    if (!mapping) return L10n::t(TextKey::empty);
    if (mapping->label) return *mapping->label;
    const Output& output = mapping->output;
    if (const auto* chord = output.asChord()) return modifierSymbols(chord->modifiers) + labelOf(chord->key);
    if (const auto* sequence = output.asSequence()) return joinedLabels(sequence->keys, "+");
    return modifierSymbols(output.asModifiers()->modifiers);
}

std::string legendText(const std::optional<KeyMapping>& mapping) {
    if (!mapping) return "+";
    const Output& output = mapping->output;
    if (const auto* chord = output.asChord()) return modifierSymbols(chord->modifiers) + labelOf(chord->key);
    if (const auto* sequence = output.asSequence()) {
        return sequence->keys.empty() ? std::string("+") : labelOf(sequence->keys.front());
    }
    return modifierSymbols(output.asModifiers()->modifiers);
}

std::string legendLabel(const std::optional<KeyMapping>& mapping) {
    if (!mapping) return {};
    const Output& output = mapping->output;
    if (const auto* chord = output.asChord()) return labelOf(chord->key);
    if (const auto* sequence = output.asSequence()) return joinedLabels(sequence->keys, " ");
    return L10n::t(TextKey::hold);
}

bool isUndiscoveredMode(const std::optional<std::string>& activeName, const std::set<std::string>& discoveredModeIds) {
    if (!activeName || (*activeName != "M" && *activeName != "R")) return false;
    return !discoveredModeIds.contains(*activeName);
}

}  // namespace quillbeam
