#pragma once

// What a HID usage is called in the key vocabulary: the keys a capture names (letters, digits, the
// editing keys, the modifiers, the media keys and the first three mouse buttons) and the way back.

#include "QuillbeamPlatform/Hid.hpp"
#include "QuillbeamWispCore/Key.hpp"

#include <cstdint>
#include <optional>

namespace quillbeam {

// The key a HID usage stands for; absent for what a capture ignores. Digitizer usages come as
// unmappable keys.
std::optional<Key> keyForHidUsage(std::int64_t page, std::int64_t usage);

// The usage that presses a named key: the first whose name it is (fast forward and rewind are
// their own usages, not the track keys); absent for a key no usage above names.
std::optional<HidUsagePair> hidUsageForKey(const Key& key);

}  // namespace quillbeam
