#include "QuillbeamWispApp/Screens/Editing/ActionPill.hpp"

#include "QuillbeamWispApp/Screens/Editing/EditingTexts.hpp"
#include "QuillbeamWispApp/Screens/Editing/EditingViewState.hpp"
#include "QuillbeamWispApp/Theme/ContinuousCorners.hpp"
#include "QuillbeamWispApp/Theme/Fonts.hpp"
#include "QuillbeamWispApp/Theme/Shadow.hpp"
#include "QuillbeamWispApp/Theme/Theme.hpp"
#include "QuillbeamWispCore/L10n.hpp"
#include "QuillbeamWispViewModels/MappingViewModel.hpp"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>
#include <utility>

namespace quillbeam {
namespace {

using TextKey = L10n::Key;

constexpr qreal kSelectedOutline = 1.5;
constexpr qreal kOutline = 1;
constexpr qreal kGlowOpacity = 0.35;
constexpr qreal kGlowRadius = 7;
constexpr qreal kPressedOpacity = 0.7;
// QLineEdit keeps a small margin of its own on each side of the text.
constexpr int kLineEditOwnMargin = 2;

QRectF pillRect(const QWidget& widget) { return QRectF(widget.rect()); }

// The capsule on panel2 with its outline drawn on the edge and the outer half clipped away.
void paintCapsule(QPainter& painter, const QRectF& area, const QColor& fill, const QColor& outline, qreal width) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QPainterPath shape = capsule(area);
    painter.setClipPath(shape);
    painter.fillPath(shape, fill);
    painter.strokePath(shape, QPen(outline, width));
    painter.restore();
}

}  // namespace

ActionPill::ActionPill(MappingViewModel& vm, EditingViewState& state, int keyId, std::function<void()> focusNextTurn,
                       QWidget* parent)
    : InteractiveButton(parent), vm_(vm), state_(state), keyId_(keyId), focusNextTurn_(std::move(focusNextTurn)) {
    setObjectName(QStringLiteral("editing.stage.pill.%1").arg(keyId));
    setFixedSize(sizeHint());
    connect(this, &QAbstractButton::clicked, this, [this] { vm_.select(keyId_); });
    glow_ = new ShadowEffect(this, kGlowRadius * 2, [this] {
        if (!selected()) return std::vector<Shadow>{};
        return std::vector<Shadow>{
            {capsule(pillRect(*this)), withOpacity(Theme::brandHi.on(this), kGlowOpacity), kGlowRadius, QPointF()}};
    });
    relabel();
}

QFont ActionPill::titleFont() { return Fonts::system(titleSize, QFont::DemiBold); }

int ActionPill::pillHeight() {
    return static_cast<int>(std::ceil(Fonts::Metrics(titleFont()).height() + 2 * verticalInset - 1e-6));
}

QSize ActionPill::sizeHint() const { return {static_cast<int>(pillWidth), pillHeight()}; }

bool ActionPill::selected() const { return vm_.selectedKeyId() == keyId_; }
bool ActionPill::mapped() const { return vm_.mapping(keyId_).has_value(); }

ActionPill::Looks ActionPill::looks() const {
    const bool isSelected = selected();
    const bool isMapped = mapped();
    const QColor content = isSelected ? Theme::brandHi.on(this) : isMapped ? Theme::txt.on(this) : Theme::muted.on(this);
    return {isMapped ? Symbol::keyboard : Symbol::plus, content,
            isSelected ? Theme::brandHi.on(this) : Theme::stroke.on(this), isSelected ? kSelectedOutline : kOutline,
            isSelected};
}

QString ActionPill::title() const { return QString::fromStdString(pillTitle(vm_.mapping(keyId_))); }

QString ActionPill::shownTitle() const {
    const qreal room = pillWidth - 2 * horizontalInset - symbolSize(looks().icon, iconSize).width() - iconSpacing;
    return Fonts::Metrics(titleFont()).elidedText(title(), Qt::ElideRight, room);
}

