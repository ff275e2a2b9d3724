#include "QuillbeamWispApp/Screens/Editing/DiscoverySheet.hpp"

#include "QuillbeamWispApp/Screens/Editing/EditingControls.hpp"
#include "QuillbeamWispApp/Screens/Editing/SheetControls.hpp"
#include "QuillbeamWispApp/Theme/Fonts.hpp"
#include "QuillbeamWispApp/Theme/Theme.hpp"
#include "QuillbeamWispCore/L10n.hpp"
#include "QuillbeamWispViewModels/DiscoveryViewModel.hpp"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <utility>

namespace quillbeam {
namespace {

using TextKey = L10n::Key;
using Step = DiscoveryViewModel::Step;

constexpr int kInset = 22;
constexpr int kSpacing = 16;

QString partName(const char* part) { return QStringLiteral("editing.discoverySheet.") + QLatin1String(part); }

// The key the pressKey step waits for (1 outside it, which the sheet never shows).
int awaitedKey(const DiscoveryViewModel& vm) { return vm.step().keyId().value_or(1); }

}  // namespace

DiscoverySheet::DiscoverySheet(DiscoveryViewModel& vm, FlagBinding isPresented, QWidget* parent)
    : QWidget(parent),
      vm_(vm),
      isPresented_(std::move(isPresented)),
      watch_(vm.subscribeScoped([] {})),
      bridge_(*this, vm, [this] { relabelAll(*this); }) {
    setObjectName(QStringLiteral("editing.discoverySheet"));
    setFixedSize(sheetWidth, sheetHeight);
    // Takes the keyboard focus when presented, so Return and Escape reach it; Tab goes on to its
    // buttons.
    setFocusPolicy(Qt::StrongFocus);

    auto* title = new PaintedText(
        fromWizard([](const DiscoveryViewModel& wizard) { return L10n::t(TextKey::discoverTitle, {wizard.modeId()}); }),
        Fonts::system(15, QFont::Bold), paletteColor(Theme::txt), PaintedText::Wrap::singleLine, this);
    title->setObjectName(partName("title"));
    auto* close = sheetTextButton([] { return L10n::t(TextKey::close); }, this);
    close->setObjectName(partName("close"));
    connect(close, &QAbstractButton::clicked, this, [this] { dismiss(); });

    auto* header = new QHBoxLayout;
    header->setContentsMargins(0, 0, 0, 0);
    header->addWidget(title, 0, Qt::AlignVCenter);
    header->addStretch(1);
    header->addWidget(close, 0, Qt::AlignVCenter);

    error_ = new PaintedText(
        fromWizard([](const DiscoveryViewModel& wizard) { return wizard.lastError().value_or(std::string()); }),
        Fonts::system(11), [](const QWidget* widget) { return platformRed(widget); }, PaintedText::Wrap::wraps, this);
    error_->setObjectName(partName("error"));

    flipSwitch_ = page("flipSwitch", 8);
    stepTitle("flipSwitch.title",
              [](const DiscoveryViewModel& wizard) { return L10n::t(TextKey::flipTitle, {wizard.modeId()}); },
              flipSwitch_);
    explanation("flipSwitch.detail",
                [](const DiscoveryViewModel& wizard) { return L10n::t(TextKey::flipDetail, {wizard.modeId()}); },
                flipSwitch_);
    primaryButton(
        "flipSwitch.button", [](const DiscoveryViewModel&) { return L10n::t(TextKey::checkConnection); },
        [this] { vm_.checkPresence(); }, flipSwitch_);

    pressKey_ = page("pressKey", 8);
    stepTitle(
        "pressKey.title",
        [](const DiscoveryViewModel& wizard) { return L10n::t(TextKey::pressKeyTitle, {awaitedKey(wizard)}); },
        pressKey_);
    explanation("pressKey.detail",
                [](const DiscoveryViewModel& wizard) {
                    return wizard.isCapturing() ? L10n::t(TextKey::listening)
                                                : L10n::t(TextKey::pressKeyDetail, {awaitedKey(wizard)});
                },
                pressKey_);
    // Enabled also while a capture runs: a second press asks the wizard for the same key again.
    primaryButton(
        "pressKey.button",
        [](const DiscoveryViewModel& wizard) {
            return wizard.isCapturing() ? L10n::t(TextKey::listening)
                                        : L10n::t(TextKey::captureKeyN, {awaitedKey(wizard)});
        },
        [this] { vm_.captureKey(awaitedKey(vm_)); }, pressKey_);

    review_ = page("review", 10);
    auto* heading = new PaintedText([] { return L10n::t(TextKey::captured); }, Fonts::system(12.5, QFont::Bold),
                                    paletteColor(Theme::txt), PaintedText::Wrap::singleLine, review_);
    heading->setObjectName(partName("review.heading"));
    review_->layout()->addWidget(heading);
    buildReviewRows(review_);
    primaryButton(
        "review.button",
        [](const DiscoveryViewModel& wizard) { return L10n::t(TextKey::saveMode, {wizard.modeId()}); },
        [this] { vm_.save(); }, review_);

    done_ = page("done", 10);
    stepTitle("done.title",
              [](const DiscoveryViewModel& wizard) { return L10n::t(TextKey::modeDiscovered, {wizard.modeId()}); },
              done_);
    primaryButton(
        "done.button", [](const DiscoveryViewModel&) { return L10n::t(TextKey::done); }, [this] { dismiss(); },
        done_);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(kInset, kInset, kInset, kInset);
    column->setSpacing(kSpacing);
    column->addLayout(header);
    column->addWidget(error_);
    for (QWidget* step : {flipSwitch_, pressKey_, review_, done_}) column->addWidget(step);
    column->addStretch(1);

    relabel();
}

PaintedText::TextSource DiscoverySheet::fromWizard(Compose compose) const {
    return [this, compose = std::move(compose)] { return wizardAlive() ? compose(vm_) : std::string(); };
}

QWidget* DiscoverySheet::page(const char* name, int spacing) {
    auto* step = new QWidget(this);
    step->setObjectName(partName(name));
    auto* column = new QVBoxLayout(step);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(spacing);
    return step;
}

PaintedText* DiscoverySheet::stepTitle(const char* name, Compose compose, QWidget* page) {
    auto* text = new PaintedText(fromWizard(std::move(compose)), Fonts::system(13, QFont::Bold),
                                 paletteColor(Theme::txt), PaintedText::Wrap::wraps, page);
    text->setObjectName(partName(name));
    page->layout()->addWidget(text);
    return text;
}

PaintedText* DiscoverySheet::explanation(const char* name, Compose compose, QWidget* page) {
    auto* text = new PaintedText(fromWizard(std::move(compose)), Fonts::system(11.5), paletteColor(Theme::muted),
                                 PaintedText::Wrap::wraps, page);
    text->setObjectName(partName(name));
    page->layout()->addWidget(text);
    return text;
}

SurfaceButton* DiscoverySheet::primaryButton(const char* name, Compose title, std::function<void()> action,
                                             QWidget* page) {
    ContentRow content;
    content.text = fromWizard(std::move(title));
    content.font = Fonts::system(12, QFont::Bold);
    auto* button = new SurfaceButton(
        content, {QMarginsF(18, 8, 18, 8), 999},
        [](const QWidget*) { return SurfaceLooks{SurfaceLooks::Fill::gradient, {}, Qt::white, Qt::transparent, {}}; },
        page);
    button->setObjectName(partName(name));
    connect(button, &QAbstractButton::clicked, this, [this, action = std::move(action)] {
        if (wizardAlive()) action();
    });
    page->layout()->addWidget(button);
    page->layout()->setAlignment(button, Qt::AlignLeft);
    primaries_.push_back(button);
    return button;
}

void DiscoverySheet::buildReviewRows(QWidget* page) {
    for (const int keyId : vm_.keyIds()) {
        const QString suffix = QString::number(keyId);
        auto* key = new PaintedText([keyId] { return L10n::t(TextKey::keyN, {keyId}); },
                                    Fonts::system(11.5, QFont::DemiBold), paletteColor(Theme::muted),
                                    PaintedText::Wrap::singleLine, page);
        key->setObjectName(partName("review.key") + suffix);
        auto* label = new PaintedText(
            fromWizard([keyId](const DiscoveryViewModel& wizard) { return wizard.label(keyId); }), Fonts::system(11.5),
            paletteColor(Theme::txt), PaintedText::Wrap::singleLine, page);
        label->setObjectName(partName("review.label") + suffix);

        auto* row = new QHBoxLayout;
        row->setContentsMargins(0, 0, 0, 0);
        row->addWidget(key, 0, Qt::AlignVCenter);
        row->addStretch(1);
        row->addWidget(label, 0, Qt::AlignVCenter);
        static_cast<QVBoxLayout*>(page->layout())->addLayout(row);
    }
}

void DiscoverySheet::relabel() {
    if (!wizardAlive()) return;
    error_->setVisible(vm_.lastError().has_value());
    const Step::Kind step = vm_.step().kind();
    flipSwitch_->setVisible(step == Step::Kind::flipSwitch);
    pressKey_->setVisible(step == Step::Kind::pressKey);
    review_->setVisible(step == Step::Kind::review);
    done_->setVisible(step == Step::Kind::done);
    update();
}

void DiscoverySheet::dismiss() {
    // The wizard may be released by this very call; nothing of it is touched afterwards.
    isPresented_.set(false);
}

void DiscoverySheet::keyPressEvent(QKeyEvent* event) {
    if (isPlainReturn(*event)) {
        for (SurfaceButton* button : primaries_) {
            if (button->isVisibleTo(this) && button->isEnabled()) {
                button->click();
                break;
            }
        }
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void DiscoverySheet::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Theme::ink.on(this));
}

}  // namespace quillbeam
