#include "QuillbeamPlatform/Events.hpp"

#include <algorithm>
#include <ostream>
#include <stdexcept>

namespace quillbeam {

void Event::setIntegerField(EventField field, std::int64_t value) {
    const auto begin = fields_.begin();
    const auto end = begin + static_cast<std::ptrdiff_t>(fieldCount_);
    const auto at = std::find_if(begin, end, [field](const Field& f) { return f.field >= field; });
    const bool present = at != end && at->field == field;
    if (present && value != 0) {
        at->value = value;
    } else if (present) {
        std::move(at + 1, end, at);
        fields_[--fieldCount_] = Field{};
    } else if (value != 0) {
        if (fieldCount_ == fieldCapacity) throw std::length_error("an event holds at most eight integer fields");
        std::move_backward(at, end, end + 1);
        *at = Field{field, value};
        ++fieldCount_;
    }
}

std::ostream& operator<<(std::ostream& out, const Event& event) {
    out << "Event{type " << static_cast<std::uint32_t>(event.type()) << ", flags 0x" << std::hex
        << event.flags() << std::dec;
    for (const EventField field : {EventField::mouseButtonNumber, EventField::keyboardKeycode,
                                   EventField::sourceUserData, EventField::sendingServiceId}) {
        if (const auto value = event.integerField(field); value != 0) {
            out << ", field " << static_cast<std::uint32_t>(field) << " = " << value;
        }
    }
    if (event.type() == EventType::systemDefined) {
        out << ", subtype " << event.subtype() << ", data1 0x" << std::hex << event.data1()
            << std::dec << ", data2 " << event.data2();
    }
    return out << ", at (" << event.location().x << ", " << event.location().y << ")}";
}

}  // namespace quillbeam
