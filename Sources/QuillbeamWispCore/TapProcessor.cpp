#include "QuillbeamWispCore/TapProcessor.hpp"

#include "QuillbeamWispCore/OutputEvents.hpp"

#include <algorithm>
#include <cstring>
#include <deque>
#include <string_view>
#include <stdexcept>

namespace quillbeam {

// ---- TapAction

TapAction TapAction::rewrite(std::string name) {
    return TapAction(Kind::rewrite, std::make_shared<const Payload>(Payload{std::move(name), {}}));
}

TapAction TapAction::post(std::vector<TapEvent> events) {
    return TapAction(Kind::post, std::make_shared<const Payload>(Payload{{}, std::move(events)}));
}

TapAction TapAction::replay(std::vector<TapEvent> events) {
    return TapAction(Kind::replay, std::make_shared<const Payload>(Payload{{}, std::move(events)}));
}

namespace {
const std::string noName;
const std::vector<TapEvent> noEvents;
}  // namespace

const std::string& TapAction::name() const { return payload_ ? payload_->name : noName; }

const std::vector<TapEvent>& TapAction::events() const { return payload_ ? payload_->events : noEvents; }

bool TapAction::operator==(const TapAction& other) const {
    return kind_ == other.kind_ && name() == other.name() && events() == other.events();
}

// ---- TapActions

TapActions::TapActions(std::initializer_list<TapAction> actions) {
    for (const TapAction& action : actions) push_back(action);
}

TapActions::TapActions(const TapActions& other) {
    for (const TapAction& action : other) push_back(action);
}

TapActions::TapActions(TapActions&& other) noexcept {
    for (std::size_t i = 0; i < other.size_; ++i) new (data() + i) TapAction(std::move(other.data()[i]));
    size_ = other.size_;
    other.clear();
}

TapActions& TapActions::operator=(const TapActions& other) {
    if (this != &other) {
        clear();
        for (const TapAction& action : other) push_back(action);
    }
    return *this;
}

TapActions& TapActions::operator=(TapActions&& other) noexcept {
    if (this != &other) {
        clear();
        for (std::size_t i = 0; i < other.size_; ++i) new (data() + i) TapAction(std::move(other.data()[i]));
        size_ = other.size_;
        other.clear();
    }
    return *this;
}

void TapActions::overflow() { throw std::length_error("TapActions holds at most four actions"); }

void TapActions::clear() {
    for (std::size_t i = 0; i < size_; ++i) data()[i].~TapAction();
    size_ = 0;
}

bool TapActions::operator==(const TapActions& other) const {
    return std::equal(begin(), end(), other.begin(), other.end());
}

// ---- Index: the table in the form the hot path reads

namespace {

using NameId = std::uint32_t;

bool test(const std::vector<std::uint64_t>& bits, NameId id) { return (bits[id / 64] >> (id % 64)) & 1U; }
void set(std::vector<std::uint64_t>& bits, NameId id) { bits[id / 64] |= std::uint64_t{1} << (id % 64); }
void reset(std::vector<std::uint64_t>& bits, NameId id) { bits[id / 64] &= ~(std::uint64_t{1} << (id % 64)); }

// Key names are short: their length and their first and last eight bytes tell them apart well
// enough, at a fraction of the cost of hashing every byte.
struct NameHash {
    std::size_t operator()(std::string_view name) const noexcept {
        std::uint64_t head = 0, tail = 0;
        const std::size_t n = name.size();
        std::memcpy(&head, name.data(), std::min<std::size_t>(n, 8));
        if (n > 8) std::memcpy(&tail, name.data() + n - std::min<std::size_t>(n - 8, 8), std::min<std::size_t>(n - 8, 8));
        std::uint64_t h = (head ^ (tail * 0x9e3779b97f4a7c15ULL) ^ n) * 0xff51afd7ed558ccdULL;
        return static_cast<std::size_t>(h ^ (h >> 32));
    }
};

}  // namespace

struct TapProcessor::CompiledEntry {
    using Payload = std::shared_ptr<const TapAction::Payload>;
    struct Chord {
        std::vector<NameId> members;
        Payload fired;
    };
    enum class Single { none, fire, swallow };
    // Everything this identity does with one name of the table.
    struct Rule {
        NameId id = 0;
        std::vector<std::size_t> chords;  // indices into chords, in table order
        Single single = Single::none;
        Payload fired;
        Payload normalized;  // the rewrite, when the name is normalised
    };

    std::vector<Chord> chords;
    // Every name of the table, so that a sender moved here from another identity still finds the
    // names it holds or has consumed; by NameId.
    std::vector<Rule> rules;
    std::vector<std::string_view> names;  // by NameId, viewing the index's own names
    // Open addressing over rules, built once: a power-of-two size and linear probing.
    std::vector<std::int32_t> slots;

