#include "QuillbeamWispViewModels/OnboardingViewModel.hpp"

#include <gtest/gtest.h>

namespace quillbeam {
namespace {

using enum OnboardingStepState;

TEST(OnboardingViewModelTest, StartsWithAccessibilityActive) {
    const OnboardingViewModel model;
    EXPECT_EQ(model.steps(), (OnboardingSteps{active, pending, pending, false}));
}

TEST(OnboardingViewModelTest, StepsFollowTheEngineStatus) {
    struct Case {
        EngineStatus status;  // accessibility, input monitoring, grabbed
        OnboardingSteps expected;
    };
    const Case cases[] = {
        {{false, false, false}, {active, pending, pending, false}},
        {{true, false, false}, {done, active, pending, false}},
        {{false, true, false}, {active, done, pending, false}},
        {{true, true, false}, {done, done, active, true}},
        {{true, true, true}, {done, done, done, true}},
        // A grabbed pad neither needs nor grants the permissions.
        {{false, false, true}, {active, pending, done, false}},
        {{true, false, true}, {done, active, done, false}},
        {{false, true, true}, {active, done, done, false}},
    };
    for (const Case& c : cases) {
        OnboardingViewModel model;
        model.update(c.status);
        EXPECT_EQ(model.steps(), c.expected) << c.status.accessibilityGranted << c.status.inputMonitoringGranted
                                             << c.status.wispGrabbed;
    }
}

TEST(OnboardingViewModelTest, EveryUpdatePublishesAlsoWhenNothingChanged) {
    OnboardingViewModel model;
    int notifications = 0;
    const Subscription subscription = model.subscribeScoped([&] { ++notifications; });
    model.update({});
    model.update({});
    model.update({true, true, false});
    EXPECT_EQ(notifications, 3);
    // Permissions can be taken away again while the screen shows.
    model.update({false, true, false});
    EXPECT_EQ(model.steps(), (OnboardingSteps{active, done, pending, false}));
}

}  // namespace
}  // namespace quillbeam
