#include "QuillbeamWispCore/Device.hpp"

namespace quillbeam {

using namespace json_coding;

KeySignature KeySignature::fromJson(const Json& value, std::string_view path) {
    requireObject(value, path);
    KeySignature signature;
    signature.codes = readList<Key>(requireMember(value, "codes", path), childPath(path, "codes"));
    if (const Json* isChord = optionalMember(value, "isChord")) {
        signature.isChord = readBool(*isChord, childPath(path, "isChord"));
    }
    return signature;
}

PhysicalKey PhysicalKey::fromJson(const Json& value, std::string_view path) {
    requireObject(value, path);
    PhysicalKey key;
    key.id = readIntMember(value, "id", path);
    key.row = readIntMember(value, "row", path);
    key.col = readIntMember(value, "col", path);
    key.signature = KeySignature::fromJson(requireMember(value, "signature", path), childPath(path, "signature"));
    if (const Json* alt = optionalMember(value, "altSignatures")) {
        key.altSignatures = readList<KeySignature>(*alt, childPath(path, "altSignatures"));
    }
    return key;
}

KeyLayout KeyLayout::fromJson(const Json& value, std::string_view path) {
    requireObject(value, path);
    return KeyLayout{readList<PhysicalKey>(requireMember(value, "keys", path), childPath(path, "keys"))};
}

WispDevice WispDevice::fromJson(const Json& value, std::string_view path) {
    requireObject(value, path);
    WispDevice device;
    device.name = readString(requireMember(value, "name", path), childPath(path, "name"));
    device.vendorId = readIntMember(value, "vendorId", path);
    device.productId = readIntMember(value, "productId", path);
    device.layout = KeyLayout::fromJson(requireMember(value, "layout", path), childPath(path, "layout"));
    return device;
}

Json toJson(const KeySignature& signature) {
    return Json{{"codes", writeArray(signature.codes)}, {"isChord", signature.isChord}};
}

Json toJson(const PhysicalKey& key) {
    Json result{{"id", key.id}, {"row", key.row}, {"col", key.col}, {"signature", toJson(key.signature)}};
    if (!key.altSignatures.empty()) result["altSignatures"] = writeArray(key.altSignatures);
    return result;
}

Json toJson(const KeyLayout& layout) { return Json{{"keys", writeArray(layout.keys)}}; }

Json toJson(const WispDevice& device) {
    return Json{{"name", device.name},
                {"vendorId", device.vendorId},
                {"productId", device.productId},
                {"layout", toJson(device.layout)}};
}

}  // namespace quillbeam
