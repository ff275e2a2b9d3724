#include "QuillbeamWispCore/MappingSetPolicy.hpp"

#include <algorithm>
#include <utility>

namespace quillbeam::MappingSetPolicy {
namespace {

bool sameIdentity(const StoredDeviceSignatures& record, int vendorId, int productId) {
    return record.vendorId == vendorId && record.productId == productId;
}

using Place = std::optional<KnownDevices::Resolution>;

std::optional<MappingSet> nonPortableSet(const WispDevice& pad, const Profile& profile, const std::string& name,
                                         const Place& place, const std::vector<StoredDeviceSignatures>& records) {
    if (!place || place->modeId == name) return MappingSet{pad, profile, false};
    const auto mode = place->device.mode(name);
    if (!mode || mode->transports.empty()) return std::nullopt;
    const KnownTransport& transport = mode->transports.front();
    WispDevice described{pad.name, transport.identity.vendorId, transport.identity.productId, transport.layout};
    std::vector<StoredDeviceSignatures> matching;
    for (const auto& record : records) {
        if (sameIdentity(record, transport.identity.vendorId, transport.identity.productId) ||
            record.modeId == name) {
            matching.push_back(record);
        }
    }
    if (!matching.empty()) described = described.applyingStoredSignatures(matching);
    return MappingSet{std::move(described), profile, false};
}

void appendPortableSets(std::vector<MappingSet>& sets, const WispDevice& pad, const Profile& profile,
                        const std::string& name, const Place& place,
                        const std::vector<StoredDeviceSignatures>& records) {
    std::optional<KnownMode> mode;
    if (place) {
        mode = place->device.mode(name);
    } else {
        for (const auto& known : KnownDevices::all()) {
            if ((mode = known.mode(name))) break;
        }
    }
    if (!mode) return;

    std::vector<DeviceIdentity> candidates;
    if (place && place->modeId == name) candidates.push_back({pad.vendorId, pad.productId});
    for (const auto& transport : mode->transports) candidates.push_back(transport.identity);
    for (const auto& record : records) {
        if (record.modeId == name) candidates.push_back({record.vendorId, record.productId});
    }

    const KeyLayout& layout = mode->transports.empty() ? pad.layout : mode->transports.front().layout;
    std::vector<DeviceIdentity> used;
    for (const auto& identity : candidates) {
        const bool usb = std::any_of(mode->transports.begin(), mode->transports.end(), [&](const auto& transport) {
            return transport.isUSB && transport.identity == identity;
        });
        if (usb || std::find(used.begin(), used.end(), identity) != used.end()) continue;
        used.push_back(identity);
        sets.push_back(MappingSet{WispDevice{pad.name, identity.vendorId, identity.productId, layout}, profile, true});
    }
}

}  // namespace

std::optional<KnownDevices::Resolution> place(const WispDevice& pad,
                                              const std::vector<StoredDeviceSignatures>& records) {
    if (auto resolved = KnownDevices::resolve(pad.vendorId, pad.productId, pad.name)) return resolved;
    const auto first = std::find_if(records.begin(), records.end(), [&](const auto& record) {
        return sameIdentity(record, pad.vendorId, pad.productId);
    });
    if (first == records.end() || !first->modeId) return std::nullopt;
    for (const auto& known : KnownDevices::all()) {
        if (known.mode(*first->modeId)) return KnownDevices::Resolution{known, first->modeId};
    }
    return std::nullopt;
}

std::vector<MappingSet> sets(const WispDevice& pad, const Profile& edited, const std::vector<Profile>& profiles,
                             const std::vector<StoredDeviceSignatures>& records, const PortableCheck& isPortable) {
    const Place where = place(pad, records);
    std::vector<MappingSet> sets;
    for (const auto& listed : profiles) {
        const Profile& used = listed.id == edited.id ? edited : listed;
        // The list's name decides where the profile goes.
        const std::string& name = listed.name;
        if (isPortable && isPortable(name)) {
            appendPortableSets(sets, pad, used, name, where, records);
        } else if (auto set = nonPortableSet(pad, used, name, where, records)) {
            sets.push_back(std::move(*set));
        }
    }
    return sets;
}

}  // namespace quillbeam::MappingSetPolicy
