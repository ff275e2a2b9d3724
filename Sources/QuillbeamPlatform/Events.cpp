#include "QuillbeamPlatform/Events.hpp"

#include <ostream>
#include <stdexcept>

namespace quillbeam {

void Event::addOrRemoveField(EventField field, std::int64_t value) {
    std::size_t at = 0;
    while (at < fieldCount_ && fieldNumbers_[at] < field) ++at;
    if (at < fieldCount_ && fieldNumbers_[at] == field) {  // written as zero: zeros are not stored
        for (std::size_t i = at + 1; i < fieldCount_; ++i) {
            fieldNumbers_[i - 1] = fieldNumbers_[i];
            fieldValues_[i - 1] = fieldValues_[i];
        }
        --fieldCount_;
        fieldNumbers_[fieldCount_] = EventField{};
        fieldValues_[fieldCount_] = 0;
        return;
    }
    if (value == 0) return;
    if (fieldCount_ == fieldCapacity) throw std::length_error("an event holds at most four integer fields");
    for (std::size_t i = fieldCount_; i > at; --i) {
        fieldNumbers_[i] = fieldNumbers_[i - 1];
        fieldValues_[i] = fieldValues_[i - 1];
    }
    fieldNumbers_[at] = field;
    fieldValues_[at] = value;
    ++fieldCount_;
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
