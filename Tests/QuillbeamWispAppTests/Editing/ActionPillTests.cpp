// The action pills on the stage: titles and looks by binding and selection, the tooltip, and the
// inline rename with every way it starts, moves and ends.

#include "QuillbeamWispAppTests/Editing/StageTest.hpp"

#include "QuillbeamWispApp/Theme/Theme.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quillbeam {
namespace {

using testing::near;
using testing::pixelAt;
using testing::processPending;
using testing::render;

class ActionPillTest : public testing::StageTest {
protected:
    ActionPillTest() {
        bindAll({binding(1, Output::chord({Modifier::command}, Key("c")), "Copy"),
                 binding(2, Output::sequence({Key("a"), Key("b")}))});
        activate();
    }

    std::optional<std::string> storedLabel(int keyId) {
        const Profile listed = world->profileNamed("P").value();
        for (const KeyMapping& mapping : listed.mappings) {
            if (mapping.fromKeyId == keyId) return mapping.label;
        }
        return std::nullopt;
    }
    const std::optional<int>& renaming() { return screen->viewState().renamingKeyId(); }

    // A rename of `keyId` that has taken the focus.
    RenameField& renameOpen(int keyId) {
        doubleClick(pill(keyId));
        nextTurn();
        RenameField* field = renameField(keyId);
        if (field == nullptr) throw std::runtime_error("no rename field");
        return *field;
    }
    static void retype(QWidget& field, const char* text) {
        QTest::keyClick(&field, Qt::Key_A, Qt::ControlModifier);
        if (*text == '\0') {
            QTest::keyClick(&field, Qt::Key_Backspace);
        } else {
            QTest::keyClicks(&field, QString::fromUtf8(text));
        }
        processPending();
    }
    static void press(QWidget& field, Qt::Key key) {
        QTest::keyClick(&field, key);
        processPending();
    }
};

TEST_F(ActionPillTest, TheTitleNamesTheActionOrItsLabel) {
    bindAll({binding(1, Output::chord({Modifier::command, Modifier::shift}, Key("c"))),
             binding(2, Output::chord({Modifier::rightOption}, Key("spacebar"))),
             binding(3, Output::modifiers({Modifier::command, Modifier::option}))});
    EXPECT_EQ(pill(1).title(), "⌘⇧C");
    EXPECT_EQ(pill(2).title(), "⌥RSpace");
    EXPECT_EQ(pill(3).title(), "⌘⌥");
    bindAll({binding(1, Output::sequence({Key("a"), Key("b")})),
             binding(2, Output::modifiers({Modifier::shift}), "Copy")});
    EXPECT_EQ(pill(1).title(), "A+B");
    EXPECT_EQ(pill(2).title(), "Copy");
    EXPECT_EQ(pill(2).accessibleName(), "Copy");
    EXPECT_EQ(pill(3).title(), "Empty");
    for (int key : {1, 2}) {
        EXPECT_EQ(pill(key).looks().icon, Symbol::keyboard);
        EXPECT_EQ(pill(key).looks().content, Theme::txt.on(&pill(key)));
        EXPECT_EQ(pill(key).toolTip(), "Double-click to rename");
    }
    // The titles follow the language at once.
    world->settings.setLanguage(AppLanguage::zhHans);
    EXPECT_EQ(pill(3).accessibleName(), "未设置");
    EXPECT_EQ(pill(3).toolTip(), "请先指定操作");
}

TEST_F(ActionPillTest, AnUnmappedPillIsAMutedPlusAndEmptyThatADoubleClickOnlySelects) {
    ActionPill& empty = pill(3);
    EXPECT_EQ(empty.title(), "Empty");
    EXPECT_EQ(empty.looks().icon, Symbol::plus);
    EXPECT_EQ(empty.looks().content, Theme::muted.on(&empty));
    EXPECT_EQ(empty.toolTip(), "Assign an action first");
    const QImage image = render(stage(), 2);
    EXPECT_TRUE(shows(image, inStage(empty), Theme::muted.on(&empty), 3));
    EXPECT_FALSE(shows(image, inStage(empty), Theme::txt.on(&empty), 3));

    doubleClick(empty);
    nextTurn();
    EXPECT_EQ(world->mapping.selectedKeyId(), 3);
    EXPECT_FALSE(renaming().has_value());
    EXPECT_EQ(renameField(3), nullptr);
    EXPECT_TRUE(empty.isVisible());
    // The double click alone, released outside, selects as well.
    select(1);
    QTest::mouseDClick(&empty, Qt::LeftButton, Qt::NoModifier, empty.rect().center());
    QTest::mouseRelease(&empty, Qt::LeftButton, Qt::NoModifier, QPoint(-5, -5));
    processPending();
    EXPECT_EQ(world->mapping.selectedKeyId(), 3);
    EXPECT_FALSE(renaming().has_value());
}

TEST_F(ActionPillTest, OnlyTheSelectedPillHasBrandHiTextOutlineAndGlow) {
    const QImage before = render(stage(), 2);
    click(pill(2));
    EXPECT_EQ(world->mapping.selectedKeyId(), 2);
    const QImage image = render(stage(), 2);
    for (int key = 1; key <= 3; ++key) {
        const ActionPill& one = pill(key);
        const bool selected = key == 2;
        const ActionPill::Looks looks = one.looks();
        EXPECT_EQ(looks.content == Theme::brandHi.on(&one), selected) << key;
        EXPECT_EQ(looks.outline, selected ? Theme::brandHi.on(&one) : Theme::stroke.on(&one)) << key;
        EXPECT_EQ(looks.outlineWidth, selected ? 1.5 : 1.0) << key;
        EXPECT_EQ(looks.glow, selected) << key;
        const QRect area = inStage(one);
        EXPECT_EQ(shows(image, area, Theme::brandHi.on(&one), 4), selected) << key;
        // The glow reaches past the capsule: just above its middle the surface turns towards brandHi.
        const QPointF above(area.center().x(), area.top() - 2);
        const int shift = pixelAt(before, above).red() - pixelAt(image, above).red();
        EXPECT_EQ(shift > 10, selected) << key << ": " << shift;
    }
}

TEST_F(ActionPillTest, ALongLabelIsCutToOneLineWithinTheColumn) {
    bindAll({binding(1, Output::sequence({Key("h")}), "Say hello to everyone in the room")});
    const ActionPill& one = pill(1);
    EXPECT_EQ(one.width(), 90);
    EXPECT_EQ(one.height(), ActionPill::pillHeight());
    EXPECT_TRUE(one.shownTitle().endsWith(QChar(0x2026)));
    const qreal shown = QFontMetricsF(ActionPill::titleFont()).horizontalAdvance(one.shownTitle());
    EXPECT_LE(shown + symbolSize(Symbol::keyboard, ActionPill::iconSize).width() + 5, 90 - 22);
    EXPECT_EQ(one.title(), "Say hello to everyone in the room");
}

TEST_F(ActionPillTest, ADoubleClickOpensTheFieldHoldingTheLabelFocusedOnTheNextTurn) {
    const QRect pillArea = inStage(pill(1));
    doubleClick(pill(1));
    EXPECT_EQ(world->mapping.selectedKeyId(), 1);
    EXPECT_EQ(renaming(), 1);
    RenameField* field = renameField(1);
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->text(), "Copy");
    EXPECT_FALSE(pill(1).isVisible());
    // In the pill's place, the same size: the column does not move.
    EXPECT_EQ(inStage(*field), pillArea);
    EXPECT_EQ(field->placeholderText(), "Name");
    EXPECT_FALSE(screen->viewState().renameFocused());
    EXPECT_FALSE(field->hasFocus());

