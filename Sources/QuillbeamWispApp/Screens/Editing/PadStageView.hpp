#pragma once

// The pad stage: the large area on the left of the editing screen's content row, where the pad
// being edited is drawn with its key columns, the hint line and the undiscovered-mode note.

#include "QuillbeamWispApp/Screens/Editing/EditingControls.hpp"

#include <functional>
#include <string>

namespace quillbeam {

class DeviceListViewModel;
class EditingViewState;
class MappingViewModel;
class ProfileListViewModel;

class PadStageView : public Card {
    Q_OBJECT
public:
    // Builds a fresh discovery wizard for the mode (a new key capturer, key ids 1, 2 and 3), stores
    // it in the view state and shows the discovery sheet.
    using OpenDiscovery = std::function<void(const std::string& modeId)>;

    static constexpr qreal cornerRadius = 16;

    PadStageView(MappingViewModel& vm, ProfileListViewModel& profiles, DeviceListViewModel& deviceList,
                 EditingViewState& state, OpenDiscovery openDiscovery, QWidget* parent = nullptr);

    // What the undiscovered-mode note's button does: a fresh wizard for the mode, in its sheet.
    void discover(const std::string& modeId);

private:
    MappingViewModel& vm_;
    ProfileListViewModel& profiles_;
    DeviceListViewModel& deviceList_;
    EditingViewState& state_;
    OpenDiscovery openDiscovery_;
};

}  // namespace quillbeam
