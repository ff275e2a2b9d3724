#include "QuillbeamWispViewModels/OnboardingViewModel.hpp"

namespace quillbeam {

OnboardingSteps OnboardingSteps::from(const EngineStatus& status) {
    using enum OnboardingStepState;
    const bool a = status.accessibilityGranted;
    const bool i = status.inputMonitoringGranted;
    return OnboardingSteps{
        .accessibility = a ? done : active,
        .inputMonitoring = i ? done : (a ? active : pending),
        .device = status.wispGrabbed ? done : (a && i ? active : pending),
        .canContinue = a && i,
    };
}

void OnboardingViewModel::update(const EngineStatus& status) { publish(steps_, OnboardingSteps::from(status)); }

}  // namespace quillbeam