void ActionPill::relabel() {
    setAccessibleName(title());
    const QString help = QString::fromStdString(L10n::t(mapped() ? TextKey::helpRename : TextKey::helpAssignFirst));
    setToolTip(help);
    setAccessibleDescription(help);
    glow_->update();
    update();
}

QPainterPath ActionPill::focusOutline(qreal outset) const {
    return capsule(pillRect(*this).adjusted(-outset, -outset, outset, outset));
}

bool ActionPill::hitButton(const QPoint& pos) const { return capsule(pillRect(*this)).contains(QPointF(pos) + QPointF(0.5, 0.5)); }

void ActionPill::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const Looks now = looks();
    const QRectF area = pillRect(*this);
    paintCapsule(painter, area, Theme::panel2.on(this), now.outline, now.outlineWidth);
    paintInteraction(painter, capsule(area), Surface::palette);

    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setOpacity(isDown() ? kPressedOpacity : 1.0);
    const QFont font = titleFont();
    const Fonts::Metrics metrics(font);
    const QString shown = shownTitle();
    const QSizeF icon = symbolSize(now.icon, iconSize);
    const qreal textWidth = metrics.horizontalAdvance(shown);
    const qreal rowWidth = icon.width() + iconSpacing + textWidth;
    qreal x = area.center().x() - rowWidth / 2;
    const qreal middle = area.center().y();
    paintSymbol(painter, now.icon, QRectF(QPointF(x, middle - icon.height() / 2), icon), iconSize, now.content,
                QFont::DemiBold);
    x += icon.width() + iconSpacing;
    painter.setPen(now.content);
    Fonts::drawText(painter, QRectF(x, middle - metrics.height() / 2, textWidth + 1, metrics.height()),
                    Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown, font);
}

void ActionPill::mouseDoubleClickEvent(QMouseEvent* event) {
    // The second press still counts as a press of the button; the double click selects by itself
    // too, so it never depends on the release that follows it.
    QAbstractButton::mouseDoubleClickEvent(event);
    if (event->button() != Qt::LeftButton) return;
    if (!mapped()) {
        vm_.select(keyId_);
        return;
    }
    setDown(false);
    startRename();
}

void ActionPill::startRename() {
    vm_.select(keyId_);
    const auto mapping = vm_.mapping(keyId_);
    state_.setRenameDraft(mapping && mapping->label ? *mapping->label : std::string());
    state_.setRenamingKeyId(keyId_);
    if (focusNextTurn_) focusNextTurn_();
}

RenameField::RenameField(MappingViewModel& vm, EditingViewState& state, int keyId, QWidget* parent)
    : QLineEdit(parent), vm_(vm), state_(state), keyId_(keyId) {
    setObjectName(QStringLiteral("editing.stage.rename.%1").arg(keyId));
    setFrame(false);
    setAlignment(Qt::AlignCenter);
    setFont(ActionPill::titleFont());
    const int side = static_cast<int>(ActionPill::horizontalInset) - kLineEditOwnMargin;
    setTextMargins(side, 0, side, 0);
    setFixedSize(sizeHint());
    // A text field's colours live in its palette, which a repaint alone does not renew.
    connect(&AppearanceNotifier::instance(), &AppearanceNotifier::appearanceChanged, this, [this] { applyPalette(); });
    connect(this, &QLineEdit::textEdited, this, [this](const QString& text) { state_.setRenameDraft(text.toStdString()); });
    connect(this, &QLineEdit::returnPressed, this, [this] {
        vm_.rename(keyId_, state_.renameDraft());
        state_.setRenamingKeyId(std::nullopt);
    });
    relabel();
}

RenameField::~RenameField() { watchClicksElsewhere(false); }

QSize RenameField::sizeHint() const { return {static_cast<int>(ActionPill::pillWidth), ActionPill::pillHeight()}; }