    void buildSlots() {
        std::size_t size = 8;
        while (size < names.size() * 2) size *= 2;
        slots.assign(size, -1);
        for (NameId id = 0; id < names.size(); ++id) {
            std::size_t i = NameHash{}(names[id]) & (size - 1);
            while (slots[i] >= 0) i = (i + 1) & (size - 1);
            slots[i] = static_cast<std::int32_t>(id);
        }
    }

    const Rule* find(std::string_view name) const {
        const std::size_t mask = slots.size() - 1;
        for (std::size_t i = NameHash{}(name) & mask;; i = (i + 1) & mask) {
            const std::int32_t id = slots[i];
            if (id < 0) return nullptr;
            if (names[std::size_t(id)] == name) return &rules[std::size_t(id)];
        }
    }
};

struct TapProcessor::Index {
    // Names are interned over the whole table, so a sender's state stays meaningful when the
    // sender is moved to another identity of the same table. A deque: entries view its texts.
    std::unordered_map<std::string, NameId> ids;
    std::deque<std::string> names;
    std::unordered_map<DeviceIdentity, CompiledEntry> identities;

    std::size_t words() const { return (names.size() + 63) / 64; }

    NameId intern(const std::string& name) {
        const auto [it, added] = ids.try_emplace(name, static_cast<NameId>(names.size()));
        if (added) names.push_back(name);
        return it->second;
    }

    static CompiledEntry::Payload fired(const Output& output) {
        return std::make_shared<const TapAction::Payload>(TapAction::Payload{{}, OutputEvents::events(output)});
    }

