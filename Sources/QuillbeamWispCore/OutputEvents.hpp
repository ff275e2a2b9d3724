#pragma once

#include "QuillbeamWispCore/Output.hpp"
#include "QuillbeamWispCore/TapEvent.hpp"

#include <vector>

namespace quillbeam::OutputEvents {

// The synthetic transitions of an action, to be posted back to back in order (sender id 0).
std::vector<TapEvent> events(const Output& output);

}  // namespace quillbeam::OutputEvents
