#pragma once

// The pad stage: the large area on the left of the editing screen's content row. On a softly lit
// surface it draws the pad being edited (a dark body with a keyring on its right, and one column
// per key of pill, connector and keycap standing on it), under it a one-line hint and, while the
// active mode has not been discovered, a note whose button opens the discovery wizard. It holds no
// state of its own: it reads the screen's view models and view state, and the screen re-labels it
// on every change.

#include "QuillbeamPlatform/Lifetime.hpp"
#include "QuillbeamWispApp/Screens/Editing/PaintedText.hpp"

#include <QPainterPath>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <string>
#include <vector>

namespace quillbeam {

class ActionPill;
class DeviceListViewModel;
class EditingViewState;
class EventLoop;
class KeycapView;
class KeyringLoop;
class MappingViewModel;
class ProfileListViewModel;
class RenameField;
class SurfaceButton;

class PadStageView : public QWidget, public Relabels {
    Q_OBJECT
public:
    // Builds a fresh discovery wizard for the mode (a new key capturer, key ids 1, 2 and 3), stores
    // it in the view state and shows the discovery sheet.
    using OpenDiscovery = std::function<void(const std::string& modeId)>;

    static constexpr qreal cornerRadius = 16;
    static constexpr int columnWidth = 90;
    static constexpr int columnSpacing = 14;
    static constexpr int rowInset = 24;  // from the body's left, right and bottom edges
    static constexpr int bodyHeight = 148;
    static constexpr qreal bodyRadius = 24;
    static constexpr int keyringOffset = 19;
    static constexpr int glowRadius = 320;

    PadStageView(MappingViewModel& vm, ProfileListViewModel& profiles, DeviceListViewModel& deviceList,
                 EditingViewState& state, EventLoop& loop, OpenDiscovery openDiscovery, QWidget* parent = nullptr);

    // W for a pad of `keyCount` keys: the columns, their gaps and the two side insets.
    static int bodyWidth(int keyCount);

    // What the undiscovered-mode note's button does: a fresh wizard for the mode, in its sheet.
    void discover(const std::string& modeId);
    // The active profile's name is "M" or "R" and has no stored signatures.
    [[nodiscard]] bool isUndiscoveredMode() const;

    // Follows the edited pad's keys, the rename and the note, and lays the stage out again.
    void relabel() override;

    [[nodiscard]] QWidget& padBody() const { return *body_; }
    [[nodiscard]] KeyringLoop& keyring() const { return *keyring_; }
    [[nodiscard]] PaintedText& hint() const { return *hint_; }
    [[nodiscard]] QWidget& note() const { return *note_; }
    [[nodiscard]] SurfaceButton& discoverButton() const { return *discover_; }
    // In the edited pad's key order.
    [[nodiscard]] std::vector<ActionPill*> pills() const;
    [[nodiscard]] std::vector<KeycapView*> keycaps() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Column {
        int keyId;
        ActionPill* pill;
        QWidget* connector;
        KeycapView* keycap;
        QPointer<RenameField> field;
    };

    void syncColumns();
    void syncRename(Column& column);
    void layoutContent();
    void focusRenameNextTurn();
    [[nodiscard]] QPainterPath padShadowShape() const;

    MappingViewModel& vm_;
    ProfileListViewModel& profiles_;
    DeviceListViewModel& deviceList_;
    EditingViewState& state_;
    EventLoop& loop_;
    OpenDiscovery openDiscovery_;

    KeyringLoop* keyring_;
    QWidget* body_;
    std::vector<int> keyIds_;
    std::vector<Column> columns_;
    PaintedText* hint_;
    QWidget* note_;
    SurfaceButton* discover_;
    // Last, so the deferred focus step ends before anything it touches goes.
    Lifetime life_;
};

}  // namespace quillbeam
