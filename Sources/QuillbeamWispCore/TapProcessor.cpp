#include "QuillbeamWispCore/TapProcessor.hpp"

#include "QuillbeamWispCore/FlatNameMap.hpp"
#include "QuillbeamWispCore/OutputEvents.hpp"

#include <algorithm>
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

void TapActions::overflow() { throw std::length_error("TapActions holds at most four actions"); }

bool TapActions::operator==(const TapActions& other) const {
    return std::equal(begin(), end(), other.begin(), other.end());
}

// ---- Index: the table in the form the hot path reads

namespace {

using NameId = std::uint32_t;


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
};

struct TapProcessor::Index {
    // Names are interned over the whole table, so a sender's state stays meaningful when the
    // sender is moved to another identity of the same table.
    std::unordered_map<std::string, NameId> ids;
    std::vector<std::string> names;  // by NameId
    FlatNameMap<NameId> lookup;      // the same, for the hot path
    std::unordered_map<DeviceIdentity, CompiledEntry> identities;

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
        std::vector<std::pair<std::string, NameId>> byName;
        for (const auto& [name, id] : ids) byName.emplace_back(name, id);
        lookup = FlatNameMap<NameId>(std::move(byName));
        for (const auto& [identity, entry] : table.identities) {
            CompiledEntry& compiled = identities[identity];
            compiled.rules.resize(names.size());
            for (NameId id = 0; id < names.size(); ++id) compiled.rules[id].id = id;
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

    const CompiledEntry* entry(const DeviceIdentity& identity) const {
        const auto found = identities.find(identity);
        return found == identities.end() ? nullptr : &found->second;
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
    linkSenders();
}

void TapProcessor::setSenders(std::unordered_map<std::int64_t, DeviceIdentity> senders) {
    senders_ = std::move(senders);
    senderSlots_.clear();
    if (senders_.empty()) return;
    // At most a quarter full: a sender that is not there, the common case, mostly meets an empty
    // slot at once.
    std::size_t size = 8;
    senderShift_ = 61;
    while (size < senders_.size() * 4) {
        size *= 2;
        --senderShift_;
    }
    senderSlots_.assign(size, Sender{});
    for (const auto& [id, identity] : senders_) {
        std::size_t i = slotOf(id);
        while (senderSlots_[i].used_) i = (i + 1) & (size - 1);
        Sender& slot = senderSlots_[i];
        slot.id_ = id;
        slot.identity_ = identity;
        slot.used_ = true;
    }
    linkSenders();
}

void TapProcessor::linkSenders() {
    std::unordered_map<std::int64_t, std::int32_t> stateIndex;
    for (std::size_t i = 0; i < states_.size(); ++i) {
        stateIndex.emplace(states_[i].sender, static_cast<std::int32_t>(i));
    }
    for (Sender& slot : senderSlots_) {
        if (!slot.used_) continue;
        slot.entry_ = index_->entry(slot.identity_);
        const auto found = stateIndex.find(slot.id_);
        slot.state_ = found == stateIndex.end() ? -1 : found->second;
    }
}

TapProcessor::State& TapProcessor::stateOf(Sender& sender) {
    if (sender.state_ < 0) {
        sender.state_ = static_cast<std::int32_t>(states_.size());
        State& state = states_.emplace_back();
        state.sender = sender.id_;
        state.heldNames = NameBits(index_->names.size());
        state.consumed = NameBits(index_->names.size());
    }
    return states_[static_cast<std::size_t>(sender.state_)];
}

void TapProcessor::clearHold(State& state) {
    state.held.clear();
    state.heldNames.clear();
    state.deadline.reset();
}

namespace {

// Moves the held events out, leaving the hold's storage behind for the next chord.
std::vector<TapEvent> takeHeld(std::vector<TapEvent>& held, std::optional<TapEvent> also = std::nullopt) {
    std::vector<TapEvent> out;
    out.reserve(held.size() + 1);
    for (TapEvent& e : held) out.push_back(std::move(e));
    if (also) out.push_back(std::move(*also));
    held.clear();
    return out;
}

}  // namespace

TapActions TapProcessor::process(Sender& sender, TapEvent::Kind kind, std::string_view name, Clock::time_point now) {
    TapActions out;
    // Neither this check nor the table's touches any state, so their order does not matter.
    const CompiledEntry* entry = sender.entry_;
    if (!entry || (!paused.empty() && paused.contains(sender.identity_))) {
        out.push_back(TapAction::pass());
        return out;
    }
    State& state = sender.state_ >= 0 ? states_[static_cast<std::size_t>(sender.state_)] : stateOf(sender);
    const auto event = [&] { return TapEvent{sender.id_, kind, std::string(name)}; };
    const bool down = TapEvent::isDown(kind);
    const NameId* id = index_->lookup.find(name);
    const CompiledEntry::Rule* rule = id ? &entry->rules[*id] : nullptr;
    const bool held = rule && !state.held.empty() && state.heldNames.test(rule->id);

    // An expired hold is replayed behind the decisions for this event. The release of a key in that
    // hold goes out behind it instead, so that a press is never replayed after its own release.
    std::optional<TapAction> expired;
    if (state.deadline && now >= *state.deadline && !(held && !down)) {
        expired = TapAction::replay(takeHeld(state.held));
        clearHold(state);
    }

    if (down) {
        if (rule && state.consumed.test(rule->id)) {  // a key already taken: its repeats are eaten
            out.push_back(TapAction::suppress());
        } else if (rule && !rule->chords.empty()) {
            state.held.push_back(event());
            state.heldNames.set(rule->id);
            if (!state.deadline) state.deadline = now + chordWindow_;
            out.push_back(TapAction::suppress());
            for (std::size_t c : rule->chords) {
                const CompiledEntry::Chord& chord = entry->chords[c];
                const bool complete = std::all_of(chord.members.begin(), chord.members.end(),
                                                  [&](NameId member) { return state.heldNames.test(member); });
                if (!complete) continue;
                for (NameId member : chord.members) state.consumed.set(member);
                clearHold(state);  // every held press goes, members or not
                out.push_back(TapAction(TapAction::Kind::post, chord.fired));
                break;
            }
        } else if (rule && rule->single != CompiledEntry::Single::none) {
            state.consumed.set(rule->id);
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
            out.push_back(TapAction::replay(takeHeld(state.held, event())));
            clearHold(state);
        }
    } else {
        if (rule && state.consumed.test(rule->id)) {
            state.consumed.reset(rule->id);
            out.push_back(TapAction::suppress());
        } else if (held) {
            out.push_back(TapAction::suppress());
            out.push_back(TapAction::replay(takeHeld(state.held, event())));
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
    for (State& state : states_) {
        if (!state.deadline || *state.deadline > now) continue;
        out.push_back(TapAction::replay(takeHeld(state.held)));
        clearHold(state);
    }
    return out;
}

std::optional<TapProcessor::SenderState> TapProcessor::state(std::int64_t senderId) const {
    const auto it = std::find_if(states_.begin(), states_.end(),
                                 [senderId](const State& state) { return state.sender == senderId; });
    if (it == states_.end()) return std::nullopt;
    const State& state = *it;
    SenderState snapshot{state.held, {}, state.deadline, {}};
    for (NameId id = 0; id < index_->names.size(); ++id) {
        if (state.heldNames.test(id)) snapshot.heldNames.insert(index_->names[id]);
        if (state.consumed.test(id)) snapshot.consumed.insert(index_->names[id]);
    }
    return snapshot;
}

}  // namespace quillbeam
