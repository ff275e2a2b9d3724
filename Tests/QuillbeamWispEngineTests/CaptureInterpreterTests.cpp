#include "QuillbeamWispEngine/DeviceCapture.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quillbeam {
namespace {

using Phase = KeyEvent::Phase;
using Events = std::vector<DeviceKeyEvent>;

constexpr int padVendor = 1256;
constexpr int padProduct = 28705;

// Transitions written "a+" (down) and "a-" (up); modifier names mark themselves.
Events typed(std::initializer_list<const char*> steps, int vendorId = padVendor, int productId = padProduct) {
    Events events;
    double timestamp = 0;
    for (const std::string step : steps) {
        const std::string name = step.substr(0, step.size() - 1);
        const bool isModifier = modifierFromRaw(name).has_value();
        events.push_back({KeyEvent{Key(name), step.back() == '+' ? Phase::down : Phase::up, timestamp, isModifier},
                          vendorId, productId});
        timestamp += 0.1;
    }
    return events;
}

// One recording of the parts in turn, timed in that order.
Events joined(std::initializer_list<Events> parts) {
    Events all;
    for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    for (std::size_t index = 0; index < all.size(); ++index) all[index].event.timestamp = 0.1 * double(index);
    return all;
}

std::vector<Key> keys(std::initializer_list<const char*> names) {
    std::vector<Key> result;
    for (const char* name : names) result.emplace_back(name);
    return result;
}

TEST(CaptureInterpreterTest, SignatureOfOneDeviceNotesWhetherKeysWereHeldTogether) {
    struct Case {
        const char* what;
        Events events;
        KeySignature expected;
    };
    const std::vector<Case> cases{
        {"held together", typed({"a+", "b+", "a-", "b-"}), KeySignature{keys({"a", "b"}), true}},
        {"one after another", typed({"a+", "a-", "b+", "b-"}), KeySignature{keys({"a", "b"}), false}},
        {"a repeated down of a held key counts once", typed({"a+", "a+", "a-"}), KeySignature{keys({"a", "a"}), false}},
        {"a chord with a modifier", typed({"left_option+", "z+", "z-", "left_option-"}),
         KeySignature{keys({"left_option", "z"}), true}},
        {"other devices and half-matching ids are left out",
         joined({typed({"x+"}, 1, 1), typed({"y+"}, padVendor, 1), typed({"z+"}, 1, padProduct),
                 typed({"spacebar+", "spacebar-"})}),
         KeySignature{keys({"spacebar"}), false}},
        {"nothing from the device", typed({"a+", "b+"}, 1, 2), KeySignature{}},
        {"no events", {}, KeySignature{}},
    };
    for (const auto& testCase : cases) {
        EXPECT_EQ(CaptureInterpreter::signature(testCase.events, padVendor, padProduct), testCase.expected)
            << testCase.what;
    }
}

TEST(CaptureInterpreterTest, OutputClassifiesEverythingButTheExcludedDevice) {
    const Events padNoise = typed({"c+", "left_control+", "c-", "left_control-"});
    struct Case {
        const char* what;
        Events events;
        std::optional<Output> expected;
    };
    const std::vector<Case> cases{
        {"a chord on another keyboard, the pad's keys in between",
         joined({typed({"left_command+", "c+"}, 2561, 1), padNoise, typed({"c-", "left_command-"}, 2561, 1)}),
         Output::chord({Modifier::command}, Key("c"))},
        {"the pad's events over another interface carry the same ids", joined({padNoise, padNoise}), std::nullopt},
        {"an id pair that only half matches is another device", typed({"a+", "a-"}, padVendor, 1),
         Output::sequence(keys({"a"}))},
        {"modifiers alone", typed({"left_shift+", "left_shift-"}, 5, 5), Output::modifiers({Modifier::shift})},
        {"nothing", {}, std::nullopt},
    };
    for (const auto& testCase : cases) {
        EXPECT_EQ(CaptureInterpreter::output(testCase.events, padVendor, padProduct), testCase.expected)
            << testCase.what;
    }
}

}  // namespace
}  // namespace quillbeam
