#include "QuillbeamWispApp/Theme/Motion.hpp"
#include "QuillbeamWispAppSupport/WidgetTesting.hpp"

#include <gtest/gtest.h>

namespace quillbeam {
namespace {

// Qt stops the clock's driver whenever no animation runs; an animation started after such a spell
// must begin at its start, not leap by the time that passed meanwhile.
TEST(AnimationClockTest, AnAnimationAfterAnIdleSpellStartsFromItsBeginning) {
    testing::AnimationClock clock;
    AnimatedValue value(0.0);
    value.animateTo(1.0, 100, QEasingCurve(QEasingCurve::Linear));
    clock.advance(200);
    EXPECT_EQ(value.value(), 1.0);

    clock.advance(1000);
    value.animateTo(0.0, 1000, QEasingCurve(QEasingCurve::Linear));
    clock.advance(16);
    EXPECT_NEAR(value.value(), 1.0 - 0.016, 0.005);
    clock.advance(484);
    EXPECT_NEAR(value.value(), 0.5, 0.005);
}

}  // namespace
}  // namespace quillbeam
