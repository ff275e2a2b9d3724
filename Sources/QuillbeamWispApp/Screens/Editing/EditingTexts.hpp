#pragma once

// The texts and derived values of the editing screen that depend only on view-model state, kept
// apart from the widgets so that every widget composes them the same way when it draws.

#include "QuillbeamWispCore/Profile.hpp"
#include "QuillbeamWispViewModels/DeviceListViewModel.hpp"
#include "QuillbeamWispViewModels/PortableWriteViewModel.hpp"

#include <optional>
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

}  // namespace quillbeam
