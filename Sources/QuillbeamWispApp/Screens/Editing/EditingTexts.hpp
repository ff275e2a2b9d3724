#pragma once

// The texts and derived values of the editing screen that depend only on view-model state, kept
// apart from the widgets so that every widget composes them the same way when it draws.

#include "QuillbeamWispCore/Key.hpp"
#include "QuillbeamWispCore/Profile.hpp"
#include "QuillbeamWispViewModels/DeviceListViewModel.hpp"
#include "QuillbeamWispViewModels/PortableWriteViewModel.hpp"

#include <optional>
#include <set>
#include <string>
#include <vector>

namespace quillbeam {

class MappingViewModel;

// The device chip's title for a pad link.
std::string chipTitle(const PadLink& link);

// The write panel's status line; empty for idle. A done line is composed in the current language
// each time, so a language change re-labels it.
std::string statusText(const PortableWriteViewModel::WriteStatus& status);
// "P ✓ · M — keys 2, 3 skipped (no firmware equivalent)".
std::string modeSummary(const PortableWriteViewModel::WriteStatus::Done& done);

// The assign panel's title for the selected key.
std::string panelTitle(const MappingViewModel& vm);

// A key is selected and it has a signature.
bool assignReady(const MappingViewModel& vm);
// A recording runs, or no key is selected, or the selected key has no signature.
bool assignDisabled(const MappingViewModel& vm);

// Every listed profile as mode and mappings, in list order; the edited profile's live mappings
// stand in for the listed copy with the same id.
std::vector<PortableWriteViewModel::ModeMappings> allModes(const std::vector<Profile>& listed, const Profile& edited);

// The glyphs of the modifiers in list order, with no separator ("⌘⇧", "⌥R").
std::string modifierSymbols(const std::vector<Modifier>& modifiers);
// An action pill's title: "Empty" without a mapping, else the label, else the action's keys
// ("⌘⇧C", "A+B", "⌘⌥").
std::string pillTitle(const std::optional<KeyMapping>& mapping);
// A keycap's legend, from the action alone (never the label): "+" without a mapping or for an
// empty sequence, the chord's glyphs and key, a sequence's first key, the modifiers' glyphs.
std::string legendText(const std::optional<KeyMapping>& mapping);
// The caption under a keycap's legend: empty without a mapping, the chord's key, a sequence's keys
// joined with spaces, "hold" for modifiers alone.
std::string legendLabel(const std::optional<KeyMapping>& mapping);

// Only the switchable modes "M" and "R" need discovering; "P" and any other name never do.
bool isUndiscoveredMode(const std::optional<std::string>& activeName, const std::set<std::string>& discoveredModeIds);

}  // namespace quillbeam
