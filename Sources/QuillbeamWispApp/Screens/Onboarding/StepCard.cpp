#include "QuillbeamWispApp/Screens/Onboarding/StepCard.hpp"

#include "QuillbeamWispApp/Screens/Onboarding/CheckChip.hpp"
#include "QuillbeamWispApp/Screens/Onboarding/EntranceEffect.hpp"
#include "QuillbeamWispApp/Screens/Onboarding/GradientButton.hpp"
#include "QuillbeamWispApp/Screens/Onboarding/ThemedLabel.hpp"
#include "QuillbeamWispApp/Theme/ContinuousCorners.hpp"
#include "QuillbeamWispApp/Theme/Fonts.hpp"
#include "QuillbeamWispApp/Theme/Shadow.hpp"
#include "QuillbeamWispApp/Theme/Theme.hpp"

#include <QBoxLayout>
#include <QPainter>

namespace quillbeam {
namespace {

QString partName(const char* part, int step) { return QStringLiteral("%1%2").arg(QLatin1String(part)).arg(step); }

}  // namespace

L10n::Key badgeKey(OnboardingStepState state) {
    static_assert(static_cast<int>(L10n::Key::badgeWaiting) == static_cast<int>(L10n::Key::badgeDone) + 1 &&
                  static_cast<int>(L10n::Key::badgeAutomatic) == static_cast<int>(L10n::Key::badgeDone) + 2);
    static_assert(static_cast<int>(OnboardingStepState::done) == 0 && static_cast<int>(OnboardingStepState::active) == 1 &&
                  static_cast<int>(OnboardingStepState::pending) == 2);
    return static_cast<L10n::Key>(static_cast<int>(L10n::Key::badgeDone) + static_cast<int>(state));
}

StepCard::StepCard(int step, L10n::Key title, L10n::Key why, std::optional<SettingsLink> link,
                   OnboardingStepState state, UrlOpener& urls, QWidget* parent)
    : QWidget(parent),
      step_(step),
      titleKey_(title),
      whyKey_(why),
      link_(std::move(link)),
      urls_(urls),
      state_(state),
      chip_(new CheckChip(step, this)),
      title_(new ThemedLabel(Fonts::system(13, QFont::Bold), Theme::txt, this)),
      why_(new ThemedLabel(Fonts::system(11), Theme::muted, this)),
      badge_(new ThemedLabel(Fonts::system(9.5, QFont::ExtraBold), Theme::muted, this)),
      effect_(new EntranceEffect(this, entranceDrop)) {
    setObjectName(partName("stepCard", step));
    chip_->setObjectName(partName("checkChip", step));
    title_->setObjectName(partName("stepTitle", step));
    why_->setObjectName(partName("stepWhy", step));
    badge_->setObjectName(partName("badge", step));
    title_->setWordWrap(true);
    why_->setWordWrap(true);
    QFont badgeFont = badge_->font();
    badgeFont.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
    badge_->setFont(badgeFont);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(padding, padding, padding, padding);
    column->setSpacing(10);

    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    row->addWidget(chip_, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(3);
    texts->addWidget(title_);
    texts->addWidget(why_);
    row->addLayout(texts, 1);
    // The flexible space before the badge keeps at least its own 8 points beside the two gaps around
    // it; the layout puts one gap between the texts and the badge.
    row->addSpacing(8 + 12);
    row->addWidget(badge_, 0, Qt::AlignTop);
    column->addLayout(row);

    if (link_) {
        buttonRow_ = new QWidget(this);
        buttonRow_->setObjectName(partName("settingsRow", step));
        auto* buttonLayout = new QHBoxLayout(buttonRow_);
        // Under the title: the chip's width plus the row's gap.
        buttonLayout->setContentsMargins(static_cast<int>(CheckChip::side) + 12, 0, 0, 0);
        buttonLayout->setSpacing(0);
        button_ = new GradientButton({.fontSize = 11.5, .padding = QMarginsF(13, 8, 13, 8), .cornerRadius = 9},
                                     buttonRow_);
        button_->setObjectName(partName("settingsButton", step));
        buttonLayout->addWidget(button_);
        buttonLayout->addStretch(1);
        column->addWidget(buttonRow_);
        connect(button_, &QAbstractButton::clicked, this, [this] {
            // Whether the desktop opened the pane makes no difference here.
            (void)urls_.open(link_->url);
        });
    }

    connect(chip_, &CheckChip::glowChanged, this, [this] { update(); });
    connect(&entrance_, &AnimatedValue::changed, this, [this] { effect_->setProgress(entrance_.value()); });
    effect_->setProgress(entrance_.value());
    retranslate();
    setState(state_, true);
}

void StepCard::setState(OnboardingStepState state, bool reduceMotion) {
    state_ = state;
    chip_->setState(state, reduceMotion);
    badge_->setColor(state == OnboardingStepState::done ? Theme::brandSoft : Theme::muted);
    badge_->setText(localized(badgeKey(state)));
    if (buttonRow_ != nullptr) {
        buttonRow_->setVisible(state == OnboardingStepState::active);
    }
}

void StepCard::retranslate() {
    title_->setText(localized(titleKey_));
    why_->setText(localized(whyKey_));
    badge_->setText(localized(badgeKey(state_)));
    if (button_ != nullptr) {
        button_->setText(localized(link_->title));
        button_->setAccessibleName(button_->text());
    }
}

void StepCard::enter(bool reduceMotion) {
    entrance_.moveTo(1.0, entranceMs, easeOut(), reduceMotion, entranceStaggerMs * step_);
}

void StepCard::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds = rect();
    painter.fillPath(continuousRoundedRect(bounds, cornerRadius), withOpacity(Theme::panel.on(this), panelOpacity));
    // Clipped to the card like everything on it.
    painter.setClipPath(continuousRoundedRect(bounds, cornerRadius));
    Shadow glow = chip_->glow();
    glow.shape.translate(chip_->pos());
    paintShadow(painter, glow);
    painter.setClipping(false);
    QPen border(Theme::stroke.on(this), 1.0, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    border.setMiterLimit(10);
    painter.setPen(border);
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(continuousBorderPath(bounds, cornerRadius, 1.0));
}

}  // namespace quillbeam
