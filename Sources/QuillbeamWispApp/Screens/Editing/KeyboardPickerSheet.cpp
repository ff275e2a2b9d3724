#include "QuillbeamWispApp/Screens/Editing/KeyboardPickerSheet.hpp"

#include "QuillbeamWispApp/Screens/Editing/EditingControls.hpp"
#include "QuillbeamWispApp/Screens/Editing/SheetControls.hpp"
#include "QuillbeamWispApp/Theme/ContinuousCorners.hpp"
#include "QuillbeamWispApp/Theme/Fonts.hpp"
#include "QuillbeamWispApp/Theme/Shadow.hpp"
#include "QuillbeamWispApp/Theme/Theme.hpp"
#include "QuillbeamWispCore/L10n.hpp"
#include "QuillbeamWispViewModels/MappingViewModel.hpp"
#include "QuillbeamWispViewModels/ShortcutComposer.hpp"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QTextBoundaryFinder>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <utility>

namespace quillbeam {
namespace {

using TextKey = L10n::Key;

constexpr int kInset = 22;
constexpr int kSpacing = 14;
constexpr qreal kKeyRadius = 8;
constexpr qreal kGlowRadius = 7;
constexpr qreal kGlowOpacity = 0.45;
// How far a glow reaches past its keycap, and the room the keyboard keeps for it above its top row
// and below its bottom one.
constexpr int kGlowReach = shadowReach(kGlowRadius);
// A pressed plain-style button shows its content dimmed.
constexpr qreal kPressedOpacity = 0.7;

QString partName(const QString& part) { return QStringLiteral("editing.keyboardPicker.") + part; }

// Characters as the user sees them.
int perceivedLength(const QString& text) {
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    while (graphemes.toNextBoundary() > 0) ++count;
    return count;
}

qreal widthOf(const KeyDef& key) {
    return key.role.kind() == KeyDef::Role::Kind::spacer ? KeyboardPickerSheet::spacerWidth(key.width)
                                                         : KeyboardPickerSheet::keycapWidth(key.width);
}

int ceilToInt(qreal value) { return static_cast<int>(std::ceil(value - 1e-6)); }

}  // namespace

// ---- Keycap

KeyboardPickerSheet::Keycap::Keycap(KeyDef key, QWidget* parent) : InteractiveButton(parent), key_(std::move(key)) {
    setObjectName(partName(QStringLiteral("key.") + QString::fromStdString(key_.id)));
    setAccessibleName(QString::fromStdString(key_.label));
    setCheckable(true);
}

QPainterPath KeyboardPickerSheet::Keycap::focusOutline(qreal outset) const {
    return continuousRoundedRect(localFace().adjusted(-outset, -outset, outset, outset), kKeyRadius + outset);
}

void KeyboardPickerSheet::Keycap::place(const QRectF& face) {
    face_ = face;
    const int left = static_cast<int>(std::floor(face.left()));
    const int top = static_cast<int>(std::floor(face.top()));
    setGeometry(left, top, ceilToInt(face.right()) - left, ceilToInt(face.bottom()) - top);
}

QRectF KeyboardPickerSheet::Keycap::localFace() const { return face_.translated(-QPointF(pos())); }

QFont KeyboardPickerSheet::Keycap::labelFont() const {
    // A word such as "Esc" is set smaller than a letter, a digit pair or a modifier glyph.
    return Fonts::system(perceivedLength(QString::fromStdString(key_.label)) > 2 ? 10.5 : 13, QFont::DemiBold);
}

bool KeyboardPickerSheet::Keycap::hitButton(const QPoint& pos) const {
    return continuousRoundedRect(localFace(), kKeyRadius).contains(QPointF(pos) + QPointF(0.5, 0.5));
}

void KeyboardPickerSheet::Keycap::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF face = localFace();
    const bool selected = isChecked();
    painter.fillPath(continuousRoundedRect(face, kKeyRadius), Theme::keycap.on(this));
    paintInteraction(painter, continuousRoundedRect(face, kKeyRadius), Surface::palette);
    const qreal line = selected ? 1.8 : 1.0;
    QPen outline(selected ? Theme::brandHi.on(this) : Theme::stroke.on(this), line);
    outline.setCapStyle(Qt::FlatCap);
    outline.setJoinStyle(Qt::MiterJoin);
    painter.strokePath(continuousBorderPath(face, kKeyRadius, line), outline);

    painter.setOpacity(isDown() ? kPressedOpacity : 1.0);
    painter.setPen(selected ? Theme::brandHi.on(this) : Theme::txt.on(this));
    Fonts::drawText(painter, face, Qt::AlignCenter | Qt::TextSingleLine, QString::fromStdString(key_.label), labelFont());
}

// ---- The keyboard: six rows, each centred on the sheet's width, so the widest reach a little
// into the sheet's padding. Glows of the selected keys are painted under every keycap.

