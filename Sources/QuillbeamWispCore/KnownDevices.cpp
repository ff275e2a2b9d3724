#include "QuillbeamWispCore/KnownDevices.hpp"

#include "QuillbeamWispCore/AsciiCase.hpp"

#include <algorithm>

namespace quillbeam {

namespace {

constexpr std::string_view kPrimaryMode = "P";

template <typename Transports>
std::vector<DeviceIdentity> identitiesOf(const Transports& transports) {
    std::vector<DeviceIdentity> result;
    result.reserve(transports.size());
    for (const auto& t : transports) result.push_back(t.identity);
    return result;
}

bool holds(const std::vector<KnownTransport>& transports, DeviceIdentity identity) {
    return std::any_of(transports.begin(), transports.end(),
                       [&](const KnownTransport& t) { return t.identity == identity; });
}

const KnownTransport* firstWith(const std::vector<KnownTransport>& transports, DeviceIdentity identity) {
    for (const auto& t : transports) {
        if (t.identity == identity) return &t;
    }
    return nullptr;
}

const KnownDevice* findDevice(auto&& predicate) {
    for (const auto& device : KnownDevices::all()) {
        if (predicate(device)) return &device;
    }
    return nullptr;
}

const KnownDevice* knownPtr(DeviceIdentity identity) {
    return findDevice([&](const KnownDevice& d) { return holds(d.transports(), identity); });
}

const KnownDevice* knownAcrossModesPtr(DeviceIdentity identity) {
    return findDevice([&](const KnownDevice& d) {
        return std::any_of(d.modes.begin(), d.modes.end(),
                           [&](const KnownMode& m) { return holds(m.transports, identity); });
    });
}

std::optional<KnownDevice> copyOf(const KnownDevice* device) {
    if (!device) return std::nullopt;
    return *device;
}

PhysicalKey padKey(int id, KeySignature signature, std::vector<KeySignature> alternatives = {}) {
    return PhysicalKey{id, 0, id - 1, std::move(signature), std::move(alternatives)};
}

KeyLayout modePBluetoothLayout() {
    return KeyLayout{{
        padKey(1, KeySignature{{Key("spacebar")}, false}, {KeySignature{{Key("z"), Key("left_option")}, true}}),
        padKey(2, KeySignature{{Key("volume_decrement", Key::Kind::consumerKeyCode)}, false}),
        padKey(3, KeySignature{{Key("volume_increment", Key::Kind::consumerKeyCode)}, false}),
    }};
}

}  // namespace

std::vector<DeviceIdentity> KnownMode::identities() const { return identitiesOf(transports); }

const std::vector<KnownTransport>& KnownDevice::transports() const {
    static const std::vector<KnownTransport> none;
    if (modes.empty()) return none;
    for (const auto& m : modes) {
        if (m.id == kPrimaryMode) return m.transports;
    }
    return modes.front().transports;
}

std::vector<DeviceIdentity> KnownDevice::identities() const { return identitiesOf(transports()); }

bool KnownDevice::matches(int vendorId, int productId) const {
    return holds(transports(), DeviceIdentity{vendorId, productId});
}

std::optional<KnownTransport> KnownDevice::transport(int vendorId, int productId) const {
    if (const auto* t = firstWith(transports(), DeviceIdentity{vendorId, productId})) return *t;
    return std::nullopt;
}

std::optional<KnownMode> KnownDevice::mode(std::string_view profileName) const {
    for (const auto& m : modes) {
        if (m.id == profileName) return m;
    }
    return std::nullopt;
}

namespace KnownDevices {

KeyLayout copyPasteCutPad(std::string_view modifier) {
    const Key mod{std::string(modifier)};
    return KeyLayout{{
        padKey(1, KeySignature{{Key("c"), mod}, true}),
        padKey(2, KeySignature{{Key("v"), mod}, true}),
        padKey(3, KeySignature{{Key("x"), mod}, true}),
    }};
}

KeyLayout emptyThreeKeyLayout() {
    return KeyLayout{{padKey(1, KeySignature{}), padKey(2, KeySignature{}), padKey(3, KeySignature{})}};
}

const std::vector<KnownDevice>& all() {
    static const std::vector<KnownDevice> devices{
        KnownDevice{
            "Tryad",
            {
                KnownMode{"P",
                          {
                              KnownTransport{{19530, 16725}, copyPasteCutPad("left_control"), true},
                              KnownTransport{{1256, 28705}, modePBluetoothLayout(), false},
                              KnownTransport{{1452, 556}, modePBluetoothLayout(), false},
                          }},
                KnownMode{"M", {KnownTransport{{1452, 544}, emptyThreeKeyLayout(), false}}},
                KnownMode{"R", {}},
            },
        },
    };
    return devices;
}

std::optional<KnownDevice> known(int vendorId, int productId) {
    return copyOf(knownPtr(DeviceIdentity{vendorId, productId}));
}

std::optional<KnownDevice> knownAcrossModes(int vendorId, int productId) {
    return copyOf(knownAcrossModesPtr(DeviceIdentity{vendorId, productId}));
}

std::optional<KeyLayout> layout(int vendorId, int productId) {
    const DeviceIdentity identity{vendorId, productId};
    if (const auto* device = knownPtr(identity)) {
        if (const auto* t = firstWith(device->transports(), identity)) return t->layout;
    }
    return std::nullopt;
}

bool isKnown(int vendorId, int productId) { return knownPtr(DeviceIdentity{vendorId, productId}) != nullptr; }

std::optional<Resolution> resolve(int vendorId, int productId, std::string_view name) {
    const DeviceIdentity identity{vendorId, productId};
    if (const auto* device = knownAcrossModesPtr(identity)) {
        for (const auto& m : device->modes) {
            if (holds(m.transports, identity)) return Resolution{*device, m.id};
        }
        return Resolution{*device, std::nullopt};
    }
    for (const auto& device : all()) {
        for (const auto& m : device.modes) {
            if (ascii_case::equal(device.name + "-" + m.id, name)) return Resolution{device, m.id};
        }
    }
    return std::nullopt;
}

std::optional<KeyLayout> layout(int vendorId, int productId, std::string_view name) {
    const DeviceIdentity identity{vendorId, productId};
    if (const auto* device = knownAcrossModesPtr(identity)) {
        for (const auto& m : device->modes) {
            if (const auto* t = firstWith(m.transports, identity)) return t->layout;
        }
    }
    const auto resolved = resolve(vendorId, productId, name);
    if (!resolved || !resolved->modeId) return std::nullopt;
    const auto m = resolved->device.mode(*resolved->modeId);
    if (!m) return std::nullopt;
    for (const auto& t : m->transports) {
        if (!t.isUSB) return t.layout;
    }
    return std::nullopt;
}

std::vector<DeviceIdentity> identities(int vendorId, int productId) {
    if (const auto* device = knownPtr(DeviceIdentity{vendorId, productId})) return device->identities();
    return {DeviceIdentity{vendorId, productId}};
}

std::vector<KnownTransport> transports(int vendorId, int productId) {
    if (const auto* device = knownPtr(DeviceIdentity{vendorId, productId})) return device->transports();
    return {};
}

}  // namespace KnownDevices
}  // namespace quillbeam