    nextTurn();
    EXPECT_TRUE(screen->viewState().renameFocused());
    EXPECT_TRUE(field->hasFocus());
    const QImage image = render(*field, 2);
    EXPECT_TRUE(shows(image, field->rect(), Theme::brandHi.on(field), 6));
    EXPECT_TRUE(shows(image, field->rect(), Theme::txt.on(field), 6));
}

TEST_F(ActionPillTest, TheOldLabelIsSelectedSoTypingReplacesIt) {
    RenameField& field = renameOpen(1);
    EXPECT_EQ(field.selectedText(), "Copy");
    QTest::keyClicks(&field, QStringLiteral("Cut"));
    processPending();
    EXPECT_EQ(field.text(), "Cut");
    EXPECT_EQ(screen->viewState().renameDraft(), "Cut");
}

TEST_F(ActionPillTest, AnEmptyFieldShowsItsPlaceholderFocusedOrNot) {
    // Key 2's binding has no label: its field opens empty.
    doubleClick(pill(2));
    RenameField* field = renameField(2);
    ASSERT_NE(field, nullptr);
    ASSERT_EQ(field->text(), "");
    const QRect inner = field->rect().adjusted(14, 3, -14, -3);
    for (const bool focused : {false, true}) {
        if (focused) nextTurn();
        ASSERT_EQ(field->hasFocus(), focused);
        for (const qreal dpr : {1.0, 2.0}) {
            EXPECT_TRUE(shows(render(*field, dpr), inner, Theme::muted.on(field), 10)) << focused << " " << dpr;
        }
    }
}

