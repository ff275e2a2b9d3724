#pragma once

// The sheet in which the user composes an action on an on-screen keyboard and assigns it to the
// selected pad key: modifiers toggle in the order they are switched on, at most one base key is
// chosen, the header previews the result. Its selection starts empty with every showing and is
// dropped with the sheet; it closes by clearing the presenting screen's flag (Cancel, Escape, or
// after Assign).

#include "QuillbeamWispApp/Platform/ObservableBridge.hpp"
#include "QuillbeamWispApp/Screens/Editing/EditingViewState.hpp"
#include "QuillbeamWispApp/Screens/Editing/PaintedText.hpp"
#include "QuillbeamWispApp/Theme/Interaction.hpp"
#include "QuillbeamWispCore/Key.hpp"
#include "QuillbeamWispViewModels/KeyboardLayout.hpp"

#include <QAbstractButton>
#include <QRectF>
#include <QWidget>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillbeam {

class MappingViewModel;
class SurfaceButton;

class KeyboardPickerSheet : public QWidget, public Relabels {
    Q_OBJECT
public:
    static constexpr int sheetWidth = 760;
    static constexpr qreal unit = 44;       // a one-unit key
    static constexpr qreal keyHeight = 38;  // every key and spacer
    static constexpr qreal keyGap = 6;      // between keys and between rows

    // A keycap spans its units and the gaps between them; a spacer only its units.
    static constexpr qreal keycapWidth(double units) { return unit * units + keyGap * (units - 1); }
    static constexpr qreal spacerWidth(double units) { return unit * units; }

    // One key of the keyboard as a button: checked while it is selected. Its integer geometry
    // covers the face, which may stand on half points; clicks count on the face only.
    class Keycap : public InteractiveButton {
    public:
        Keycap(KeyDef key, QWidget* parent);
        [[nodiscard]] QPainterPath focusOutline(qreal outset) const override;

        [[nodiscard]] const KeyDef& key() const { return key_; }
        // Where the face stands and how big it is, in the keyboard's coordinates.
        [[nodiscard]] QRectF face() const { return face_; }
        void place(const QRectF& face);
        [[nodiscard]] QFont labelFont() const;

    protected:
        void paintEvent(QPaintEvent* event) override;
        [[nodiscard]] bool hitButton(const QPoint& pos) const override;
        // The sheet decides what is selected.
        void nextCheckState() override {}

    private:
        [[nodiscard]] QRectF localFace() const;

        KeyDef key_;
        QRectF face_;
    };

    KeyboardPickerSheet(MappingViewModel& vm, FlagBinding isPresented, QWidget* parent = nullptr);

    [[nodiscard]] std::string previewText() const;
    [[nodiscard]] bool assignEnabled() const;
    // The keycap of a key id ("escape", "mod-left_shift"); null for a spacer or an unknown id.
    [[nodiscard]] Keycap* keycap(std::string_view id) const;

    void relabel() override;

protected:
    void showEvent(QShowEvent* event) override;
    // Escape closes the sheet; Return presses Assign.
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    class Keyboard;
    class PreviewBox;

    void press(const KeyDef& key);
    void assign();
    void clearSelection();
    void selectionChanged();
    [[nodiscard]] std::string assignLabel() const;

    MappingViewModel& vm_;
    FlagBinding isPresented_;
    std::vector<Modifier> selectedModifiers_;  // in the order they were switched on
    std::optional<KeyDef> selectedBase_;

    Keyboard* keyboard_ = nullptr;
    PreviewBox* preview_ = nullptr;
    SurfaceButton* assign_ = nullptr;

    // Last, so it unsubscribes before the widgets its handler touches go.
    ObservableBridge bridge_;
};

}  // namespace quillbeam
