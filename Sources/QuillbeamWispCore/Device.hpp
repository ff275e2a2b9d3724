#pragma once

// A keypad as plain values: the device, its layout, its physical keys and their signatures.

#include "QuillbeamWispCore/JsonCoding.hpp"
#include "QuillbeamWispCore/Key.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillbeam {

struct StoredDeviceSignatures;  // SignatureStore.hpp

// The keys one press of a physical key sends, in arrival order. Empty codes: not learnt yet.
struct KeySignature {
    std::vector<Key> codes;
    bool isChord = false;  // the codes arrive held together rather than one after another

    bool operator==(const KeySignature&) const = default;
    static KeySignature fromJson(const Json& value, std::string_view path = {});
};

struct PhysicalKey {
    int id = 0;   // 1-based number on the pad
    int row = 0;  // 0-based grid position
    int col = 0;
    KeySignature signature;
    // Further signatures the same key may arrive under, for example over another transport.
    std::vector<KeySignature> altSignatures;

    bool operator==(const PhysicalKey&) const = default;
    static PhysicalKey fromJson(const Json& value, std::string_view path = {});
};

struct KeyLayout {
    std::vector<PhysicalKey> keys;  // ids are expected, not enforced, to be unique

    bool operator==(const KeyLayout&) const = default;
    static KeyLayout fromJson(const Json& value, std::string_view path = {});
};

struct WispDevice {
    std::string name;
    int vendorId = 0;
    int productId = 0;
    KeyLayout layout;

    bool operator==(const WispDevice&) const = default;
    static WispDevice fromJson(const Json& value, std::string_view path = {});

    // Every key with this id gets the signature; learning discards its alternatives.
    WispDevice updatingSignature(int keyId, const KeySignature& signature) const;

    // Learnt signatures (SignatureStore.hpp) fill the keys that have none; the first record with
    // this vendor and product id is used, whatever its mode. Own signatures always win.
    WispDevice applyingStoredSignatures(const std::vector<StoredDeviceSignatures>& records) const;
    // The keys that have codes, in layout order, as a record without a mode id; absent when none has.
    std::optional<StoredDeviceSignatures> storedSignatures() const;
};

Json toJson(const KeySignature& signature);
Json toJson(const PhysicalKey& key);  // "altSignatures" only when there are some
Json toJson(const KeyLayout& layout);
Json toJson(const WispDevice& device);

}  // namespace quillbeam
