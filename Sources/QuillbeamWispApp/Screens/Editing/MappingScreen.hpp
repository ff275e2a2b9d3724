#pragma once

// The editing screen: the header bar, the mode tabs, and the content row of the pad stage and the
// right column. It owns the view state its pieces share, presents the keyboard-picker and
// discovery sheets and the two popovers by that state, and keeps the set of modes whose key
// signatures have been discovered. It is redrawn whenever the mapping editor, the profile list,
// the device list or the settings store announces a change; texts are looked up when drawn, so a
// language change re-labels it at once.

#include "QuillbeamPlatform/CallbackList.hpp"
#include "QuillbeamWispApp/Overlays/Popover.hpp"
#include "QuillbeamWispApp/Platform/ObservableBridge.hpp"
#include "QuillbeamWispApp/Screens/Editing/EditingViewState.hpp"
#include "QuillbeamWispCore/SignatureStore.hpp"
#include "QuillbeamWispCore/Uuid.hpp"
#include "QuillbeamWispEngine/KeyCapturing.hpp"
#include "QuillbeamWispEngine/DeviceEnumerating.hpp"
#include "QuillbeamWispEngine/RemapEngine.hpp"
#include "QuillbeamWispEngine/TryadLinking.hpp"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace quillbeam {

class BackgroundWork;
class DeviceListViewModel;
class EventLoop;
class HeaderBar;
class MappingViewModel;
class ModeTabStrip;
class PadStageView;
class ProfileListViewModel;
class RightColumn;
class SettingsStore;
class SheetLayer;

// What the composition root hands the screen, in this order. The four view models are observed
// and must outlive the screen.
struct MappingScreenInputs {
    MappingViewModel& vm;
    ProfileListViewModel& profiles;
    DeviceListViewModel& deviceList;
    std::shared_ptr<RemapEngine> engine;              // for each new discovery wizard
    std::shared_ptr<DeviceEnumerating> enumerator;    // for each new discovery wizard
    std::shared_ptr<SignaturePersisting> signatures;  // the discovered modes; each new wizard
    std::shared_ptr<TryadLinking> serialLink;         // for the write panel
    SettingsStore& settings;
};

// What the screen needs of the running application beyond its inputs: the main loop and the
// background work the pad write runs on, and where each new discovery wizard's key capturer comes
// from (a fresh one every time).
struct MappingScreenServices {
    EventLoop& loop;
    BackgroundWork& background;
    std::function<std::shared_ptr<KeyCapturing>()> makeCapturer;
};

class MappingScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr int contentInset = 18;
    static constexpr int contentSpacing = 16;

    MappingScreen(MappingScreenInputs inputs, MappingScreenServices services, QWidget* parent = nullptr);
    ~MappingScreen() override;

    MappingScreen(const MappingScreen&) = delete;
    MappingScreen& operator=(const MappingScreen&) = delete;

    [[nodiscard]] EditingViewState& viewState() { return state_; }
    [[nodiscard]] const EditingViewState& viewState() const { return state_; }

    [[nodiscard]] HeaderBar& headerBar() const { return *header_; }
    [[nodiscard]] ModeTabStrip& modeTabs() const { return *tabs_; }
    [[nodiscard]] PadStageView& stage() const { return *stage_; }
    [[nodiscard]] RightColumn& rightColumn() const { return *rightColumn_; }
    [[nodiscard]] Popover& devicePopover() const { return *devicePopover_; }
    [[nodiscard]] Popover& settingsPopover() const { return *settingsPopover_; }
    [[nodiscard]] SheetLayer& sheetLayer() const { return *sheets_; }

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    enum class Sheet { none, keyboardPicker, discovery };

    // One pass over everything the models and the view state decide; a change announced during
    // a pass runs one more pass after it.
    void redraw();
    void redrawOnce();
    void followPopovers();
    void followSheets();
    void present(Sheet sheet);
    void sheetDismissed();
    void refreshDiscoveredModes();
    void openDiscovery(const std::string& modeId);
    void watchDiscovery();

    MappingScreenInputs inputs_;
    MappingScreenServices services_;
    EditingViewState state_;

    HeaderBar* header_;
    ModeTabStrip* tabs_;
    PadStageView* stage_;
    RightColumn* rightColumn_;
    // On the window the screen stood in when it was built; taken down with the screen.
    QPointer<Popover> devicePopover_;
    QPointer<Popover> settingsPopover_;
    SheetLayer* sheets_;

    Sheet presented_ = Sheet::none;
    bool lastShowDiscovery_ = false;
    std::optional<Uuid> lastActiveId_;
    bool redrawing_ = false;
    bool redrawAgain_ = false;
    // Watches the held wizard for its save.
    DiscoveryViewModel* watchedWizard_ = nullptr;
    Subscription discoverySaved_;
    // Last, so it unsubscribes before anything its handler touches goes.
    ObservableBridge bridge_;
};

}  // namespace quillbeam
