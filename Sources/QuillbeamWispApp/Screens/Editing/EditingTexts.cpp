#include "QuillbeamWispApp/Screens/Editing/EditingTexts.hpp"

#include "QuillbeamWispCore/L10n.hpp"
#include "QuillbeamWispViewModels/MappingViewModel.hpp"

#include <string>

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

}  // namespace quillbeam
