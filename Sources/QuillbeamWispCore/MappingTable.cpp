#include "QuillbeamWispCore/MappingTable.hpp"

#include <algorithm>

namespace quillbeam {

namespace {

using Working = std::unordered_map<DeviceIdentity, MappingTable::CompiledIdentity>;

MappingTable::CompiledIdentity& compiled(Working& working, const DeviceIdentity& identity) {
    return working[identity];
}

// The modifiers the pad's firmware presses by their side-less name: those of chords, and those of
// modifier-only actions with two or more modifiers.
std::vector<Modifier> genericallyPressed(const Profile& profile) {
    std::vector<Modifier> used;
    for (const KeyMapping& mapping : profile.mappings) {
        const std::vector<Modifier>* modifiers = nullptr;
        if (const auto* chord = mapping.output.asChord()) {
            modifiers = &chord->modifiers;
        } else if (const auto* only = mapping.output.asModifiers(); only && only->modifiers.size() >= 2) {
            modifiers = &only->modifiers;
        }
        if (modifiers) used.insert(used.end(), modifiers->begin(), modifiers->end());
    }
    return used;
}

void compilePortable(Working& working, const MappingSet& set) {
    const std::vector<Modifier> used = genericallyPressed(set.profile);
    std::vector<Modifier> left;
    for (Modifier m : {Modifier::command, Modifier::shift, Modifier::control, Modifier::option}) {
        if (std::find(used.begin(), used.end(), m) != used.end()) left.push_back(m);
    }
    if (left.empty()) return;
    auto& entry = compiled(working, {set.device.vendorId, set.device.productId});
    for (Modifier m : left) entry.normalization[std::string(rawValue(oppositeSide(m)))] = std::string(rawValue(m));
}

void addSignature(Working& working, const KeySignature& signature, const Output& output,
                  const DeviceIdentity& identity) {
    if (signature.codes.empty()) return;
    for (const Key& code : signature.codes) {
        if (code.kind == Key::Kind::unmappable) return;
    }
    std::vector<std::string> names;
    for (const Key& code : signature.codes) {
        if (std::find(names.begin(), names.end(), code.keyCode) == names.end()) names.push_back(code.keyCode);
    }
    auto& entry = compiled(working, identity);
    if (signature.isChord && names.size() >= 2) {
        entry.chords.push_back({{names.begin(), names.end()}, output});
        return;
    }
    entry.singles.insert_or_assign(names.front(), MappingTable::SingleAction::fire(output));
    for (auto it = names.begin() + 1; it != names.end(); ++it) {
        entry.singles.try_emplace(*it, MappingTable::SingleAction::swallow());
    }
}

void addKey(Working& working, const PhysicalKey& key, const Output& output, const DeviceIdentity& identity) {
    addSignature(working, key.signature, output, identity);
    for (const KeySignature& alternative : key.altSignatures) addSignature(working, alternative, output, identity);
}

// The first key with the id wins when a layout repeats one.
const PhysicalKey* keyWithId(const KeyLayout& layout, int id) {
    const auto it = std::find_if(layout.keys.begin(), layout.keys.end(),
                                 [id](const PhysicalKey& key) { return key.id == id; });
    return it == layout.keys.end() ? nullptr : &*it;
}

void compileBindings(Working& working, const MappingSet& set) {
    const auto known = KnownDevices::known(set.device.vendorId, set.device.productId);
    for (const KeyMapping& mapping : set.profile.mappings) {
        if (known) {
            // The registry's factory signatures of every transport; learnt ones on the set's device
            // are not used here.
            for (const KnownTransport& transport : known->transports()) {
                if (const PhysicalKey* key = keyWithId(transport.layout, mapping.fromKeyId)) {
                    addKey(working, *key, mapping.output, transport.identity);
                }
            }
        } else if (const PhysicalKey* key = keyWithId(set.device.layout, mapping.fromKeyId)) {
            addKey(working, *key, mapping.output, {set.device.vendorId, set.device.productId});
        }
    }
}

}  // namespace

MappingTable MappingTable::compile(const std::vector<MappingSet>& sets) {
    Working working;
    for (const MappingSet& set : sets) {
        if (set.portable) {
            compilePortable(working, set);
        } else {
            compileBindings(working, set);
        }
    }
    std::erase_if(working, [](const auto& item) { return item.second.isEmpty(); });
    return MappingTable{std::move(working)};
}

}  // namespace quillbeam
