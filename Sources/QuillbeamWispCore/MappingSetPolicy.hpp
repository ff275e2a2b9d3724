#pragma once

// Which mapping sets the mapping editor hands the engine: one table for every mode and every
// identity of the pad. Pure: the registry is the built-in one, everything else comes in.

#include "QuillbeamWispCore/Device.hpp"
#include "QuillbeamWispCore/KnownDevices.hpp"
#include "QuillbeamWispCore/Profile.hpp"
#include "QuillbeamWispCore/SignatureStore.hpp"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quillbeam::MappingSetPolicy {

// Whether the sets of a profile of this name are portable (played from the pad's firmware).
using PortableCheck = std::function<bool(const std::string& profileName)>;

// Where the pad is: the registry's place for its identity and name; else, when the first stored
// record of its identity names a mode that a registry device has, the first such device and that
// mode; else nowhere.
std::optional<KnownDevices::Resolution> place(const WispDevice& pad,
                                              const std::vector<StoredDeviceSignatures>& records);

// The sets of every listed profile, in list order; `edited` stands in for the listed profile with
// its id. A portable profile gets one set per distinct identity of its mode that is not a USB
// transport (the pad itself when placed in that mode, the mode's transports, the stored records of
// that mode), described with the layout of the mode's first transport. Any other profile gets the
// pad unchanged while the pad is nowhere or in a mode of that name, else the mode's first
// transport with the stored signatures of its identity or mode, or no set when the mode has none.
// `isPortable` is asked once per profile.
std::vector<MappingSet> sets(const WispDevice& pad, const Profile& edited, const std::vector<Profile>& profiles,
                             const std::vector<StoredDeviceSignatures>& records, const PortableCheck& isPortable);

}  // namespace quillbeam::MappingSetPolicy
