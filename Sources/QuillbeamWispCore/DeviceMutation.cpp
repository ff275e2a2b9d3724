#include "QuillbeamWispCore/Device.hpp"

namespace quillbeam {

WispDevice WispDevice::updatingSignature(int keyId, const KeySignature& signature) const {
    WispDevice result = *this;
    for (PhysicalKey& key : result.layout.keys) {
        if (key.id != keyId) continue;
        key.signature = signature;
        key.altSignatures.clear();
    }
    return result;
}

}  // namespace quillbeam
