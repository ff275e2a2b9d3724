#pragma once

// The write panel under the assign panel: its button writes the bindings of every mode into the
// pad in one go, the status line tells how the last write went, and a fixed text explains what
// writing does. The panel owns its pad-write view model for as long as it is on screen.

#include "QuillbeamWispApp/Platform/ObservableBridge.hpp"
#include "QuillbeamWispApp/Screens/Editing/EditingControls.hpp"
#include "QuillbeamWispViewModels/DeviceListViewModel.hpp"
#include "QuillbeamWispViewModels/PortableWriteViewModel.hpp"

#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

namespace quillbeam {

class BackgroundWork;
class EventLoop;
class TryadLinking;

class PortableWritePanel : public Card, public Relabels {
    Q_OBJECT
public:
    using AllModes = std::function<std::vector<PortableWriteViewModel::ModeMappings>()>;

    // The pad-write view model is built here from `link`, once.
    PortableWritePanel(std::shared_ptr<TryadLinking> link, PadLink padLink, AllModes allModes, EventLoop& loop,
                       BackgroundWork& background, QWidget* parent = nullptr);
    ~PortableWritePanel() override;

    // The link as it is now; a change to USB clears a needPad status.
    void setPadLink(const PadLink& padLink);
    // Shows or hides the status line and enables the button by the status.
    void relabel() override;

    [[nodiscard]] PortableWriteViewModel& writeVM() const { return *writeVM_; }
    [[nodiscard]] SurfaceButton& writeButton() const { return *button_; }
    [[nodiscard]] PaintedText& statusLine() const { return *status_; }
    [[nodiscard]] PaintedText& helperText() const { return *helper_; }

private:
    AllModes allModes_;
    PadLink padLink_;
    std::unique_ptr<PortableWriteViewModel> writeVM_;
    SurfaceButton* button_;
    PaintedText* status_;
    PaintedText* helper_;
    ObservableBridge bridge_;
};

}  // namespace quillbeam
