#pragma once

// The view state the pieces of the editing screen share: which sheet and popover is shown, the
// wizard of an open discovery sheet, the modes with stored signatures, and the inline rename of an
// action pill. It lives as long as the screen and is stored nowhere. Every setter notifies, also
// when the value stays; the screen follows the flags (presents and dismisses what they say).
// Main thread only.

#include "QuillbeamWispViewModels/DiscoveryViewModel.hpp"
#include "QuillbeamWispViewModels/Observable.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>

namespace quillbeam {

// A Boolean owned elsewhere that a sheet or popover reads and clears to close itself.
struct FlagBinding {
    std::function<bool()> get;
    std::function<void(bool)> set;
};

class EditingViewState final : public Observable {
public:
    EditingViewState() = default;

    bool showDiscovery() const { return showDiscovery_; }
    // The wizard shown in the discovery sheet; null while none is held.
    DiscoveryViewModel* discoveryVM() const { return discoveryVM_.get(); }
    bool showKeyboardPicker() const { return showKeyboardPicker_; }
    bool showDevicePopover() const { return showDevicePopover_; }
    bool showSettingsPopover() const { return showSettingsPopover_; }
    const std::set<std::string>& discoveredModeIds() const { return discoveredModeIds_; }
    const std::optional<int>& renamingKeyId() const { return renamingKeyId_; }
    const std::string& renameDraft() const { return renameDraft_; }
    bool renameFocused() const { return renameFocused_; }

    // Turning it false makes the screen drop the wizard and read the discovered modes again.
    void setShowDiscovery(bool shown) { publish(showDiscovery_, shown); }
    void setDiscoveryVM(std::unique_ptr<DiscoveryViewModel> wizard) { publish(discoveryVM_, std::move(wizard)); }
    // Stores the wizard first, then shows the sheet with it: the stage's discover button.
    void openDiscovery(std::unique_ptr<DiscoveryViewModel> wizard) {
        setDiscoveryVM(std::move(wizard));
        setShowDiscovery(true);
    }
    void setShowKeyboardPicker(bool shown) { publish(showKeyboardPicker_, shown); }
    void setShowDevicePopover(bool shown) { publish(showDevicePopover_, shown); }
    void setShowSettingsPopover(bool shown) { publish(showSettingsPopover_, shown); }
    void setDiscoveredModeIds(std::set<std::string> modeIds) { publish(discoveredModeIds_, std::move(modeIds)); }
    void setRenamingKeyId(std::optional<int> keyId) { publish(renamingKeyId_, keyId); }
    void setRenameDraft(std::string draft) { publish(renameDraft_, std::move(draft)); }
    void setRenameFocused(bool focused) { publish(renameFocused_, focused); }

    FlagBinding showDiscoveryBinding() {
        return {[this] { return showDiscovery_; }, [this](bool shown) { setShowDiscovery(shown); }};
    }
    FlagBinding showKeyboardPickerBinding() {
        return {[this] { return showKeyboardPicker_; }, [this](bool shown) { setShowKeyboardPicker(shown); }};
    }

private:
    bool showDiscovery_ = false;
    std::unique_ptr<DiscoveryViewModel> discoveryVM_;
    bool showKeyboardPicker_ = false;
    bool showDevicePopover_ = false;
    bool showSettingsPopover_ = false;
    std::set<std::string> discoveredModeIds_;
    std::optional<int> renamingKeyId_;
    std::string renameDraft_;
    bool renameFocused_ = false;
};

}  // namespace quillbeam
