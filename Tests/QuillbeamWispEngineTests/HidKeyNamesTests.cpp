#include "QuillbeamWispEngine/HidKeyNames.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace quillbeam {
namespace {

TEST(HidKeyNames, EveryNamedUsageLeadsBackToItselfAndTheTrackKeysToTheirOwnUsages) {
    struct Case {
        Key key;
        std::optional<HidUsagePair> usage;
    };
    const std::vector<Case> cases{
        {Key("a"), HidUsagePair{HidPage::keyboard, 0x04}},
        {Key("z"), HidUsagePair{HidPage::keyboard, 0x1D}},
        {Key("1"), HidUsagePair{HidPage::keyboard, 0x1E}},
        {Key("0"), HidUsagePair{HidPage::keyboard, 0x27}},
        {Key("spacebar"), HidUsagePair{HidPage::keyboard, 0x2C}},
        {Key("left_control"), HidUsagePair{HidPage::keyboard, 0xE0}},
        {Key("right_command"), HidUsagePair{HidPage::keyboard, 0xE7}},
        {Key("volume_decrement", Key::Kind::consumerKeyCode), HidUsagePair{HidPage::consumer, 0xEA}},
        {Key("fast_forward", Key::Kind::consumerKeyCode), HidUsagePair{HidPage::consumer, 0xB3}},
        {Key("button2", Key::Kind::pointingButton), HidUsagePair{HidPage::button, 2}},
        // The name alone is not enough: the kind must match too.
        {Key("mute"), std::nullopt},
        {Key("f1"), std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(hidUsageForKey(c.key), c.usage) << c.key.keyCode;
        if (c.usage) {
            EXPECT_EQ(keyForHidUsage(c.usage->usagePage, c.usage->usage), c.key) << c.key.keyCode;
        }
    }
    EXPECT_EQ(keyForHidUsage(HidPage::consumer, 0xB5), Key("fast_forward", Key::Kind::consumerKeyCode));
}

}  // namespace
}  // namespace quillbeam
