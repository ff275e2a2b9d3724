#include "QuillbeamPlatform/Events.hpp"

#include <ostream>

namespace quillbeam {

std::int64_t Event::integerField(EventField field) const {
    const auto found = fields_.find(field);
    return found == fields_.end() ? 0 : found->second;
}

void Event::setIntegerField(EventField field, std::int64_t value) {
    if (value == 0) {
        fields_.erase(field);
    } else {
        fields_[field] = value;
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