TEST_F(ActionPillTest, ReturnSavesTheTrimmedLabel) {
    RenameField& field = renameOpen(1);
    retype(field, "  Paste  ");
    EXPECT_EQ(screen->viewState().renameDraft(), "  Paste  ");
    press(field, Qt::Key_Return);
    EXPECT_FALSE(renaming().has_value());
    EXPECT_EQ(renameField(1), nullptr);
    EXPECT_TRUE(pill(1).isVisible());
    EXPECT_EQ(pill(1).title(), "Paste");
    EXPECT_EQ(world->mapping.mapping(1)->label, "Paste");
    EXPECT_EQ(storedLabel(1), "Paste");
}

TEST_F(ActionPillTest, ReturnOnAnEmptyFieldRemovesTheLabel) {
    RenameField& field = renameOpen(1);
    retype(field, "");
    press(field, Qt::Key_Return);
    EXPECT_FALSE(renaming().has_value());
    EXPECT_EQ(world->mapping.mapping(1)->label, std::nullopt);
    EXPECT_EQ(storedLabel(1), std::nullopt);
    EXPECT_EQ(pill(1).title(), "⌘C");
    // A binding without a label opens an empty field.
    doubleClick(pill(1));
    ASSERT_NE(renameField(1), nullptr);
    EXPECT_EQ(renameField(1)->text(), "");
}

TEST_F(ActionPillTest, EscapeAndLosingTheFocusEndTheRenameUnsaved) {
    RenameField& first = renameOpen(1);
    retype(first, "Cut");
    press(first, Qt::Key_Escape);
    EXPECT_FALSE(renaming().has_value());
    EXPECT_EQ(renameField(1), nullptr);
    EXPECT_EQ(pill(1).title(), "Copy");

    // A click elsewhere on the screen takes the focus away.
    RenameField& second = renameOpen(1);
    retype(second, "Cut");
    click(keycap(3));
    EXPECT_FALSE(renaming().has_value());
    EXPECT_FALSE(screen->viewState().renameFocused());
    EXPECT_EQ(pill(1).title(), "Copy");
    EXPECT_EQ(world->mapping.selectedKeyId(), 3);

    // So does clearing the focus flag; its setting to true changes nothing by itself.
    renameOpen(1);
    screen->viewState().setRenameFocused(true);
    processPending();
    EXPECT_EQ(renaming(), 1);
    screen->viewState().setRenameFocused(false);
    processPending();
    EXPECT_FALSE(renaming().has_value());
    EXPECT_EQ(storedLabel(1), "Copy");
}

TEST_F(ActionPillTest, ADoubleClickOnAnotherBoundPillMovesTheRename) {
    RenameField& first = renameOpen(1);
    retype(first, "Typed for one");
    doubleClick(pill(2));
    EXPECT_EQ(renaming(), 2);
    EXPECT_EQ(screen->viewState().renameDraft(), "");
    EXPECT_EQ(renameField(1), nullptr);
    EXPECT_TRUE(pill(1).isVisible());
    EXPECT_EQ(pill(1).title(), "Copy");
    ASSERT_NE(renameField(2), nullptr);
    nextTurn();
    EXPECT_TRUE(renameField(2)->hasFocus());
    EXPECT_EQ(world->mapping.selectedKeyId(), 2);

    // Back to the first: its field holds its own label again.
    doubleClick(pill(1));
    nextTurn();
    ASSERT_NE(renameField(1), nullptr);
    EXPECT_EQ(renameField(1)->text(), "Copy");
    EXPECT_EQ(renameField(2), nullptr);
    EXPECT_EQ(storedLabel(1), "Copy");
    EXPECT_EQ(storedLabel(2), std::nullopt);
}

TEST_F(ActionPillTest, ASingleClickSelectsWithoutRenaming) {
    click(pill(1));
    nextTurn();
    EXPECT_EQ(world->mapping.selectedKeyId(), 1);
    EXPECT_FALSE(renaming().has_value());
    EXPECT_EQ(renameField(1), nullptr);
}

}  // namespace
}  // namespace quillbeam
