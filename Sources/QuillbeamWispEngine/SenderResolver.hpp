#pragma once

#include "QuillbeamPlatform/Platform.hpp"
#include "QuillbeamWispEngine/SenderResolving.hpp"

namespace quillbeam {

// Collects the registry entry ids of every HID device of one identity and of everything beneath it,
// so whichever of its services sends an event, the id is known. Keeps no state between calls.
class IOKitSenderResolver final : public SenderResolving {
public:
    explicit IOKitSenderResolver(Platform platform);

    std::unordered_set<SenderId> senderIds(int vendorId, int productId) override;

private:
    HidSystem& hid_;
    Registry& registry_;
};

}  // namespace quillbeam
