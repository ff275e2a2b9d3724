// The keyboard-picker sheet as the editing screen presents it over the simulated desktop: the
// keyboard's geometry, toggling modifiers and the base key, the preview, what Assign binds, and
// the ways the sheet closes.

#include "QuillbeamWispAppTests/Editing/EditingScreenTest.hpp"

#include "QuillbeamWispApp/Overlays/Popover.hpp"
#include "QuillbeamWispApp/Overlays/SheetLayer.hpp"
#include "QuillbeamWispApp/Screens/Editing/EditingControls.hpp"
#include "QuillbeamWispApp/Screens/Editing/KeyboardPickerSheet.hpp"
#include "QuillbeamWispApp/Theme/Fonts.hpp"
#include "QuillbeamWispApp/Theme/Theme.hpp"
#include "QuillbeamWispViewModels/MappingViewModel.hpp"

#include <QTest>

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace quillbeam {
namespace {

using testing::near;
using testing::processPending;
using testing::pixelAt;
using testing::render;
using Keycap = KeyboardPickerSheet::Keycap;

class KeyboardPickerTest : public testing::EditingScreenTest {
protected:
    // Raises the screen's flag, as the assign panel's "Choose on keyboard…" does.
    KeyboardPickerSheet& open(std::optional<int> padKey = 1) {
        if (padKey) {
            world->mapping.select(*padKey);
        } else {
            world->mapping.setSelectedKeyId(std::nullopt);
        }
        screen->viewState().setShowKeyboardPicker(true);
        processPending();
        return picker();
    }
    KeyboardPickerSheet& picker() {
        return testing::find<KeyboardPickerSheet>(*screen, QStringLiteral("editing.keyboardPicker"));
    }
    bool shown() { return screen->sheetLayer().isPresented() && screen->viewState().showKeyboardPicker(); }

    Keycap& key(const char* id) {
        Keycap* cap = picker().keycap(id);
        if (cap == nullptr) throw std::runtime_error(std::string("no keycap ") + id);
        return *cap;
    }
    void tap(const char* id) { click(key(id), key(id).face().center().toPoint() - key(id).pos()); }
    void tapAll(const std::vector<const char*>& ids) {
        for (const char* id : ids) tap(id);
    }
    QWidget& keyboard() { return testing::find(picker(), QStringLiteral("editing.keyboardPicker.keyboard")); }
    SurfaceButton& assignButton() {
        return testing::find<SurfaceButton>(picker(), QStringLiteral("editing.keyboardPicker.assign"));
    }
    QString preview() {
        return testing::find(picker(), QStringLiteral("editing.keyboardPicker.preview")).accessibleName();
    }
    std::vector<std::string> checkedKeys() {
        std::vector<std::string> ids;
        for (const auto& row : KeyboardLayout::rows()) {
            for (const KeyDef& def : row) {
                if (const Keycap* cap = picker().keycap(def.id); cap != nullptr && cap->isChecked()) {
                    ids.push_back(def.id);
                }
            }
        }
        return ids;
    }
    std::optional<Output> boundTo(int padKey) {
        const auto mapping = world->mapping.mapping(padKey);
        return mapping ? std::optional<Output>(mapping->output) : std::nullopt;
    }
};

// ---- Composing

struct Composition {
    const char* name;
    std::vector<const char*> taps;
    const char* preview;  // as the header shows it
    std::vector<std::string> checked;
    std::optional<Output> bound;  // none: Assign is disabled
};

void PrintTo(const Composition& c, std::ostream* os) { *os << c.name; }

class ComposeTest : public KeyboardPickerTest, public ::testing::WithParamInterface<Composition> {};

TEST_P(ComposeTest, TapsSelectPreviewAndAssignInTheOrderOfSwitching) {
    const Composition& c = GetParam();
    open(2);
    const std::optional<Output> before = boundTo(2);
    tapAll(c.taps);

    EXPECT_EQ(preview().toStdString(), c.preview);
    EXPECT_EQ(checkedKeys(), c.checked);
    EXPECT_EQ(assignButton().isEnabled(), c.bound.has_value());

    click(assignButton());
    if (c.bound) {
        EXPECT_EQ(boundTo(2), c.bound);
        EXPECT_FALSE(world->mapping.lastError());
        EXPECT_FALSE(shown());
    } else {
        // Disabled: nothing bound, the sheet stays.
        EXPECT_EQ(boundTo(2), before);
        EXPECT_TRUE(shown());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Taps, ComposeTest,
    ::testing::Values(
        Composition{"ModifierTwiceIsOff", {"mod-left_command", "mod-left_command"}, "Click keys below", {}, {}},
        Composition{"CommandThenShift",
                    {"mod-left_command", "mod-left_shift"},
                    "\u2318 \u21E7",
                    {"mod-left_shift", "mod-left_command"},
                    Output::modifiers({Modifier::command, Modifier::shift})},
        Composition{"ShiftThenCommand",
                    {"mod-left_shift", "mod-left_command"},
                    "\u21E7 \u2318",
                    {"mod-left_shift", "mod-left_command"},
                    Output::modifiers({Modifier::shift, Modifier::command})},
        Composition{"CommandShiftC",
                    {"mod-left_command", "mod-left_shift", "c"},
                    "\u2318 \u21E7 C",
                    {"mod-left_shift", "c", "mod-left_command"},
                    Output::chord({Modifier::command, Modifier::shift}, Key("c"))},
        Composition{"ShiftCommandC",
                    {"c", "mod-left_shift", "mod-left_command"},
                    "\u21E7 \u2318 C",
                    {"mod-left_shift", "c", "mod-left_command"},
                    Output::chord({Modifier::shift, Modifier::command}, Key("c"))},
        Composition{"RemovingAModifierKeepsTheOthersInOrder",
                    {"mod-left_shift", "mod-left_control", "mod-left_option", "mod-left_shift"},
                    "\u2303 \u2325",
                    {"mod-left_control", "mod-left_option"},
                    Output::modifiers({Modifier::control, Modifier::option})},
        Composition{"BaseKeyAloneIsAOneKeySequence", {"a"}, "A", {"a"}, Output::sequence({Key("a")})},
        Composition{"BaseKeyTwiceIsOff", {"a", "a"}, "Click keys below", {}, {}},
        Composition{"AnotherBaseKeyMovesTheSelection", {"a", "f5"}, "F5", {"f5"}, Output::sequence({Key("f5")})},
        Composition{"MovedBaseKeyWithAModifier",
                    {"a", "mod-left_option", "spacebar", "a"},
                    "\u2325 A",
                    {"a", "mod-left_option"},
                    Output::chord({Modifier::option}, Key("a"))},
        Composition{"WordKey", {"delete_or_backspace"}, "Delete", {"delete_or_backspace"},
                    Output::sequence({Key("delete_or_backspace")})}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- The footer

TEST_F(KeyboardPickerTest, AssignNamesTheSelectedPadKeyOrADash) {
    open(3);
    EXPECT_EQ(assignButton().currentText(), "Assign to Key 3");
    EXPECT_EQ(assignButton().accessibleName(), "Assign to Key 3");
    screen->viewState().setShowKeyboardPicker(false);
    processPending();

    open(std::nullopt);
    EXPECT_EQ(assignButton().currentText(), "Assign to Key \u2014");
    // Composed without a pad key: the sheet closes, nothing is bound and nothing is shown.
    const std::vector<KeyMapping> before = world->mapping.profile().mappings;
    tapAll({"mod-left_command", "k"});
    click(assignButton());
    EXPECT_FALSE(shown());
    EXPECT_EQ(world->mapping.profile().mappings, before);
    EXPECT_FALSE(world->mapping.lastError());
}

TEST_F(KeyboardPickerTest, WithNothingSelectedThePreviewIsMutedAndAssignLooksDisabled) {
    open();
    EXPECT_EQ(preview(), "Click keys below");
    ASSERT_FALSE(assignButton().isEnabled());
    QWidget& box = testing::find(picker(), QStringLiteral("editing.keyboardPicker.preview"));
    for (const qreal dpr : {1.0, 2.0}) {
        const QImage previewImage = render(box, dpr);
        EXPECT_TRUE(shows(previewImage, box.rect().adjusted(14, 6, -14, -6), Theme::muted.on(&box), 8)) << dpr;
        EXPECT_FALSE(shows(previewImage, box.rect(), Theme::brandSoft.on(&box), 8)) << dpr;
        // A panel2 capsule with a stroke outline; the label in muted.
        SurfaceButton& button = assignButton();
        const QImage image = render(button, dpr);
        EXPECT_TRUE(near(pixelAt(image, QPointF(button.height() / 2.0, 3)), Theme::panel2.on(&button), 3)) << dpr;
        EXPECT_TRUE(near(pixelAt(image, QPointF(button.width() / 2.0, 0.25)), Theme::stroke.on(&button), 12)) << dpr;
        EXPECT_TRUE(shows(image, button.rect().adjusted(22, 9, -22, -9), Theme::muted.on(&button), 8)) << dpr;
        EXPECT_FALSE(shows(image, button.rect(), Qt::white, 8)) << dpr;
    }

    tap("mod-left_control");
    EXPECT_EQ(preview(), "\u2303");
    EXPECT_TRUE(assignButton().isEnabled());
    const QImage previewImage = render(box, 2);
    EXPECT_TRUE(shows(previewImage, box.rect(), Theme::brandSoft.on(&box), 8));
    SurfaceButton& button = assignButton();
    const QImage image = render(button, 2);
    // The brand gradient: brandHi at the top-left to brand at the bottom-right, the label white.
    const QColor left = pixelAt(image, QPointF(button.height() / 2.0, button.height() / 2.0));
    EXPECT_FALSE(near(left, Theme::panel2.on(&button), 12));
    EXPECT_GT(left.blueF(), left.greenF() + 0.3);
    EXPECT_TRUE(shows(image, button.rect().adjusted(22, 9, -22, -9), Qt::white, 8));
}

// ---- Closing

class PickerCloseTest;

struct Closing {
    const char* name;
    std::function<void(PickerCloseTest&)> close;
};

void PrintTo(const Closing& c, std::ostream* os) { *os << c.name; }

class PickerCloseTest : public KeyboardPickerTest, public ::testing::WithParamInterface<Closing> {
public:
    using KeyboardPickerTest::picker;
};

TEST_P(PickerCloseTest, ClosesWithoutAssigningAndTheNextShowingStartsEmpty) {
    open(1);
    const std::optional<Output> before = boundTo(1);
    tapAll({"mod-left_command", "k"});
    ASSERT_EQ(preview().toStdString(), "\u2318 K");

    GetParam().close(*this);
    processPending();
    EXPECT_FALSE(shown());
    EXPECT_FALSE(screen->viewState().showKeyboardPicker());
    EXPECT_EQ(boundTo(1), before);

    open(1);
    EXPECT_EQ(preview(), "Click keys below");
    EXPECT_TRUE(checkedKeys().empty());
    EXPECT_FALSE(assignButton().isEnabled());
}

INSTANTIATE_TEST_SUITE_P(
    Ways, PickerCloseTest,
    ::testing::Values(
        Closing{"Escape",
                [](PickerCloseTest&) {
                    // The sheet holds the keyboard focus once presented.
                    QWidget* focus = QApplication::focusWidget();
                    ASSERT_NE(focus, nullptr);
                    QTest::keyClick(focus, Qt::Key_Escape);
                }},
        Closing{"EscapeToTheSheet",
                [](PickerCloseTest& test) { QTest::keyClick(&test.picker(), Qt::Key_Escape); }},
        Closing{"Cancel",
                [](PickerCloseTest& test) {
                    QTest::mouseClick(&testing::find(test.picker(), QStringLiteral("editing.keyboardPicker.cancel")),
                                      Qt::LeftButton);
                }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(KeyboardPickerTest, EveryShowingOfTheSameSheetStartsEmptyAndEscapeClearsItsFlag) {
    bool presented = true;
    KeyboardPickerSheet sheet(world->mapping, {[&] { return presented; }, [&](bool shown) { presented = shown; }});
    testing::showSettled(sheet);
    Keycap& command = *sheet.keycap("mod-left_command");
    click(command, command.face().center().toPoint() - command.pos());
    ASSERT_TRUE(command.isChecked());
    ASSERT_EQ(sheet.previewText(), "\u2318");

    sheet.hide();
    sheet.show();
    processPending();
    EXPECT_FALSE(command.isChecked());
    EXPECT_EQ(sheet.previewText(), "");
    EXPECT_FALSE(sheet.assignEnabled());
    EXPECT_TRUE(presented);

    QTest::keyClick(&sheet, Qt::Key_Escape);
    EXPECT_FALSE(presented);
}

// ---- The keyboard

TEST_F(KeyboardPickerTest, ASpacerIsNeverSelectable) {
    open();
    const QRectF escape = key("escape").face();
    const QRectF a = key("a").face();
    const QRectF slash = key("slash").face();
    // The gaps' places: between Esc and F1, before A, after the slash.
    const std::vector<QRectF> spacers{
        {escape.right() + 6, escape.top(), 22, 38},
        {a.left() - 6 - 77, a.top(), 77, 38},
        {slash.right() + 6, slash.top(), 99, 38},
    };
    EXPECT_DOUBLE_EQ(key("f1").face().left(), spacers[0].right() + 6);
    for (const QRectF& spacer : spacers) {
        for (const QPointF at : {spacer.center(), spacer.topLeft() + QPointF(2, 2), spacer.bottomRight() - QPointF(2, 2)}) {
            QWidget* hit = keyboard().childAt(at.toPoint());
            EXPECT_EQ(hit, nullptr) << at.x() << "," << at.y();
            click(keyboard(), at.toPoint());
        }
    }
    EXPECT_TRUE(checkedKeys().empty());
    EXPECT_EQ(preview(), "Click keys below");
}

TEST_F(KeyboardPickerTest, RowsAreMeasuredByKeycapAndSpacerWidthsAndCentredIntoThePadding) {
    KeyboardPickerSheet& sheet = open();
    EXPECT_EQ(sheet.width(), 760);
    EXPECT_EQ(keyboard().width(), 760);

    struct Width {
        const char* id;
        qreal width;
    };
    for (const Width& w : {Width{"escape", 44}, Width{"delete_or_backspace", 69}, Width{"tab", 69},
                           Width{"return_or_enter", 81.5}, Width{"mod-left_shift", 106.5},
                           Width{"mod-left_control", 56.5}, Width{"mod-left_command", 69}, Width{"spacebar", 244}}) {
        EXPECT_DOUBLE_EQ(key(w.id).face().width(), w.width) << w.id;
        EXPECT_DOUBLE_EQ(key(w.id).face().height(), 38) << w.id;
    }

    // Each row from its first to its last key (a leading gap counted by its units alone).
    struct Row {
        const char* first;
        qreal leadingGap;
        const char* last;
        qreal trailingGap;
        qreal width;
    };
    const std::vector<Row> rows{{"escape", 0, "f12", 0, 672},
                                {"grave_accent_and_tilde", 0, "delete_or_backspace", 0, 719},
                                {"tab", 0, "backslash", 0, 719},
                                {"a", 77 + 6, "return_or_enter", 0, 714.5},
                                {"mod-left_shift", 0, "slash", 6 + 99, 711.5},
                                {"mod-left_control", 0, "right_arrow", 0, 644}};
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const Row& row = rows[r];
        const qreal left = key(row.first).face().left() - row.leadingGap;
        const qreal right = key(row.last).face().right() + row.trailingGap;
        EXPECT_DOUBLE_EQ(right - left, row.width) << row.first;
        EXPECT_DOUBLE_EQ(left, (760 - row.width) / 2) << row.first;
        EXPECT_DOUBLE_EQ(key(row.first).face().top() - key("escape").face().top(), static_cast<qreal>(r) * (38 + 6))
            << row.first;
    }
    // The widest rows start 1.5 pt into the 22 pt padding: at 2x the first pixel column of the
    // grave key's face is its border, the one before it the sheet's ground.
    const QRectF grave = key("grave_accent_and_tilde").face();
    EXPECT_DOUBLE_EQ(grave.left(), 20.5);
    const QImage image = render(sheet, 2);
    const qreal y = testing::geometryIn(keyboard(), sheet).top() + grave.center().y();
    EXPECT_TRUE(near(pixelAt(image, QPointF(20.75, y)), Theme::stroke.on(&sheet), 12));
    EXPECT_TRUE(near(pixelAt(image, QPointF(20.25, y)), Theme::ink.on(&sheet), 3));
    EXPECT_TRUE(near(pixelAt(image, QPointF(23, y)), Theme::keycap.on(&sheet), 3));
}

TEST_F(KeyboardPickerTest, LabelsLongerThanTwoCharactersAreSetSmaller) {
    open();
    struct Size {
        const char* id;
        qreal pixels;
    };
    for (const Size& s : {Size{"escape", 10.5}, Size{"f10", 10.5}, Size{"delete_or_backspace", 10.5},
                          Size{"spacebar", 10.5}, Size{"f1", 13}, Size{"a", 13}, Size{"grave_accent_and_tilde", 13},
                          Size{"mod-left_command", 13}, Size{"left_arrow", 13}}) {
        EXPECT_DOUBLE_EQ(Fonts::pixelSize(key(s.id).labelFont()), s.pixels) << s.id;
        EXPECT_EQ(key(s.id).labelFont().weight(), QFont::DemiBold) << s.id;
    }
}

TEST_F(KeyboardPickerTest, ASelectedKeyShowsTheBrandOutlineAndGlows) {
    open();
    tap("mod-left_command");
    for (const qreal dpr : {1.0, 2.0}) {
        const QImage image = render(picker(), dpr);
        const QPoint origin = testing::geometryIn(keyboard(), picker()).topLeft();
        const QRectF command = key("mod-left_command").face().translated(origin);
        const QRectF option = key("mod-left_option").face().translated(origin);
        const QRectF control = key("mod-left_control").face().translated(origin);
        const qreal middle = command.center().y();
        // The outline, 1.8 pt inside the edge, in brandHi; the label too.
        EXPECT_TRUE(near(pixelAt(image, QPointF(command.left() + 0.9, middle)), Theme::brandHi.on(&picker()), 24))
            << dpr;
        EXPECT_TRUE(shows(image, command.toRect().adjusted(10, 8, -10, -8), Theme::brandHi.on(&picker()), 12)) << dpr;
        EXPECT_FALSE(shows(image, option.toRect().adjusted(10, 8, -10, -8), Theme::brandHi.on(&picker()), 24)) << dpr;
        // The glow lights the gap beside the selected key, not the gap between two others.
        const QColor ink = Theme::ink.on(&picker());
        EXPECT_FALSE(near(pixelAt(image, QPointF(command.left() - 3, middle)), ink, 3)) << dpr;
        EXPECT_TRUE(near(pixelAt(image, QPointF(control.right() + 3, middle)), ink, 2)) << dpr;
    }
}

TEST_F(KeyboardPickerTest, TheGlowOfTheTopAndBottomRowsIsNotCutOff) {
    KeyboardPickerSheet& sheet = open();
    const QPoint origin = testing::geometryIn(keyboard(), sheet).topLeft();
    const QRectF escape = key("escape").face().translated(origin);
    const QRectF space = key("spacebar").face().translated(origin);
    // The rows keep their 14 pt from the header and the footer.
    EXPECT_DOUBLE_EQ(escape.top(), testing::geometryIn(testing::find(sheet, "editing.keyboardPicker.preview"), sheet).bottom() + 1 + 14);
    EXPECT_DOUBLE_EQ(space.bottom() + 14, testing::geometryIn(testing::find(sheet, "editing.keyboardPicker.assign"), sheet).top());
    const QColor ink = Theme::ink.on(&sheet);
    for (const qreal dpr : {1.0, 2.0}) {
        const QImage before = render(sheet, dpr);
        EXPECT_TRUE(near(pixelAt(before, QPointF(escape.center().x(), escape.top() - 3)), ink, 2)) << dpr;
    }
    tap("spacebar");
    ASSERT_TRUE(key("spacebar").isChecked());
    for (const qreal dpr : {1.0, 2.0}) {
        const QImage image = render(sheet, dpr);
        EXPECT_FALSE(near(pixelAt(image, QPointF(space.center().x(), space.bottom() + 3)), ink, 3)) << dpr;
    }
    tap("escape");
    ASSERT_TRUE(key("escape").isChecked());
    for (const qreal dpr : {1.0, 2.0}) {
        const QImage image = render(sheet, dpr);
        EXPECT_FALSE(near(pixelAt(image, QPointF(escape.center().x(), escape.top() - 3)), ink, 3)) << dpr;
    }
}

}  // namespace
}  // namespace quillbeam