    explicit Index(const MappingTable& table) {
        for (const auto& [identity, entry] : table.identities) {
            for (const auto& trigger : entry.chords) {
                for (const std::string& member : trigger.members) intern(member);
            }
            for (const auto& [name, action] : entry.singles) intern(name);
            for (const auto& [name, target] : entry.normalization) intern(name);
        }
        for (const auto& [identity, entry] : table.identities) {
            CompiledEntry& compiled = identities[identity];
            compiled.rules.resize(names.size());
            for (NameId id = 0; id < names.size(); ++id) {
                compiled.rules[id].id = id;
                compiled.names.push_back(names[id]);
            }
            compiled.buildSlots();
            for (const auto& trigger : entry.chords) {
                CompiledEntry::Chord chord{{}, fired(trigger.output)};
                for (const std::string& member : trigger.members) {
                    const NameId id = ids.at(member);
                    chord.members.push_back(id);
                    compiled.rules[id].chords.push_back(compiled.chords.size());
                }
                compiled.chords.push_back(std::move(chord));
            }
            for (const auto& [name, action] : entry.singles) {
                CompiledEntry::Rule& rule = compiled.rules[ids.at(name)];
                if (const Output* output = action.output()) {
                    rule.single = CompiledEntry::Single::fire;
                    rule.fired = fired(*output);
                } else {
                    rule.single = CompiledEntry::Single::swallow;
                }
            }
            for (const auto& [name, target] : entry.normalization) {
                compiled.rules[ids.at(name)].normalized =
                    std::make_shared<const TapAction::Payload>(TapAction::Payload{target, {}});
            }
        }
    }
};

// ---- TapProcessor

TapProcessor::TapProcessor(Clock::duration chordWindow)
    : chordWindow_(chordWindow), index_(std::make_unique<Index>(table_)) {}

TapProcessor::~TapProcessor() = default;

void TapProcessor::setTable(MappingTable table) {
    auto index = std::make_unique<Index>(table);
    states_.clear();
    table_ = std::move(table);
    index_ = std::move(index);
}

void TapProcessor::setSenders(std::unordered_map<std::int64_t, DeviceIdentity> senders) {
    senders_ = std::move(senders);
    senderSlots_.clear();
    if (senders_.empty()) return;
    std::size_t size = 8;
    senderShift_ = 61;
    while (size < senders_.size() * 2) {
        size *= 2;
        --senderShift_;
    }
    senderSlots_.assign(size, SenderSlot{});
    for (const auto& [id, identity] : senders_) {
        std::size_t i = slotOf(id);
        while (senderSlots_[i].used) i = (i + 1) & (size - 1);
        senderSlots_[i] = SenderSlot{id, identity, true};
    }
}

void TapProcessor::clearHold(State& state) {
    state.held.clear();
    std::fill(state.heldNames.begin(), state.heldNames.end(), 0);
    state.deadline.reset();
}

namespace {

// Moves the held events out, leaving the hold's storage behind for the next chord.
std::vector<TapEvent> takeHeld(std::vector<TapEvent>& held, const TapEvent* also = nullptr) {
    std::vector<TapEvent> out;
    out.reserve(held.size() + 1);
    for (TapEvent& e : held) out.push_back(std::move(e));
    if (also) out.push_back(*also);
    held.clear();
    return out;
}

}  // namespace

TapActions TapProcessor::processResolved(const TapEvent& event, DeviceIdentity identity, Clock::time_point now) {
    TapActions out;
    // Neither this check nor the table's touches any state, so their order does not matter.
    if (!paused.empty() && paused.contains(identity)) {
        out.push_back(TapAction::pass());
        return out;
    }
    auto it = states_.find(event.senderId);
    const CompiledEntry* entry = nullptr;
    if (it != states_.end() && it->second.entry && it->second.resolvedFor == identity) {
        entry = it->second.entry;
    } else {
        const auto found = index_->identities.find(identity);
        if (found == index_->identities.end()) {
            out.push_back(TapAction::pass());
            return out;
        }
        entry = &found->second;
        if (it == states_.end()) {
            it = states_.try_emplace(event.senderId).first;
            it->second.heldNames.assign(index_->words(), 0);
            it->second.consumed.assign(index_->words(), 0);
        }
        it->second.resolvedFor = identity;
        it->second.entry = entry;
    }
    State& state = it->second;
    const CompiledEntry::Rule* rule = entry->find(event.name);
    const bool held = rule && !state.held.empty() && test(state.heldNames, rule->id);

    // An expired hold is replayed behind the decisions for this event. The release of a key in that
    // hold goes out behind it instead, so that a press is never replayed after its own release.
    std::optional<TapAction> expired;
    if (state.deadline && now >= *state.deadline && !(held && !event.isDown())) {
        expired = TapAction::replay(takeHeld(state.held));
        clearHold(state);
    }

    if (event.isDown()) {
        if (rule && test(state.consumed, rule->id)) {  // a key already taken: its repeats are eaten
            out.push_back(TapAction::suppress());
        } else if (rule && !rule->chords.empty()) {
            state.held.push_back(event);
            set(state.heldNames, rule->id);
            if (!state.deadline) state.deadline = now + chordWindow_;
            out.push_back(TapAction::suppress());
            for (std::size_t c : rule->chords) {
                const CompiledEntry::Chord& chord = entry->chords[c];
                const bool complete = std::all_of(chord.members.begin(), chord.members.end(),
                                                  [&](NameId member) { return test(state.heldNames, member); });
                if (!complete) continue;
                for (NameId member : chord.members) set(state.consumed, member);
                clearHold(state);  // every held press goes, members or not
                out.push_back(TapAction(TapAction::Kind::post, chord.fired));
                break;
            }
        } else if (rule && rule->single != CompiledEntry::Single::none) {
            set(state.consumed, rule->id);
            out.push_back(TapAction::suppress());
            if (!state.held.empty()) {
                out.push_back(TapAction::replay(takeHeld(state.held)));
                clearHold(state);
            }
            if (rule->single == CompiledEntry::Single::fire) out.push_back(TapAction(TapAction::Kind::post, rule->fired));
        } else if (rule && rule->normalized) {
            out.push_back(TapAction(TapAction::Kind::rewrite, rule->normalized));
            if (!state.held.empty()) {
                out.push_back(TapAction::replay(takeHeld(state.held)));
                clearHold(state);
            }
        } else if (state.held.empty()) {
            out.push_back(TapAction::pass());
        } else {
            // Goes out behind the held presses so that the keys keep their order.
            out.push_back(TapAction::suppress());
            out.push_back(TapAction::replay(takeHeld(state.held, &event)));
            clearHold(state);
        }
    } else {
        if (rule && test(state.consumed, rule->id)) {
            reset(state.consumed, rule->id);
            out.push_back(TapAction::suppress());
        } else if (held) {
            out.push_back(TapAction::suppress());
            out.push_back(TapAction::replay(takeHeld(state.held, &event)));
            clearHold(state);
        } else if (rule && rule->single != CompiledEntry::Single::none) {
            out.push_back(TapAction::suppress());
        } else if (rule && rule->normalized) {
            out.push_back(TapAction(TapAction::Kind::rewrite, rule->normalized));
        } else {
            out.push_back(TapAction::pass());
        }
    }
    if (expired) out.push_back(std::move(*expired));
    return out;
}

std::vector<TapAction> TapProcessor::flush(Clock::time_point now) {
    std::vector<TapAction> out;
    for (auto& [sender, state] : states_) {
        if (!state.deadline || *state.deadline > now) continue;
        out.push_back(TapAction::replay(takeHeld(state.held)));
        clearHold(state);
    }
    return out;
}

std::optional<TapProcessor::Clock::time_point> TapProcessor::nextDeadline() const {
    std::optional<Clock::time_point> earliest;
    for (const auto& [sender, state] : states_) {
        if (state.deadline && (!earliest || *state.deadline < *earliest)) earliest = state.deadline;
    }
    return earliest;
}

std::optional<TapProcessor::SenderState> TapProcessor::state(std::int64_t senderId) const {
    const auto it = states_.find(senderId);
    if (it == states_.end()) return std::nullopt;
    const State& state = it->second;
    SenderState snapshot{state.held, {}, state.deadline, {}};
    for (NameId id = 0; id < index_->names.size(); ++id) {
        if (test(state.heldNames, id)) snapshot.heldNames.insert(index_->names[id]);
        if (test(state.consumed, id)) snapshot.consumed.insert(index_->names[id]);
    }
    return snapshot;
}

}  // namespace quillbeam