class KeyboardPickerSheet::Keyboard final : public QWidget {
public:
    static constexpr int rowCount = 6;

    explicit Keyboard(KeyboardPickerSheet& sheet) : QWidget(&sheet) {
        setObjectName(partName(QStringLiteral("keyboard")));
        setFixedSize(sheetWidth, static_cast<int>(rowCount * keyHeight + (rowCount - 1) * keyGap) + 2 * kGlowReach);
        for (const auto& row : KeyboardLayout::rows()) {
            for (const KeyDef& key : row) {
                if (key.role.kind() == KeyDef::Role::Kind::spacer) continue;
                auto* cap = new Keycap(key, this);
                connect(cap, &QAbstractButton::clicked, &sheet, [&sheet, key] { sheet.press(key); });
                keycaps.push_back(cap);
            }
        }
        place();
    }

    std::vector<Keycap*> keycaps;  // row by row, left to right; spacers have none

protected:
    void resizeEvent(QResizeEvent*) override { place(); }

    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        for (const Keycap* cap : keycaps) {
            if (!cap->isChecked()) continue;
            paintShadow(painter, {continuousRoundedRect(cap->face(), kKeyRadius),
                                  withOpacity(Theme::brandHi.on(this), kGlowOpacity), kGlowRadius, QPointF()});
        }
    }

private:
    void place() {
        auto cap = keycaps.begin();
        qreal y = kGlowReach;
        for (const auto& row : KeyboardLayout::rows()) {
            qreal rowWidth = 0;
            for (const KeyDef& key : row) rowWidth += widthOf(key);
            rowWidth += keyGap * static_cast<qreal>(row.size() - 1);
            qreal x = (width() - rowWidth) / 2;
            for (const KeyDef& key : row) {
                const qreal keyWidth = widthOf(key);
                if (key.role.kind() != KeyDef::Role::Kind::spacer) (*cap++)->place(QRectF(x, y, keyWidth, keyHeight));
                x += keyWidth + keyGap;
            }
            y += keyHeight + keyGap;
        }
    }
};

// ---- The preview box of the header

class KeyboardPickerSheet::PreviewBox final : public QWidget, public Relabels {
public:
    PreviewBox(const KeyboardPickerSheet& sheet, QWidget* parent) : QWidget(parent), sheet_(sheet) {
        setObjectName(partName(QStringLiteral("preview")));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        relabel();
    }

    void relabel() override {
        setAccessibleName(shown());
        updateGeometry();
        update();
    }

    [[nodiscard]] QSize sizeHint() const override {
        const Fonts::Metrics metrics(font());
        return {ceilToInt(metrics.horizontalAdvance(shown()) + 2 * padding.width()),
                ceilToInt(metrics.height() + 2 * padding.height())};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        paintSurface(painter, QRectF(rect()), kKeyRadius,
                     {SurfaceLooks::Fill::color, Theme::panel.on(this), {}, Theme::stroke.on(this), {}}, this);
        painter.setRenderHint(QPainter::TextAntialiasing);
        painter.setPen(sheet_.previewText().empty() ? Theme::muted.on(this) : Theme::brandSoft.on(this));
        Fonts::drawText(painter, QRectF(rect()), Qt::AlignCenter | Qt::TextSingleLine, shown(), font());
    }

private:
    static constexpr QSizeF padding{14, 6};

    [[nodiscard]] static QFont font() { return Fonts::mono(15, QFont::Bold); }
    [[nodiscard]] QString shown() const {
        const std::string preview = sheet_.previewText();
        return QString::fromStdString(preview.empty() ? L10n::t(TextKey::clickKeysBelow) : preview);
    }

    const KeyboardPickerSheet& sheet_;
};

// ---- The sheet

