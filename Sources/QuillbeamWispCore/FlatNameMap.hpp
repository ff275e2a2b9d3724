#pragma once

// Key names to values in one probe of an open-addressed table built once: the lookups the event-tap
// callback makes on every event. A name's first and last eight bytes and its length are the whole
// name for names of up to sixteen bytes (nearly all key names), so a probe compares words, and only
// longer names compare their middle bytes.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quillbeam {

template <typename Value>
class FlatNameMap {
public:
    FlatNameMap() { rebuild(); }

    // The first value given for a name wins.
    explicit FlatNameMap(std::vector<std::pair<std::string, Value>> entries) : entries_(std::move(entries)) {
        rebuild();
    }

    // The name's value, or null for a name the map does not hold.
    const Value* find(std::string_view name) const {
        const Key key(name);
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t i = key.hash() & mask;; i = (i + 1) & mask) {
            const Slot& slot = slots_[i];
            if (slot.entry < 0) return nullptr;
            if (slot.key == key &&
                (key.length <= 16 ||
                 std::memcmp(entries_[static_cast<std::size_t>(slot.entry)].first.data() + 8, name.data() + 8,
                             key.length - 16) == 0)) {
                return &slot.value;
            }
        }
    }

    const std::vector<std::pair<std::string, Value>>& entries() const { return entries_; }

private:
    // Up to eight bytes from `at`, zero-padded: at most two overlapping loads instead of a loop.
    static std::uint64_t load(const char* at, std::size_t n) {
        if (n >= 8) {
            std::uint64_t word;
            std::memcpy(&word, at, 8);
            return word;
        }
        if (n >= 4) {
            std::uint32_t low, high;
            std::memcpy(&low, at, 4);
            std::memcpy(&high, at + n - 4, 4);
            return low | (std::uint64_t{high} << ((n - 4) * 8));
        }
        if (n == 0) return 0;
        const auto byte = [at](std::size_t i) { return std::uint64_t{static_cast<unsigned char>(at[i])}; };
        return byte(0) | (byte(n / 2) << ((n / 2) * 8)) | (byte(n - 1) << ((n - 1) * 8));
    }

    struct Key {
        std::uint64_t head = 0;
        std::uint64_t tail = 0;  // the last eight bytes of a name longer than eight; 0 otherwise
        std::size_t length = 0;

        Key() = default;
        explicit Key(std::string_view name)
            : head(load(name.data(), name.size())),
              tail(name.size() > 8 ? load(name.data() + name.size() - 8, 8) : 0),
              length(name.size()) {}

        std::size_t hash() const {
            const std::uint64_t h = (head ^ (tail * 0x9e3779b97f4a7c15ULL) ^ length) * 0xff51afd7ed558ccdULL;
            return static_cast<std::size_t>(h ^ (h >> 32));
        }
        bool operator==(const Key&) const = default;
    };

    // The value is kept here too, one load nearer the probe.
    struct Slot {
        Key key;
        std::int32_t entry = -1;  // into entries_; -1 for an empty slot
        Value value{};
    };

    void rebuild() {
        std::size_t size = 8;
        while (size < entries_.size() * 2) size *= 2;
        slots_.assign(size, Slot{});
        for (std::size_t index = 0; index < entries_.size(); ++index) {
            if (find(entries_[index].first)) continue;
            const Key key(entries_[index].first);
            std::size_t i = key.hash() & (size - 1);
            while (slots_[i].entry >= 0) i = (i + 1) & (size - 1);
            slots_[i] = Slot{key, static_cast<std::int32_t>(index), entries_[index].second};
        }
    }

    std::vector<std::pair<std::string, Value>> entries_;
    std::vector<Slot> slots_;
};

}  // namespace quillbeam
