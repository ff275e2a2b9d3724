#pragma once

#include <cstdint>
#include <unordered_set>

namespace quillbeam {

// A sender id holds the bit pattern of the registry entry id of the HID service that sent an event.
using SenderId = std::int64_t;

// Answers the sender ids under which one device identity's events can reach the event tap.
class SenderResolving {
public:
    virtual ~SenderResolving() = default;

    // Never fails: nothing matching, or a failing platform call, gives fewer ids.
    virtual std::unordered_set<SenderId> senderIds(int vendorId, int productId) = 0;
};

}  // namespace quillbeam
