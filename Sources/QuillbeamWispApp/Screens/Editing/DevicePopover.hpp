#pragma once

// The device popover of the header bar: how the pad is linked, what that allows, and a Refresh
// button that enumerates the keyboards again while the popover stays open.

#include "QuillbeamWispApp/Screens/Editing/EditingControls.hpp"

#include <QWidget>

namespace quillbeam {

class DeviceListViewModel;

class DevicePopover : public QWidget, public Relabels {
    Q_OBJECT
public:
    static constexpr int panelWidth = 240;

    explicit DevicePopover(DeviceListViewModel& deviceList, QWidget* parent = nullptr);

    // Shows the link section of the current link.
    void relabel() override;
    [[nodiscard]] QSize sizeHint() const override;

    [[nodiscard]] SurfaceButton& refreshButton() const { return *refresh_; }

private:
    DeviceListViewModel& deviceList_;
    ContentLabel* padRow_;
    PaintedText* noneTitle_;
    SurfaceButton* refresh_;
};

}  // namespace quillbeam