void RenameField::applyPalette() {
    QPalette colors = palette();
    colors.setColor(QPalette::Base, Qt::transparent);
    colors.setColor(QPalette::Text, Theme::txt.on(this));
    // The field draws its placeholder itself: Qt hides a centred one while the field has the focus.
    colors.setColor(QPalette::PlaceholderText, Qt::transparent);
    colors.setColor(QPalette::Highlight, withOpacity(Theme::brandHi.on(this), 0.45));
    colors.setColor(QPalette::HighlightedText, Theme::txt.on(this));
    if (colors != palette()) setPalette(colors);
}

void RenameField::relabel() {
    applyPalette();
    const QString placeholder = QString::fromStdString(L10n::t(L10n::Key::renamePlaceholder));
    if (placeholderText() != placeholder) setPlaceholderText(placeholder);
    setAccessibleName(placeholder);
    const QString draft = QString::fromStdString(state_.renameDraft());
    if (text() != draft) setText(draft);
    if (!isVisible()) return;
    if (state_.renameFocused() && !hasFocus()) {
        setFocus(Qt::OtherFocusReason);
    } else if (!state_.renameFocused() && hasFocus()) {
        clearFocus();
    }
    update();
}

void RenameField::focusInEvent(QFocusEvent* event) {
    QLineEdit::focusInEvent(event);
    // As in the desktop's rename fields, the old name is selected, so typing replaces it.
    if (!selectedOnOpen_) {
        selectedOnOpen_ = true;
        selectAll();
    }
    watchClicksElsewhere(true);
    if (!state_.renameFocused()) state_.setRenameFocused(true);
}

void RenameField::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    // The window going to the background, or the field's own context menu, leaves the focus here.
    if (event->reason() == Qt::ActiveWindowFocusReason || event->reason() == Qt::PopupFocusReason) return;
    watchClicksElsewhere(false);
    if (state_.renameFocused()) state_.setRenameFocused(false);
    // Unless the rename already moved to another key, losing the focus ends it unsaved.
    if (state_.renamingKeyId() == keyId_) state_.setRenamingKeyId(std::nullopt);
}

void RenameField::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        state_.setRenamingKeyId(std::nullopt);
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void RenameField::watchClicksElsewhere(bool watch) {
    if (watch == watching_ || QApplication::instance() == nullptr) return;
    watching_ = watch;
    if (watch) {
        QApplication::instance()->installEventFilter(this);
    } else {
        QApplication::instance()->removeEventFilter(this);
    }
}

bool RenameField::eventFilter(QObject* watched, QEvent* event) {
    // A press anywhere but in the field (or a menu it opened) takes the focus away, as on the
    // desktop's own text fields; most of the screen's controls never take the focus themselves.
    if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick) {
        auto* target = qobject_cast<QWidget*>(watched);
        if (target != nullptr && target != this && !isAncestorOf(target) &&
            target->window()->windowType() != Qt::Popup && hasFocus()) {
            clearFocus();
        }
    }
    return QLineEdit::eventFilter(watched, event);
}

void RenameField::paintEvent(QPaintEvent* event) {
    {
        QPainter painter(this);
        paintCapsule(painter, QRectF(rect()), Theme::panel2.on(this), Theme::brandHi.on(this), kSelectedOutline);
        // Under the cursor, which the field draws next.
        if (text().isEmpty() && !placeholderText().isEmpty()) {
            painter.setRenderHint(QPainter::TextAntialiasing);
            painter.setPen(Theme::muted.on(this));
            const QRectF line = QRectF(contentsRect().marginsRemoved(textMargins()))
                                    .adjusted(kLineEditOwnMargin, 0, -kLineEditOwnMargin, 0);
            Fonts::drawText(painter, line, Qt::AlignCenter | Qt::TextSingleLine,
                            Fonts::Metrics(font()).elidedText(placeholderText(), Qt::ElideRight, line.width()), font());
        }
    }
    QLineEdit::paintEvent(event);
}

}  // namespace quillbeam