KeyboardPickerSheet::KeyboardPickerSheet(MappingViewModel& vm, FlagBinding isPresented, QWidget* parent)
    : QWidget(parent), vm_(vm), isPresented_(std::move(isPresented)), bridge_(*this, vm, [this] { relabelAll(*this); }) {
    setObjectName(QStringLiteral("editing.keyboardPicker"));
    // Takes the keyboard focus when presented, so Escape reaches it.
    setFocusPolicy(Qt::StrongFocus);

    auto* title = new PaintedText([] { return L10n::t(TextKey::composeShortcut); }, Fonts::system(14, QFont::Bold),
                                  paletteColor(Theme::txt), PaintedText::Wrap::singleLine, this);
    title->setObjectName(partName(QStringLiteral("title")));
    preview_ = new PreviewBox(*this, this);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(kInset, 0, kInset, 0);
    header->addWidget(title, 0, Qt::AlignVCenter);
    header->addStretch(1);
    header->addWidget(preview_, 0, Qt::AlignVCenter);

    keyboard_ = new Keyboard(*this);

    auto* cancel = sheetTextButton([] { return L10n::t(TextKey::cancel); }, this);
    cancel->setObjectName(partName(QStringLiteral("cancel")));
    connect(cancel, &QAbstractButton::clicked, this, [this] { isPresented_.set(false); });

    ContentRow assignContent;
    assignContent.text = [this] { return assignLabel(); };
    assignContent.font = Fonts::system(12.5, QFont::Bold);
    assign_ = new SurfaceButton(
        assignContent, {QMarginsF(22, 9, 22, 9), 999},
        [this](const QWidget* widget) {
            if (assignEnabled()) return SurfaceLooks{SurfaceLooks::Fill::gradient, {}, Qt::white, Qt::transparent, {}};
            return SurfaceLooks{SurfaceLooks::Fill::color, Theme::panel2.on(widget), Theme::muted.on(widget),
                                Theme::stroke.on(widget), {}, true};
        },
        this);
    assign_->setObjectName(partName(QStringLiteral("assign")));
    connect(assign_, &QAbstractButton::clicked, this, [this] { assign(); });

    auto* footer = new QHBoxLayout;
    footer->setContentsMargins(kInset, 0, kInset, 0);
    footer->addWidget(cancel, 0, Qt::AlignVCenter);
    footer->addStretch(1);
    footer->addWidget(assign_, 0, Qt::AlignVCenter);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, kInset, 0, kInset);
    column->setSpacing(0);
    column->addLayout(header);
    // The keyboard's room for the glows lies within the spacing around it.
    column->addSpacing(kSpacing - kGlowReach);
    column->addWidget(keyboard_, 0, Qt::AlignHCenter);
    column->addSpacing(kSpacing - kGlowReach);
    column->addLayout(footer);
    setFixedSize(sheetWidth, column->sizeHint().height());

    selectionChanged();
}

std::string KeyboardPickerSheet::previewText() const {
    return ShortcutComposer::preview(selectedModifiers_,
                                     selectedBase_ ? std::optional<std::string>(selectedBase_->label) : std::nullopt);
}

bool KeyboardPickerSheet::assignEnabled() const { return !selectedModifiers_.empty() || selectedBase_.has_value(); }

KeyboardPickerSheet::Keycap* KeyboardPickerSheet::keycap(std::string_view id) const {
    const auto found =
        std::ranges::find_if(keyboard_->keycaps, [id](const Keycap* cap) { return cap->key().id == id; });
    return found == keyboard_->keycaps.end() ? nullptr : *found;
}

std::string KeyboardPickerSheet::assignLabel() const {
    const std::optional<int>& keyId = vm_.selectedKeyId();
    return L10n::t(TextKey::assignToKey, {keyId ? std::to_string(*keyId) : std::string("\u2014")});
}

void KeyboardPickerSheet::press(const KeyDef& key) {
    if (key.role.asBase() != nullptr) {
        if (selectedBase_ && selectedBase_->id == key.id) {
            selectedBase_.reset();
        } else {
            selectedBase_ = key;
        }
    } else if (const auto* modifier = key.role.asModifier()) {
        const auto at = std::ranges::find(selectedModifiers_, modifier->modifier);
        if (at != selectedModifiers_.end()) {
            selectedModifiers_.erase(at);
        } else {
            selectedModifiers_.push_back(modifier->modifier);
        }
    }
    selectionChanged();
}

void KeyboardPickerSheet::assign() {
    std::optional<Key> baseKey;
    if (selectedBase_) {
        if (const auto* base = selectedBase_->role.asBase()) baseKey = base->key;
    }
    const std::optional<Output> output = ShortcutComposer::output(selectedModifiers_, baseKey);
    if (!output) return;
    vm_.assign(*output);
    // Closed whatever the editor made of it: a refusal shows in the assign panel.
    isPresented_.set(false);
}

void KeyboardPickerSheet::clearSelection() {
    selectedModifiers_.clear();
    selectedBase_.reset();
    selectionChanged();
}

void KeyboardPickerSheet::selectionChanged() {
    for (Keycap* cap : keyboard_->keycaps) {
        const KeyDef& key = cap->key();
        bool selected = false;
        if (key.role.asBase()) {
            selected = selectedBase_ && selectedBase_->id == key.id;
        } else if (const auto* modifier = key.role.asModifier()) {
            selected = std::ranges::find(selectedModifiers_, modifier->modifier) != selectedModifiers_.end();
        }
        cap->setChecked(selected);
    }
    keyboard_->update();
    relabelAll(*this);
}

void KeyboardPickerSheet::relabel() {
    assign_->setEnabled(assignEnabled());
    update();
}

void KeyboardPickerSheet::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Every showing starts empty; a window coming back from the desktop keeps what was chosen.
    if (!event->spontaneous()) clearSelection();
}

void KeyboardPickerSheet::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        isPresented_.set(false);
        event->accept();
        return;
    }
    if (isPlainReturn(*event)) {
        if (assign_->isEnabled()) assign_->click();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void KeyboardPickerSheet::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Theme::ink.on(this));
}

}  // namespace quillbeam
