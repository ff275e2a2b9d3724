#include "QuillbeamWispApp/Screens/Onboarding/OnboardingScreen.hpp"

#include "QuillbeamWispApp/Components/BrandWordmark.hpp"
#include "QuillbeamWispApp/Components/DeviceBodyView.hpp"
#include "QuillbeamWispApp/Screens/Onboarding/AmbientBackground.hpp"
#include "QuillbeamWispApp/Screens/Onboarding/ContinueButton.hpp"
#include "QuillbeamWispApp/Screens/Onboarding/StepCard.hpp"
#include "QuillbeamWispApp/Screens/Onboarding/ThemedLabel.hpp"
#include "QuillbeamWispApp/Theme/Fonts.hpp"
#include "QuillbeamWispApp/Theme/Theme.hpp"

#include <QBoxLayout>
#include <QEvent>
#include <QShowEvent>

namespace quillbeam {
namespace {

// The columns reach this far beyond their content on every side, so the glows of the pad drawing
// and of Continue are not cut at a column's edge; the row's padding and gap give it back.
constexpr int glowRoom = 22;
constexpr int rowPadding = 56;
constexpr int columnGap = 44;

}  // namespace

OnboardingScreen::OnboardingScreen(OnboardingViewModel& vm, std::function<void()> onContinue, Services services,
                                   QWidget* parent)
    : QWidget(parent),
      vm_(vm),
      onContinue_(std::move(onContinue)),
      services_(services),
      background_(new AmbientBackground(this)),
      bridge_(*this, vm, [this] { refresh(); }) {
    setObjectName(QStringLiteral("onboardingScreen"));
    // The focus a window hands out when it opens rests here, not on a settings button that Space
    // would press; Tab goes on to the buttons.
    setFocusPolicy(Qt::TabFocus);

    auto* hero = new QWidget(this);
    hero->setObjectName(QStringLiteral("heroColumn"));
    buildHero(*hero);
    auto* steps = new QWidget(this);
    steps->setObjectName(QStringLiteral("stepsColumn"));
    buildSteps(*steps);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(rowPadding - glowRoom, 0, rowPadding - glowRoom, 0);
    row->setSpacing(columnGap - 2 * glowRoom);
    // Both columns take what is offered, so they share the width equally.
    row->addWidget(hero, 1, Qt::AlignVCenter);
    row->addWidget(steps, 1, Qt::AlignVCenter);

    connect(&glow_, &AnimatedValue::changed, this, [this] { showGlow(); });
    background_->lower();
    refresh();
}

OnboardingScreen::~OnboardingScreen() = default;

void OnboardingScreen::buildHero(QWidget& column) {
    auto* layout = new QVBoxLayout(&column);
    layout->setContentsMargins(glowRoom, glowRoom, glowRoom, glowRoom);
    layout->setSpacing(26);
    layout->addWidget(new BrandWordmark(40, AppResources::shared(), &column), 0, Qt::AlignHCenter);
    deviceBody_ = new DeviceBodyView(services_.loop, 3, QSizeF(56, 62), true, false, reduceMotion(), &column);
    layout->addWidget(deviceBody_, 0, Qt::AlignHCenter);
    // The sweep reads the setting when it starts, so it must be current before the screen shows.
    reduceMotionChanged_ = services_.reduceMotion.subscribe([this] { deviceBody_->setReduceMotion(reduceMotion()); });
    caption_ = new ThemedLabel(Fonts::system(11.5), Theme::muted, &column);
    caption_->setObjectName(QStringLiteral("heroCaption"));
    layout->addWidget(caption_, 0, Qt::AlignHCenter);
}

void OnboardingScreen::buildSteps(QWidget& column) {
    auto* layout = new QVBoxLayout(&column);
    layout->setContentsMargins(glowRoom, glowRoom, glowRoom, glowRoom);
    layout->setSpacing(10);

    QFont setupFont = Fonts::system(10, QFont::ExtraBold);
    setupFont.setLetterSpacing(QFont::AbsoluteSpacing, 1.2);
    setupLabel_ = new ThemedLabel(setupFont, Theme::brandSoft, &column);
    setupLabel_->setObjectName(QStringLiteral("setupLabel"));
    title_ = new ThemedLabel(Fonts::system(20, QFont::Bold), Theme::txt, &column);
    title_->setObjectName(QStringLiteral("onboardTitle"));
    title_->setWordWrap(true);
    subtitle_ = new ThemedLabel(Fonts::system(12), Theme::muted, &column);
    subtitle_->setObjectName(QStringLiteral("onboardSubtitle"));
    subtitle_->setWordWrap(true);
    layout->addWidget(setupLabel_);
    layout->addWidget(title_);
    layout->addWidget(subtitle_);
    layout->addSpacing(6);

    using enum L10n::Key;
    const OnboardingSteps& steps = vm_.steps();
    cards_ = {
        new StepCard(1, step1Title, step1Why, StepCard::SettingsLink{openAccessibility, accessibilitySettingsUrl},
                     steps.accessibility, services_.urls, &column),
        new StepCard(2, step2Title, step2Why, StepCard::SettingsLink{openInputMonitoring, inputMonitoringSettingsUrl},
                     steps.inputMonitoring, services_.urls, &column),
        new StepCard(3, step3Title, step3Why, std::nullopt, steps.device, services_.urls, &column),
    };
    for (StepCard* card : cards_) {
        layout->addWidget(card);
    }

    layout->addSpacing(8);
    auto* continueRow = new QHBoxLayout;
    continueRow->setSpacing(0);
    continueRow->addStretch(1);
    continue_ = new ContinueButton(&column);
    continueRow->addWidget(continue_);
    layout->addLayout(continueRow);
    connect(continue_, &QAbstractButton::clicked, this, [this] {
        if (onContinue_) {
            onContinue_();
        }
    });
}

bool OnboardingScreen::reduceMotion() const { return services_.reduceMotion.value(); }

void OnboardingScreen::refresh() {
    caption_->setText(localized(L10n::Key::heroCaption));
    setupLabel_->setText(localized(L10n::Key::setupLabel));
    title_->setText(localized(L10n::Key::onboardTitle));
    subtitle_->setText(localized(L10n::Key::onboardSubtitle));
    continue_->setText(localized(L10n::Key::continueButton));
    continue_->setAccessibleName(continue_->text());

    const OnboardingSteps& steps = vm_.steps();
    const bool still = reduceMotion();
    const std::array<OnboardingStepState, 3> states = {steps.accessibility, steps.inputMonitoring, steps.device};
    for (std::size_t i = 0; i < cards_.size(); ++i) {
        cards_.at(i)->retranslate();
        cards_.at(i)->setState(states.at(i), still);
    }
    showGlow();
}

void OnboardingScreen::showGlow() {
    background_->setGlowLevel(glow_.value());
    continue_->setLook(vm_.steps().canContinue, glow_.value(), reduceMotion());
}

void OnboardingScreen::appear() {
    // Only asks the system to show its prompt while the permission is missing; the answer comes
    // through the poll.
    (void)services_.permissions.isAccessibilityTrusted(AccessibilityPrompt::promptIfNotTrusted);

    const bool still = reduceMotion();
    if (!glowUp_) {
        glowUp_ = true;
        if (still) {
            glow_.setValue(1.0);
        } else {
            glow_.repeatTo(1.0, glowSwellMs, easeInOut());
            glowPulsing_ = true;
        }
    } else {
        resumePulse();
    }
    if (!stepsShown_) {
        stepsShown_ = true;
        for (StepCard* card : cards_) {
            card->enter(still);
        }
    }
    showGlow();
}

void OnboardingScreen::resumePulse() {
    if (!glowPulsing_ || glow_.isAnimating()) {
        return;
    }
    // Shown again after a hide stopped the pulse.
    if (reduceMotion()) {
        glow_.setValue(1.0);
        glowPulsing_ = false;
    } else {
        glow_.setValue(0.0);
        glow_.repeatTo(1.0, glowSwellMs, easeInOut());
    }
}

void OnboardingScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!event->spontaneous()) {
        refresh();
        appear();
    } else {
        // The window comes back from being minimised: no new appearance, only the pulse again.
        resumePulse();
    }
}

void OnboardingScreen::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // A hidden or minimised screen keeps no animation timer running; the pulse starts over when it
    // is shown again.
    if (glowPulsing_) {
        glow_.setValue(glow_.value());
    }
}

void OnboardingScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    background_->setGeometry(rect());
}

void OnboardingScreen::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange) {
        refresh();
    }
}

}  // namespace quillbeam
