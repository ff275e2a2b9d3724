#include "QuillbeamWispApp/Screens/Editing/SettingsPopover.hpp"

#include "QuillbeamWispApp/Theme/Fonts.hpp"
#include "QuillbeamWispApp/Theme/Theme.hpp"
#include "QuillbeamWispCore/L10n.hpp"
#include "QuillbeamWispViewModels/SettingsStore.hpp"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <iterator>

namespace quillbeam {
namespace {

using TextKey = L10n::Key;

template <class Value>
int indexOf(std::span<const Value> values, Value value) {
    const auto found = std::find(values.begin(), values.end(), value);
    return found == values.end() ? -1 : static_cast<int>(std::distance(values.begin(), found));
}

PaintedText* groupLabel(TextKey key, QWidget* parent) {
    return new PaintedText([key] { return L10n::t(key); }, Fonts::system(11.5, QFont::DemiBold),
                           paletteColor(Theme::txt), PaintedText::Wrap::singleLine, parent);
}

QVBoxLayout* group(PaintedText* label, QWidget* control) {
    auto* column = new QVBoxLayout;
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    column->addWidget(label, 0, Qt::AlignLeft);
    column->addWidget(control);
    return column;
}

}  // namespace

SettingsPopover::SettingsPopover(SettingsStore& settings, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("editing.settingsPopover"));
    setFixedWidth(panelWidth);

    auto* section = new PaintedText([] { return L10n::t(TextKey::settingsLabel); }, Fonts::system(10, QFont::Bold),
                                    paletteColor(Theme::faded), PaintedText::Wrap::singleLine, this);
    section->setObjectName(QStringLiteral("editing.settingsPopover.section"));

    // The language names read the same in both languages.
    language_ = new SegmentedPicker(
        {{"editing.settingsPopover.language.en", [] { return std::string("English"); }},
         {"editing.settingsPopover.language.zhHans", [] { return std::string("简体中文"); }}},
        [&settings] { return indexOf(allAppLanguages(), settings.language()); },
        [&settings](int index) { settings.setLanguage(allAppLanguages()[static_cast<std::size_t>(index)]); }, this);
    language_->setObjectName(QStringLiteral("editing.settingsPopover.language"));

    appearance_ = new SegmentedPicker(
        {{"editing.settingsPopover.appearance.dark", [] { return L10n::t(TextKey::appearanceDark); }},
         {"editing.settingsPopover.appearance.light", [] { return L10n::t(TextKey::appearanceLight); }},
         {"editing.settingsPopover.appearance.system", [] { return L10n::t(TextKey::appearanceSystem); }}},
        [&settings] { return indexOf(allAppAppearances(), settings.appearance()); },
        [&settings](int index) { settings.setAppearance(allAppAppearances()[static_cast<std::size_t>(index)]); }, this);
    appearance_->setObjectName(QStringLiteral("editing.settingsPopover.appearance"));

    startAtLogin_ =
        new SmallSwitch([] { return L10n::t(TextKey::startAtLogin); }, [&settings] { return settings.startAtLogin(); },
                        [&settings](bool on) { settings.setStartAtLogin(on); }, this);
    startAtLogin_->setObjectName(QStringLiteral("editing.settingsPopover.startAtLogin"));
    auto* toggleRow = new QHBoxLayout;
    toggleRow->setContentsMargins(0, 0, 0, 0);
    toggleRow->setSpacing(8);
    toggleRow->addWidget(groupLabel(TextKey::startAtLogin, this), 0, Qt::AlignVCenter);
    toggleRow->addWidget(startAtLogin_, 0, Qt::AlignVCenter);
    toggleRow->addStretch(1);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);
    column->addWidget(section, 0, Qt::AlignLeft);
    column->addLayout(group(groupLabel(TextKey::language, this), language_));
    column->addLayout(group(groupLabel(TextKey::appearance, this), appearance_));
    column->addLayout(toggleRow);
}

QSize SettingsPopover::sizeHint() const { return {panelWidth, heightForWidthOf(*layout(), panelWidth)}; }

}  // namespace quillbeam
