#pragma once

// The settings popover of the header bar: the interface language, the appearance and start at
// login. Each control writes its setting to the settings store at once; there are no buttons.

#include "QuillbeamWispApp/Screens/Editing/EditingControls.hpp"

#include <QWidget>

namespace quillbeam {

class SettingsStore;

class SettingsPopover : public QWidget {
    Q_OBJECT
public:
    static constexpr int panelWidth = 260;

    explicit SettingsPopover(SettingsStore& settings, QWidget* parent = nullptr);

    [[nodiscard]] QSize sizeHint() const override;

    [[nodiscard]] SegmentedPicker& languagePicker() const { return *language_; }
    [[nodiscard]] SegmentedPicker& appearancePicker() const { return *appearance_; }
    [[nodiscard]] SmallSwitch& startAtLoginSwitch() const { return *startAtLogin_; }

private:
    SegmentedPicker* language_;
    SegmentedPicker* appearance_;
    SmallSwitch* startAtLogin_;
};

}  // namespace quillbeam
