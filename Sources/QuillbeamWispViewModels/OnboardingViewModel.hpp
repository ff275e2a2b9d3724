#pragma once

// The permission onboarding's three steps and its Continue switch, derived from the engine status
// that the composition root polls.

#include "QuillbeamWispEngine/RemapEngine.hpp"
#include "QuillbeamWispViewModels/Observable.hpp"

namespace quillbeam {

enum class OnboardingStepState { done, active, pending };

struct OnboardingSteps {
    OnboardingStepState accessibility = OnboardingStepState::active;
    OnboardingStepState inputMonitoring = OnboardingStepState::pending;
    // The engine has taken over the pad's events.
    OnboardingStepState device = OnboardingStepState::pending;
    // Both permissions are granted; the pad need not be resolved yet.
    bool canContinue = false;

    bool operator==(const OnboardingSteps&) const = default;

    // The first missing permission is the active step and later ones wait; the device step is
    // done as soon as the pad is grabbed, whatever the permissions say.
    static OnboardingSteps from(const EngineStatus& status);
};

class OnboardingViewModel final : public Observable {
public:
    OnboardingViewModel() = default;

    const OnboardingSteps& steps() const { return steps_; }

    // Publishes the derived steps, also when they equal the previous ones.
    void update(const EngineStatus& status);

private:
    OnboardingSteps steps_;
};

}  // namespace quillbeam
