#pragma once

// The action pill above a keycap, in its two forms. The pill button names the key's action (or
// says "Empty"); a click selects the key, a double click on a bound key turns it into the rename
// field, which takes the focus on the next turn of the main loop. In the field, Return saves the
// trimmed label (an empty one removes it), Esc and losing the focus end the rename unsaved. The
// rename state lives in the screen's view state, so at most one key is renamed at a time. Both
// forms fill the 90 pt key column with the same insets, so switching does not move the column.

#include "QuillbeamWispApp/Screens/Editing/PaintedText.hpp"
#include "QuillbeamWispApp/Theme/Interaction.hpp"
#include "QuillbeamWispApp/Theme/Symbols.hpp"

#include <QAbstractButton>
#include <QLineEdit>

#include <functional>

namespace quillbeam {

class EditingViewState;
class MappingViewModel;
class ShadowEffect;

class ActionPill : public InteractiveButton, public Relabels {
    Q_OBJECT
public:
    static constexpr qreal pillWidth = 90;
    static constexpr qreal horizontalInset = 11;
    static constexpr qreal verticalInset = 7;
    static constexpr qreal iconSize = 9.5;
    static constexpr qreal iconSpacing = 5;
    static constexpr qreal titleSize = 11;

    // `focusNextTurn` sets the rename field's focus flag on the next turn of the main loop.
    ActionPill(MappingViewModel& vm, EditingViewState& state, int keyId, std::function<void()> focusNextTurn,
               QWidget* parent = nullptr);

    // The height both forms share: one line of the title font and the insets.
    static int pillHeight();
    static QFont titleFont();

    struct Looks {
        Symbol icon;
        QColor content;
        QColor outline;
        qreal outlineWidth;
        bool glow;
    };
    [[nodiscard]] Looks looks() const;
    [[nodiscard]] bool selected() const;
    [[nodiscard]] bool mapped() const;
    // The full title; shownTitle() is what fits on the one line.
    [[nodiscard]] QString title() const;
    [[nodiscard]] QString shownTitle() const;

    void relabel() override;
    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QPainterPath focusOutline(qreal outset) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    [[nodiscard]] bool hitButton(const QPoint& pos) const override;

private:
    void startRename();

    MappingViewModel& vm_;
    EditingViewState& state_;
    int keyId_;
    std::function<void()> focusNextTurn_;
    ShadowEffect* glow_;
};

// The pill's rename form. Its focus is bound to the view state's focus flag both ways.
class RenameField : public QLineEdit, public Relabels {
    Q_OBJECT
public:
    RenameField(MappingViewModel& vm, EditingViewState& state, int keyId, QWidget* parent = nullptr);
    ~RenameField() override;

    [[nodiscard]] int keyId() const { return keyId_; }
    // Takes the draft and the focus flag from the view state.
    void relabel() override;
    [[nodiscard]] QSize sizeHint() const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void applyPalette();
    void watchClicksElsewhere(bool watch);

    MappingViewModel& vm_;
    EditingViewState& state_;
    int keyId_;
    bool watching_ = false;
    bool selectedOnOpen_ = false;
};

}  // namespace quillbeam
