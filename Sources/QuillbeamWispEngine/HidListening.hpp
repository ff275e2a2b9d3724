#pragma once

#include "QuillbeamPlatform/Hid.hpp"

#include <memory>
#include <vector>

namespace quillbeam {

// A HID manager listening on the main loop for as long as this object lives. The callback gets the
// listener's owner without holding it, so the owner keeps the listener and drops it before it goes:
// destruction closes and unschedules the manager, after which no callback comes.
// A device's "VendorID" and "ProductID" where they are integers that fit an int; -1 for each that
// is not.
struct ReportedIdentity {
    int vendorId = -1;
    int productId = -1;
};
ReportedIdentity reportedIdentity(const HidDevice* device);

class HidListening {
public:
    HidListening(HidSystem& hid, std::vector<HidMatching> matchings, HidManager::InputValueCallback callback);
    ~HidListening();

    HidListening(const HidListening&) = delete;
    HidListening& operator=(const HidListening&) = delete;

    // Opens the matching devices without seizing them.
    HidReturn open();

private:
    std::unique_ptr<HidManager> manager_;
};

}  // namespace quillbeam
