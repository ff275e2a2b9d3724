#include "QuillbeamWispEngine/IOKitDeviceEnumerator.hpp"

#include "QuillbeamWispCore/AsciiCase.hpp"

#include "QuillbeamPlatform/FittingInt.hpp"
#include "QuillbeamPlatform/Hid.hpp"
#include "QuillbeamWispCore/KnownDevices.hpp"

#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>

namespace quillbeam {
namespace {

// Blanks and tabs of every script (general category Zs, and U+0009); line breaks stay.
bool isBlank(char32_t c) {
    return c == 0x09 || c == 0x20 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

// Length of the UTF-8 sequence that a lead byte opens; 1 for anything malformed.
std::size_t sequenceLength(unsigned char lead) {
    if (lead >= 0xF0 && lead < 0xF8) return 4;
    if (lead >= 0xE0) return lead < 0xF0 ? 3 : 1;
    if (lead >= 0xC0) return 2;
    return 1;
}

char32_t decodeAt(std::string_view text, std::size_t at, std::size_t length) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[at + i]); };
    switch (length) {
        case 2: return (char32_t(byte(0) & 0x1F) << 6) | (byte(1) & 0x3F);
        case 3: return (char32_t(byte(0) & 0x0F) << 12) | (char32_t(byte(1) & 0x3F) << 6) | (byte(2) & 0x3F);
        case 4:
            return (char32_t(byte(0) & 0x07) << 18) | (char32_t(byte(1) & 0x3F) << 12) |
                   (char32_t(byte(2) & 0x3F) << 6) | (byte(3) & 0x3F);
        default: return byte(0);
    }
}

std::string trimmedOfBlanks(std::string_view text) {
    std::size_t begin = 0;
    while (begin < text.size()) {
        const std::size_t length = std::min(sequenceLength(static_cast<unsigned char>(text[begin])), text.size() - begin);
        if (!isBlank(decodeAt(text, begin, length))) break;
        begin += length;
    }
    std::size_t end = text.size();
    while (end > begin) {
        std::size_t lead = end - 1;
        while (lead > begin && (static_cast<unsigned char>(text[lead]) & 0xC0) == 0x80) --lead;
        const std::size_t length = end - lead;
        if (sequenceLength(static_cast<unsigned char>(text[lead])) != length || !isBlank(decodeAt(text, lead, length))) {
            break;
        }
        end = lead;
    }
    return std::string(text.substr(begin, end - begin));
}

// The user's locale is the one the environment names; C and POSIX, which ICU reads as
// "en_US_POSIX" with its byte-like order, mean no locale in particular.
icu::Locale collationLocale(const std::optional<std::string>& given) {
    if (given) return icu::Locale::createCanonical(given->c_str());
    const icu::Locale& user = icu::Locale::getDefault();
    if (std::string_view(user.getName()) == "en_US_POSIX") return icu::Locale::getRoot();
    return user;
}

// Sorts stably by name in the locale's collation with letter case ignored (accents still count);
// equal names keep their order. Without a collator, by the names' letters, case folded.
void sortByName(std::vector<ConnectedDevice>& devices, const std::optional<std::string>& locale) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Collator> collator(icu::Collator::createInstance(collationLocale(locale), status));
    if (U_FAILURE(status) || !collator) {
        std::ranges::stable_sort(devices, [](const ConnectedDevice& a, const ConnectedDevice& b) {
            return ascii_case::less(a.name, b.name);
        });
        return;
    }
    collator->setStrength(icu::Collator::SECONDARY);
    std::vector<std::pair<icu::UnicodeString, ConnectedDevice>> keyed;
    keyed.reserve(devices.size());
    for (ConnectedDevice& device : devices) {
        keyed.emplace_back(icu::UnicodeString::fromUTF8(device.name), std::move(device));
    }
    std::ranges::stable_sort(keyed, [&](const auto& a, const auto& b) {
        UErrorCode ignored = U_ZERO_ERROR;
        return collator->compare(a.first, b.first, ignored) == UCOL_LESS;
    });
    for (std::size_t i = 0; i < keyed.size(); ++i) devices[i] = std::move(keyed[i].second);
}

// Virtual-keyboard drivers show up as keyboards of their own; they are never a pad.
bool isVirtualKeyboardDriver(std::string_view name) { return ascii_case::folded(name).find("karabiner") != std::string::npos; }

bool isIncluded(const Registry& registry, RegistryEntryId service, int vendorId, int productId) {
    const bool isKeyboard = registry.integerProperty(service, HidKey::primaryUsagePage) == HidPage::genericDesktop &&
                            registry.integerProperty(service, HidKey::primaryUsage) == 6;
    return isKeyboard || KnownDevices::knownAcrossModes(vendorId, productId).has_value();
}

std::string logLine(const std::vector<ConnectedDevice>& devices) {
    std::string text = "enumerate \u2192 " + std::to_string(devices.size()) + ": ";
    for (std::size_t index = 0; index < devices.size(); ++index) {
        if (index > 0) text += ", ";
        const auto& device = devices[index];
        text += device.name + "[" + std::to_string(device.vendorId) + "/" + std::to_string(device.productId) + "]";
    }
    return text;
}

}  // namespace

IOKitDeviceEnumerator::IOKitDeviceEnumerator(Registry& registry, DebugLog log,
                                             std::optional<std::string> collationLocale)
    : registry_(registry), log_(std::move(log)), collationLocale_(std::move(collationLocale)) {}

std::vector<ConnectedDevice> IOKitDeviceEnumerator::connectedKeyboards() {
    std::vector<ConnectedDevice> devices;
    std::set<std::string> seen;
    for (const RegistryEntryId service : registry_.matchingServices(RegistryClass::hidDevice)) {
        const auto vendorId = fittingInt(registry_.integerProperty(service, HidKey::vendorId));
        const auto productId = fittingInt(registry_.integerProperty(service, HidKey::productId));
        if (!vendorId || !productId) continue;
        const int vendor = *vendorId;
        const int product = *productId;
        if (!isIncluded(registry_, service, vendor, product)) continue;

        std::string name = trimmedOfBlanks(registry_.textProperty(service, HidKey::product).value_or("Keyboard"));
        if (isVirtualKeyboardDriver(name)) continue;
        ConnectedDevice device(name, vendor, product);
        if (!seen.insert(device.id()).second) continue;  // the first service of an identity wins
        if (name.empty()) device = ConnectedDevice("Keyboard " + device.id(), vendor, product);
        devices.push_back(std::move(device));
    }
    sortByName(devices, collationLocale_);
    log_.write(logLine(devices));
    return devices;
}

}  // namespace quillbeam
