#pragma once

// Key signatures learnt per device and mode, kept in "signatures.json".

#include "QuillbeamWispCore/Device.hpp"
#include "QuillbeamWispCore/JsonCoding.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillbeam {

struct StoredKeySignature {
    int keyId = 0;  // PhysicalKey::id
    KeySignature signature;

    bool operator==(const StoredKeySignature&) const = default;
    static StoredKeySignature fromJson(const Json& value, std::string_view path = {});
};

struct StoredDeviceSignatures {
    int vendorId = 0;
    int productId = 0;
    std::vector<StoredKeySignature> keySignatures;
    // The mode the signatures were learnt in; absent for records made from a device description.
    std::optional<std::string> modeId;

    bool operator==(const StoredDeviceSignatures&) const = default;
    static StoredDeviceSignatures fromJson(const Json& value, std::string_view path = {});
};

Json toJson(const StoredKeySignature& record);
Json toJson(const StoredDeviceSignatures& record);  // "modeId" only when present

// The top-level form of "signatures.json": an array of device records in list order.
Json toJson(const std::vector<StoredDeviceSignatures>& records);
std::vector<StoredDeviceSignatures> signaturesFromJson(const Json& value, std::string_view path = {});

// Where learnt signatures are kept: callers load, change and save whole lists. A store that cannot
// be read reads as empty; a save that could not write throws, its what() saying why.
class SignaturePersisting {
public:
    virtual ~SignaturePersisting() = default;
    virtual std::vector<StoredDeviceSignatures> load() = 0;
    virtual void save(const std::vector<StoredDeviceSignatures>& records) = 0;
};

class SignatureStore : public SignaturePersisting {
public:
    // Touches nothing on disk.
    explicit SignatureStore(std::filesystem::path directory);

    std::filesystem::path directory;

    std::filesystem::path signaturesFile() const;

    // A missing, unreadable or undecodable file reads as an empty list and is left alone. A
    // symbolic link to a regular file is read through (FileIO's followLink).
    std::vector<StoredDeviceSignatures> load() noexcept override;
    // Creates the directory, then replaces the file atomically (behind a link to a regular file,
    // the link's target, so the link stays). An existing file that cannot be read or decoded is
    // first set aside under a new name (FileIO's setAside); a link to one is set aside itself and
    // its target left alone. The first step that fails ends the save with its FileError (or
    // Json::type_error for a text that cannot be encoded), leaving whatever was there, unreadable
    // content included.
    void save(const std::vector<StoredDeviceSignatures>& records) override;
};

}  // namespace quillbeam
