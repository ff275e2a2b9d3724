#include "QuillbeamWispApp/Screens/Editing/AssignPanel.hpp"

#include "QuillbeamWispApp/Screens/Editing/EditingTexts.hpp"
#include "QuillbeamWispApp/Screens/Editing/EditingViewState.hpp"
#include "QuillbeamWispApp/Theme/Fonts.hpp"
#include "QuillbeamWispApp/Theme/Theme.hpp"
#include "QuillbeamWispCore/L10n.hpp"
#include "QuillbeamWispViewModels/MappingViewModel.hpp"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace quillbeam {
namespace {

using TextKey = L10n::Key;

constexpr qreal kCardRadius = 14;

ContentRow actionContent(Symbol symbol, PaintedText::TextSource text) {
    ContentRow content;
    content.symbol = symbol;
    content.symbolPointSize = 12;
    content.spacing = 7;
    content.text = std::move(text);
    content.font = Fonts::system(11.5, QFont::Bold);
    return content;
}

SurfaceShape actionShape() {
    SurfaceShape shape{QMarginsF(0, 9, 0, 9), 9};
    shape.fillsWidth = true;
    return shape;
}

}  // namespace

AssignPanel::AssignPanel(MappingViewModel& vm, EditingViewState& state, QWidget* parent)
    : Card(Theme::panel, kCardRadius, parent), vm_(vm) {
    setObjectName(QStringLiteral("editing.assignPanel"));
    // Preferred: the column gives it the height its wrapped texts need at its width.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);

    // A long label wraps rather than pushing the badge out of the card; a word too long for a line
    // is cut with an ellipsis.
    title_ = new PaintedText([&vm] { return panelTitle(vm); }, Fonts::system(13, QFont::Bold), paletteColor(Theme::txt),
                             PaintedText::Wrap::wrapsEliding, this);
    title_->setObjectName(QStringLiteral("editing.assignPanel.title"));

    ContentRow ready;
    ready.symbol = Symbol::checkmarkCircleFill;
    ready.symbolPointSize = 10;
    ready.spacing = 4;
    ready.text = [] { return L10n::t(TextKey::ready); };
    ready.font = Fonts::system(10, QFont::DemiBold);
    badge_ = new ContentLabel(ready, paletteColor(Theme::brandSoft), {}, this);
    badge_->setObjectName(QStringLiteral("editing.assignPanel.ready"));

    error_ = new PaintedText([&vm] { return vm.lastError().value_or(std::string()); }, Fonts::system(10),
                             [](const QWidget* widget) { return platformRed(widget); }, PaintedText::Wrap::wraps, this);
    error_->setObjectName(QStringLiteral("editing.assignPanel.error"));

    record_ = new SurfaceButton(
        actionContent(Symbol::waveformAndMic,
                      [&vm] { return L10n::t(vm.isRecording() ? TextKey::recordingNow : TextKey::recordCustom); }),
        actionShape(),
        [&vm](const QWidget* widget) {
            if (assignReady(vm)) return SurfaceLooks{SurfaceLooks::Fill::gradient, {}, Qt::white, Qt::transparent, {}};
            return SurfaceLooks{SurfaceLooks::Fill::color,
                                Theme::panel2.on(widget),
                                Theme::muted.on(widget),
                                Theme::stroke.on(widget),
                                {},
                                true};
        },
        this);
    record_->setObjectName(QStringLiteral("editing.assignPanel.record"));
    connect(record_, &QAbstractButton::clicked, this, [&vm] { vm.record(nullptr); });

    choose_ = new SurfaceButton(
        actionContent(Symbol::keyboard, [] { return L10n::t(TextKey::chooseOnKeyboard); }), actionShape(),
        [&vm](const QWidget* widget) {
            const bool ready = assignReady(vm);
            return SurfaceLooks{SurfaceLooks::Fill::color,
                                Theme::panel2.on(widget),
                                ready ? Theme::txt.on(widget) : Theme::muted.on(widget),
                                Theme::stroke.on(widget),
                                {},
                                !ready};
        },
        this);
    choose_->setObjectName(QStringLiteral("editing.assignPanel.choose"));
    connect(choose_, &QAbstractButton::clicked, this, [&state] { state.setShowKeyboardPicker(true); });

    auto* titleRow = new QHBoxLayout;
    titleRow->setContentsMargins(0, 0, 0, 0);
    titleRow->addWidget(title_, 1, Qt::AlignVCenter);
    titleRow->addWidget(badge_, 0, Qt::AlignVCenter);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(12);
    column->addLayout(titleRow);
    column->addWidget(error_);
    column->addWidget(record_);
    column->addWidget(choose_);
    relabel();
}

void AssignPanel::relabel() {
    badge_->setVisible(assignReady(vm_));
    error_->setVisible(vm_.lastError().has_value());
    const bool disabled = assignDisabled(vm_);
    record_->setEnabled(!disabled);
    choose_->setEnabled(!disabled);
    updateGeometry();
    update();
}

}  // namespace quillbeam
