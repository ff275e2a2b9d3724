#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>

namespace quillbeam {

// Types of session events. The numbers of the ordinary types are their bit positions in an event
// mask; the two tap-disabled notifications never appear in a mask and reach every tap.
enum class EventType : std::uint32_t {
    null = 0,
    leftMouseDown = 1,
    leftMouseUp = 2,
    rightMouseDown = 3,
    rightMouseUp = 4,
    mouseMoved = 5,
    keyDown = 10,
    keyUp = 11,
    flagsChanged = 12,
    systemDefined = 14,  // media keys among others; see the subtype
    otherMouseDown = 25,
    otherMouseUp = 26,
    tapDisabledByTimeout = 0xFFFFFFFE,
    tapDisabledByUserInput = 0xFFFFFFFF,
};

using EventMask = std::uint64_t;

constexpr EventMask eventMaskBit(EventType type) {
    const auto bit = static_cast<std::uint32_t>(type);
    return bit < 64 ? EventMask{1} << bit : EventMask{0};
}

// Integer fields of an event, by their numbers. An Event holds up to Event::fieldCapacity of them
// at once: a new field here raises it.
enum class EventField : std::uint32_t {
    mouseButtonNumber = 3,  // 0 left, 1 right, 2 and up the other buttons
    keyboardKeycode = 9,    // virtual key code
    sourceUserData = 42,    // free for the poster; the engine marks its own events here
    sendingServiceId = 87,  // registry entry id of the HID service that sent the event
};

// Modifier flag bits: a generic bit per modifier family plus a device bit per side.
using EventFlags = std::uint64_t;

// The system-defined subtype of media-key events. Their data1 holds the key type in bits 16 and up
// and 0xA00 (down) or 0xB00 (up) in bits 8 to 15.
inline constexpr std::int16_t mediaKeySubtype = 8;

struct Point {
    double x = 0;
    double y = 0;

    bool operator==(const Point&) const = default;
};

// A session event as a value. Fields never written read 0.
class Event {
public:
    Event() = default;
    explicit Event(EventType type) : type_(type) {}

    [[nodiscard]] EventType type() const { return type_; }
    void setType(EventType type) { type_ = type; }

    [[nodiscard]] std::int64_t integerField(EventField field) const {
        for (std::size_t i = 0; i < fieldCount_; ++i) {
            if (fieldNumbers_[i] == field) return fieldValues_[i];
        }
        return 0;
    }
    // Throws std::length_error for a field beyond the fieldCapacity distinct ones an event holds.
    void setIntegerField(EventField field, std::int64_t value) {
        for (std::size_t i = 0; i < fieldCount_; ++i) {
            if (fieldNumbers_[i] == field && value != 0) {
                fieldValues_[i] = value;
                return;
            }
        }
        addOrRemoveField(field, value);
    }

    // As many fields as EventField names.
    static constexpr std::size_t fieldCapacity = 4;

    [[nodiscard]] EventFlags flags() const { return flags_; }
    void setFlags(EventFlags flags) { flags_ = flags; }

    [[nodiscard]] Point location() const { return location_; }
    void setLocation(Point location) { location_ = location; }

    // System-defined events only.
    [[nodiscard]] std::int16_t subtype() const { return subtype_; }
    void setSubtype(std::int16_t subtype) { subtype_ = subtype; }
    [[nodiscard]] std::int64_t data1() const { return data1_; }
    void setData1(std::int64_t data1) { data1_ = data1; }
    [[nodiscard]] std::int64_t data2() const { return data2_; }
    void setData2(std::int64_t data2) { data2_ = data2; }

    bool operator==(const Event&) const = default;

private:
    // setIntegerField for a field not yet held, or a zero for one held.
    void addOrRemoveField(EventField field, std::int64_t value);

    EventType type_ = EventType::null;
    std::int16_t subtype_ = 0;
    // Flat and small, since the tap callback takes and answers events by value: making, copying and
    // reading one allocates nothing. Sorted by field, no zero values, unused entries zero, so that
    // == compares what reads.
    std::uint8_t fieldCount_ = 0;
    std::array<EventField, fieldCapacity> fieldNumbers_{};
    std::array<std::int64_t, fieldCapacity> fieldValues_{};
    EventFlags flags_ = 0;
    Point location_;
    std::int64_t data1_ = 0;
    std::int64_t data2_ = 0;
};

std::ostream& operator<<(std::ostream& out, const Event& event);

enum class TapPlacement {
    headInsert,  // sees events before the taps already installed
    tailAppend,  // sees events after them
};

// An active session event tap. Destroying it removes it from the stream.
class EventTap {
public:
    // Gets each event whose type is in the tap's mask, and the tap-disabled notifications (an event
    // of type tapDisabledByTimeout or tapDisabledByUserInput and nothing else). Answers the event to
    // let it go on, possibly changed, or nothing to swallow it. The answer to a notification is
    // ignored. Called on the main thread.
    using Callback = std::function<std::optional<Event>(Event event)>;

    virtual ~EventTap() = default;

    virtual void setEnabled(bool enabled) = 0;
    [[nodiscard]] virtual bool isEnabled() const = 0;
};

// Creating, tapping and posting session events. Main thread only.
class EventSystem {
public:
    virtual ~EventSystem() = default;

    // A key-down or key-up event with that virtual key code, no flags, at the pointer location.
    // A flags-changed event is made from one of these with setType and setFlags. Nothing on failure.
    virtual std::optional<Event> createKeyboardEvent(std::uint16_t virtualKeyCode, bool keyDown) = 0;

    // A mouse event of the given type at `location`, with the button number in its field 3.
    virtual std::optional<Event> createMouseEvent(EventType type, Point location,
                                                  std::uint32_t button) = 0;

    // A system-defined event (media keys: subtype mediaKeySubtype, data2 -1).
    virtual std::optional<Event> createSystemDefinedEvent(Point location, EventFlags flags,
                                                          std::int16_t subtype, std::int64_t data1,
                                                          std::int64_t data2) = 0;

    // Where the pointer is; absent when the platform cannot say.
    [[nodiscard]] virtual std::optional<Point> pointerLocation() = 0;

    // Installs an active tap on the session stream for the types in `mask`, attached to the main
    // loop and enabled. Nothing when the tap cannot be created (as while Accessibility is missing).
    virtual std::unique_ptr<EventTap> createSessionTap(TapPlacement placement, EventMask mask,
                                                       EventTap::Callback callback) = 0;

    // Posts the event at the HID level: it enters the session stream and passes every tap,
    // including the poster's own.
    virtual void postAtHidLevel(const Event& event) = 0;
};

}  // namespace quillbeam
