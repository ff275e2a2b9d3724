#include "QuillbeamWispCore/SignatureStore.hpp"

#include "QuillbeamWispCore/FileIO.hpp"

#include <algorithm>

namespace quillbeam {

using namespace json_coding;

StoredKeySignature StoredKeySignature::fromJson(const Json& value, std::string_view path) {
    requireObject(value, path);
    StoredKeySignature record;
    record.keyId = readIntMember(value, "keyId", path);
    record.signature = KeySignature::fromJson(requireMember(value, "signature", path), childPath(path, "signature"));
    return record;
}

StoredDeviceSignatures StoredDeviceSignatures::fromJson(const Json& value, std::string_view path) {
    requireObject(value, path);
    StoredDeviceSignatures record;
    record.keySignatures = readList<StoredKeySignature>(requireMember(value, "keySignatures", path),
                                                        childPath(path, "keySignatures"));
    if (const Json* mode = optionalMember(value, "modeId")) record.modeId = readString(*mode, childPath(path, "modeId"));
    record.productId = readIntMember(value, "productId", path);
    record.vendorId = readIntMember(value, "vendorId", path);
    return record;
}

Json toJson(const StoredKeySignature& record) {
    return Json{{"keyId", record.keyId}, {"signature", toJson(record.signature)}};
}

Json toJson(const StoredDeviceSignatures& record) {
    Json json{{"keySignatures", writeArray(record.keySignatures)},
              {"productId", record.productId},
              {"vendorId", record.vendorId}};
    if (record.modeId) json["modeId"] = *record.modeId;
    return json;
}

Json toJson(const std::vector<StoredDeviceSignatures>& records) { return writeArray(records); }

std::vector<StoredDeviceSignatures> signaturesFromJson(const Json& value, std::string_view path) {
    return readList<StoredDeviceSignatures>(value, path);
}

SignatureStore::SignatureStore(std::filesystem::path directory) : directory(std::move(directory)) {}

std::filesystem::path SignatureStore::signaturesFile() const { return directory / "signatures.json"; }

namespace {

enum class StoredState { missing, usable, unusable };

StoredState inspect(const std::filesystem::path& file, std::vector<StoredDeviceSignatures>* records) {
    std::optional<std::string> text;
    try {
        text = file_io::readFile(file_io::followLink(file));
    } catch (const FileError&) {
        return StoredState::unusable;
    }
    if (!text) return StoredState::missing;
    try {
        auto decoded = signaturesFromJson(parse(*text));
        if (records) *records = std::move(decoded);
        return StoredState::usable;
    } catch (const DecodingError&) {
        return StoredState::unusable;
    }
}

}  // namespace

std::vector<StoredDeviceSignatures> SignatureStore::load() noexcept {
    std::vector<StoredDeviceSignatures> records;
    try {
        inspect(signaturesFile(), &records);
    } catch (...) {
        records.clear();  // out of memory, say: still no failure to report
    }
    return records;
}

void SignatureStore::save(const std::vector<StoredDeviceSignatures>& records) {
    // A text that cannot be encoded ends the save before anything is touched.
    const std::string bytes = file_io::prettyJson(toJson(records));
    // Without the directory every later step would fail too, with a reason less to the point.
    file_io::createDirectories(directory);
    const auto file = signaturesFile();
    // When an unusable file cannot be set aside, the save ends here and its content stays.
    // A link to an unusable file is set aside itself, and its target left as it is.
    if (inspect(file, nullptr) == StoredState::unusable) file_io::setAside(file);
    file_io::writeAtomically(file_io::followLink(file), bytes);
}

// Conversions between a device description and its stored record.

WispDevice WispDevice::applyingStoredSignatures(const std::vector<StoredDeviceSignatures>& records) const {
    const auto record = std::find_if(records.begin(), records.end(), [&](const StoredDeviceSignatures& r) {
        return r.vendorId == vendorId && r.productId == productId;
    });
    if (record == records.end()) return *this;
    WispDevice result = *this;
    for (const StoredKeySignature& stored : record->keySignatures) {
        const auto& keys = result.layout.keys;
        const auto key = std::find_if(keys.begin(), keys.end(), [&](const PhysicalKey& k) { return k.id == stored.keyId; });
        if (key == keys.end() || !key->signature.codes.empty()) continue;
        result = result.updatingSignature(stored.keyId, stored.signature);
    }
    return result;
}

std::optional<StoredDeviceSignatures> WispDevice::storedSignatures() const {
    StoredDeviceSignatures record{vendorId, productId, {}, std::nullopt};
    for (const PhysicalKey& key : layout.keys) {
        if (!key.signature.codes.empty()) record.keySignatures.push_back({key.id, key.signature});
    }
    if (record.keySignatures.empty()) return std::nullopt;
    return record;
}

}  // namespace quillbeam
