#pragma once

// The right column of the editing screen: the assign panel above the write panel, both kept at the
// top. The write panel writes every listed profile, with the edited profile's live mappings.

#include "QuillbeamWispApp/Screens/Editing/AssignPanel.hpp"
#include "QuillbeamWispApp/Screens/Editing/PortableWritePanel.hpp"

#include <QWidget>

#include <memory>

namespace quillbeam {

class DeviceListViewModel;
class EditingViewState;
class MappingViewModel;
class ProfileListViewModel;

class RightColumn : public QWidget, public Relabels {
    Q_OBJECT
public:
    static constexpr int columnWidth = 312;

    RightColumn(MappingViewModel& vm, ProfileListViewModel& profiles, DeviceListViewModel& deviceList,
                EditingViewState& state, std::shared_ptr<TryadLinking> serialLink, EventLoop& loop,
                BackgroundWork& background, QWidget* parent = nullptr);

    // Hands the write panel the current pad link.
    void relabel() override;

    [[nodiscard]] AssignPanel& assignPanel() const { return *assign_; }
    [[nodiscard]] PortableWritePanel& writePanel() const { return *write_; }

private:
    DeviceListViewModel& deviceList_;
    AssignPanel* assign_;
    PortableWritePanel* write_;
};

}  // namespace quillbeam
