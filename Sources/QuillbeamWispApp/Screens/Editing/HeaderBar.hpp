#pragma once

// The top row of the editing screen: the wordmark, the device chip that tells how the pad is
// linked and toggles the device popover, the settings button that toggles the settings popover,
// and the "Active" badge.

#include "QuillbeamWispApp/Screens/Editing/EditingControls.hpp"

#include <QWidget>

namespace quillbeam {

class DeviceListViewModel;
class EditingViewState;
class PadLink;

// The link's colour for the dots of the chip and the popover.
QColor linkColor(const PadLink& link, const QWidget* widget);

class HeaderBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int wordmarkHeight = 26;

    HeaderBar(DeviceListViewModel& deviceList, EditingViewState& state, QWidget* parent = nullptr);

    [[nodiscard]] SurfaceButton& deviceChip() const { return *chip_; }
    [[nodiscard]] SurfaceButton& settingsButton() const { return *settings_; }
    [[nodiscard]] SurfaceButton& activeBadge() const { return *badge_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    SurfaceButton* chip_;
    SurfaceButton* settings_;
    SurfaceButton* badge_;
};

}  // namespace quillbeam
