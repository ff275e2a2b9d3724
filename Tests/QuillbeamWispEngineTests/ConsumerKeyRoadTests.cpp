// A media key of the pad taken the whole way: captured by name, compiled into the table, and
// recognised at the tap under that same name.

#include "CaptureTestSupport.hpp"
#include "EngineWorld.hpp"

#include "QuillbeamWispEngine/DeviceCapture.hpp"
#include "QuillbeamWispEngine/IOKitKeyCapturer.hpp"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace quillbeam::testing {
namespace {

class ConsumerKeyRoadTest : public EngineWorld {
protected:
    // What the capturer names a press of this consumer usage on the pad; nothing when it ignores it.
    std::optional<Key> captured(std::int64_t usage) {
        std::optional<std::vector<DeviceKeyEvent>> events;
        capturer.capture(2s, [&](std::vector<DeviceKeyEvent> got) { events = std::move(got); });
        tap(pad, SimUsage::consumer(usage));
        loop.advance(2s);
        world.takeDelivered();
        EXPECT_TRUE(events) << "the capture did not end";
        if (!events) return std::nullopt;
        const KeySignature signature = CaptureInterpreter::signature(*events, padVendor, padProduct);
        if (signature.codes.empty()) return std::nullopt;
        EXPECT_EQ(signature.codes.size(), 1u) << usage;
        return signature.codes.front();
    }

    TestLog log;
    IOKitKeyCapturer capturer{loop, world, log.log};
};

TEST_F(ConsumerKeyRoadTest, EveryConsumerKeyTheCapturerNamesFiresAtTheTapUnderThatName) {
    std::map<std::int64_t, std::string> named;
    for (std::int64_t usage = 0; usage <= 0x3FF; ++usage) {
        if (const auto key = captured(usage)) {
            EXPECT_EQ(key->kind, Key::Kind::consumerKeyCode) << usage;
            named.emplace(usage, key->keyCode);
        }
    }
    // Next and previous track come to the tap as fast forward and rewind, so they are named so.
    const std::map<std::int64_t, std::string> expected{
        {0xB3, "fast_forward"}, {0xB4, "rewind"}, {0xB5, "fast_forward"},     {0xB6, "rewind"},
        {0xCD, "play_or_pause"}, {0xE2, "mute"},  {0xE9, "volume_increment"}, {0xEA, "volume_decrement"},
    };
    EXPECT_EQ(named, expected);

    for (const auto& [usage, name] : named) {
        SCOPED_TRACE(name + " from usage " + std::to_string(usage));
        WispDevice device = padDevice();
        device.layout.keys.at(0).signature = KeySignature{{Key(name, Key::Kind::consumerKeyCode)}, false};
        engine->apply(MappingSet{device, Profile{Uuid::random(), "Custom", {binding(1, typing("z"))}}, false});
        tap(pad, SimUsage::consumer(usage));
        EXPECT_EQ(received(), (std::vector<std::string>{"down z (own)", "up z (own)"}));
    }
}

TEST_F(ConsumerKeyRoadTest, FastForwardAndRewindArePostedAsTheirOwnKeyTypes) {
    const struct {
        const char* name;
        const char* posted;  // key type in bits 16 and up, key down 0xA00 and up 0xB00
    } cases[] = {{"fast_forward", "130a00"}, {"rewind", "140a00"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        engine->apply(padSet({binding(1, Output::sequence({Key(c.name, Key::Kind::consumerKeyCode)}))}));
        tap(pad, SimUsage::f1);
        const auto events = received();
        ASSERT_EQ(events.size(), 2u);
        EXPECT_EQ(events[0], std::string("media ") + c.posted + " (own)");
    }
}

}  // namespace
}  // namespace quillbeam::testing
