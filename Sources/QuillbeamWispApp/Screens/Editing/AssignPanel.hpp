#pragma once

// The assign panel: names the selected pad key, says whether it can take an action, shows the
// mapping editor's last error, and offers recording a shortcut or composing one on the on-screen
// keyboard.

#include "QuillbeamWispApp/Screens/Editing/EditingControls.hpp"

#include <QWidget>

namespace quillbeam {

class EditingViewState;
class MappingViewModel;

class AssignPanel : public Card, public Relabels {
    Q_OBJECT
public:
    AssignPanel(MappingViewModel& vm, EditingViewState& state, QWidget* parent = nullptr);

    // Follows the editor: badge and error line shown or not, buttons enabled or not.
    void relabel() override;

    [[nodiscard]] PaintedText& title() const { return *title_; }
    [[nodiscard]] ContentLabel& readyBadge() const { return *badge_; }
    [[nodiscard]] PaintedText& errorLine() const { return *error_; }
    [[nodiscard]] SurfaceButton& recordButton() const { return *record_; }
    [[nodiscard]] SurfaceButton& chooseButton() const { return *choose_; }

private:
    MappingViewModel& vm_;
    PaintedText* title_;
    ContentLabel* badge_;
    PaintedText* error_;
    SurfaceButton* record_;
    SurfaceButton* choose_;
};

}  // namespace quillbeam
