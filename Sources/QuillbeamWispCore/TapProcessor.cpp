#include "QuillbeamWispCore/TapProcessor.hpp"

#include "QuillbeamWispCore/CGKeycodeMap.hpp"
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
    // Every name of the whole table, by NameId, since names are interned over all identities.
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
    for (State& state : states_) {
        dropHold(state);
        state.heldNames = NameBits(index->names.size());
    }
    table_ = std::move(table);
    index_ = std::move(index);
    std::unordered_map<std::int64_t, DeviceIdentity> lingering;
    for (const Sender& slot : senderSlots_) {
        if (slot.used_ && slot.lingering_) lingering.emplace(slot.id_, slot.identity_);
    }
    buildSlots(lingering);
}

void TapProcessor::setSenders(std::unordered_map<std::int64_t, DeviceIdentity> senders) {
    // A sender that moved to another identity takes the keys it holds down along.
    for (const auto& [id, identity] : senders) {
        const Sender* slot = resolve(id);
        if (!slot || slot->identity_ == identity || slot->state_ < 0) continue;
        State& from = states_[static_cast<std::size_t>(slot->state_)];
        std::vector<DownKey> moving;
        std::erase_if(from.down, [&](DownKey& key) {
            if (key.sender != id || key.fate == DownKey::Fate::held) return false;
            moving.push_back(std::move(key));
            return true;
        });
        if (moving.empty()) continue;
        State* to = stateOf(identity);
        if (!to) to = &addState(identity);
        for (DownKey& key : moving) to->down.push_back(std::move(key));
    }
    // Senders that leave while keys they pressed are down stay until those keys are up.
    std::unordered_map<std::int64_t, DeviceIdentity> lingering;
    for (const Sender& slot : senderSlots_) {
        if (!slot.used_ || senders.contains(slot.id_) || slot.state_ < 0) continue;
        const State& state = states_[static_cast<std::size_t>(slot.state_)];
        const bool pressed = std::ranges::any_of(state.down, [&](const DownKey& key) { return key.sender == slot.id_; });
        if (pressed) lingering.emplace(slot.id_, slot.identity_);
    }
    senders_ = std::move(senders);
    buildSlots(lingering);
}

void TapProcessor::buildSlots(const std::unordered_map<std::int64_t, DeviceIdentity>& lingering) {
    senderSlots_.clear();
    const std::size_t count = senders_.size() + lingering.size();
    if (count == 0) return;
    // At most a quarter full: a sender that is not there, the common case, mostly meets an empty
    // slot at once.
    std::size_t size = 8;
    senderShift_ = 61;
    while (size < count * 4) {
        size *= 2;
        --senderShift_;
    }
    senderSlots_.assign(size, Sender{});
    const auto place = [&](std::int64_t id, const DeviceIdentity& identity, bool lingers) {
        std::size_t i = slotOf(id);
        while (senderSlots_[i].used_) i = (i + 1) & (size - 1);
        Sender& slot = senderSlots_[i];
        slot.id_ = id;
        slot.identity_ = identity;
        slot.used_ = true;
        slot.lingering_ = lingers;
        slot.entry_ = lingers ? nullptr : index_->entry(identity);
        const State* state = stateOf(identity);
        slot.state_ = state ? static_cast<std::int32_t>(state - states_.data()) : -1;
    };
    for (const auto& [id, identity] : senders_) place(id, identity, false);
    for (const auto& [id, identity] : lingering) place(id, identity, true);
}

TapProcessor::State* TapProcessor::stateOf(const DeviceIdentity& identity) {
    const auto found = std::ranges::find(states_, identity, &State::identity);
    return found == states_.end() ? nullptr : &*found;
}

TapProcessor::State& TapProcessor::stateOf(Sender& sender) {
    if (sender.state_ < 0) {
        State* state = stateOf(sender.identity_);
        if (!state) state = &addState(sender.identity_);
        sender.state_ = static_cast<std::int32_t>(state - states_.data());
        // Every other sender of the identity shares it.
        for (Sender& slot : senderSlots_) {
            if (slot.used_ && slot.identity_ == sender.identity_) slot.state_ = sender.state_;
        }
    }
    return states_[static_cast<std::size_t>(sender.state_)];
}

void TapProcessor::dropHold(State& state) {
    // The desktop never saw a held press, so its release must not reach it either.
    for (DownKey& key : state.down) {
        if (key.fate == DownKey::Fate::held) key.fate = DownKey::Fate::consumed;
    }
    clearHold(state);
}

TapProcessor::State& TapProcessor::addState(const DeviceIdentity& identity) {
    State& state = states_.emplace_back();
    state.identity = identity;
    state.heldNames = NameBits(index_->names.size());
    return state;
}

void TapProcessor::clearHold(State& state) {
    state.held.clear();
    state.heldNames.clear();
    state.deadline.reset();
}

TapProcessor::DownKey* TapProcessor::downKey(State& state, std::string_view name) {
    for (DownKey& key : state.down) {
        if (key.name == name) return &key;
    }
    return nullptr;
}

std::vector<TapEvent> TapProcessor::releaseHold(State& state, std::optional<TapEvent> also) {
    for (DownKey& key : state.down) {
        if (key.fate == DownKey::Fate::held) key.fate = DownKey::Fate::passed;
    }
    std::vector<TapEvent> out;
    out.reserve(state.held.size() + 1);
    for (TapEvent& e : state.held) out.push_back(std::move(e));
    if (also) out.push_back(std::move(*also));
    clearHold(state);
    return out;
}

TapActions TapProcessor::process(Sender& sender, TapEvent::Kind kind, std::string_view name, Clock::time_point now,
                                 std::uint64_t flags) {
    TapActions out;
    // None for a sender that lingers: it has only the keys it holds down judged; anything new passes.
    const CompiledEntry* entry = sender.entry_;
    const bool paused = !this->paused.empty() && this->paused.contains(sender.identity_);
    // A device without a state has no key down and nothing held: a release passes as it came.
    if (sender.state_ < 0 && !TapEvent::isDown(kind)) {
        out.push_back(TapAction::pass());
        return out;
    }
    State& state = sender.state_ >= 0 ? states_[static_cast<std::size_t>(sender.state_)] : stateOf(sender);
    const auto event = [&] { return TapEvent{sender.id_, kind, std::string(name), flags}; };
    const bool down = TapEvent::isDown(kind);

    // An expired hold goes first, as if its timer had run before this event arrived.
    std::vector<TapEvent> expired;
    if (state.deadline && now >= *state.deadline) expired = releaseHold(state);

    // The event's own decision. `goesOn` tells an event that goes on to the desktop (passed, or
    // rewritten to `rename`) from one that is swallowed; a fired action goes into the answer at once.
    bool goesOn = false;
    // Points at the rule's or the key's rewrite: copied once, into the answer.
    const std::shared_ptr<const TapAction::Payload>* rename = nullptr;
    std::shared_ptr<const TapAction::Payload> released;  // a released key's, kept past its record
    std::optional<TapEvent> behindHold;  // goes out behind the held presses instead of on its own

    const auto remember = [&](DownKey::Fate fate, std::shared_ptr<const TapAction::Payload> rewrite = nullptr) {
        DownKey& key = state.down.emplace_back();
        key.sender = sender.id_;
        key.name.assign(name);
        key.fate = fate;
        key.rewrite = std::move(rewrite);
    };
    // An unmatched press, or a repeat of a passed one: it keeps its place behind the held presses.
    const auto passAlong = [&] {
        if (state.held.empty() || paused) {
            goesOn = true;
        } else {
            behindHold = event();
        }
    };

    DownKey* key = downKey(state, name);
    if (down && key) {
        // A repeat: it gets what the first press got.
        switch (key->fate) {
        case DownKey::Fate::consumed: break;
        case DownKey::Fate::held:
            state.held.push_back(event());
            break;
        case DownKey::Fate::rewritten:
            goesOn = true;
            rename = &key->rewrite;
            break;
        case DownKey::Fate::passed: passAlong(); break;
        }
    } else if (down && (!entry || paused)) {
        // Remembered, so that its repeats and its release pass too once there is a rule for it.
        if (!sender.lingering_) remember(DownKey::Fate::passed);
        goesOn = true;
    } else if (down) {
        const NameId* id = index_->lookup.find(name);
        const CompiledEntry::Rule* rule = id ? &entry->rules[*id] : nullptr;
        if (rule && !rule->chords.empty()) {
            state.held.push_back(event());
            state.heldNames.set(rule->id);
            if (!state.deadline) state.deadline = now + chordWindow_;
            remember(DownKey::Fate::held);
            for (std::size_t c : rule->chords) {
                const CompiledEntry::Chord& chord = entry->chords[c];
                const bool complete = std::all_of(chord.members.begin(), chord.members.end(),
                                                  [&](NameId member) { return state.heldNames.test(member); });
                if (!complete) continue;
                dropHold(state);  // every held press goes, members or not
                if (!expired.empty()) out.push_back(TapAction::replay(std::move(expired)));
                out.push_back(TapAction::suppress());
                out.push_back(TapAction(TapAction::Kind::post, chord.fired));
                return out;
            }
        } else if (rule && rule->single != CompiledEntry::Single::none) {
            remember(DownKey::Fate::consumed);
            if (!expired.empty()) out.push_back(TapAction::replay(std::move(expired)));
            out.push_back(TapAction::suppress());
            if (!state.held.empty()) out.push_back(TapAction::replay(releaseHold(state)));
            if (rule->single == CompiledEntry::Single::fire) out.push_back(TapAction(TapAction::Kind::post, rule->fired));
            return out;
        } else if (rule && rule->normalized) {
            remember(DownKey::Fate::rewritten, rule->normalized);
            goesOn = true;
            rename = &rule->normalized;
        } else {
            remember(DownKey::Fate::passed);
            passAlong();
        }
    } else if (key) {
        // The order of the keys that are down means nothing: the last one takes the freed place.
        const DownKey::Fate fate = key->fate;
        std::shared_ptr<const TapAction::Payload> rewrite = std::move(key->rewrite);
        if (key != &state.down.back()) *key = std::move(state.down.back());
        state.down.pop_back();
        switch (fate) {
        case DownKey::Fate::consumed: break;
        case DownKey::Fate::held:
            // The press never reached the desktop: it goes now, with everything held before it.
            behindHold = event();
            break;
        case DownKey::Fate::rewritten:
            goesOn = true;
            released = std::move(rewrite);
            rename = &released;
            break;
        case DownKey::Fate::passed: goesOn = true; break;
        }
    } else {
        // A release whose press this engine never decided went out untouched, and so does it.
        goesOn = true;
    }

    // Out in order: the expired hold, then what this event does. An event that goes on would reach
    // the desktop before anything posted here, so behind a replay it goes as part of it.
    if (behindHold) {
        out.push_back(TapAction::suppress());
        std::vector<TapEvent> replayed = std::move(expired);
        for (TapEvent& e : releaseHold(state, std::move(behindHold))) replayed.push_back(std::move(e));
        out.push_back(TapAction::replay(std::move(replayed)));
        return out;
    }
    if (goesOn && !expired.empty()) {
        TapEvent self = event();
        if (rename) {
            self.flags = CGKeycodeMap::movedSideBits(self.flags, self.name, (*rename)->name);
            self.name = (*rename)->name;
        }
        expired.push_back(std::move(self));
        out.push_back(TapAction::suppress());
        out.push_back(TapAction::replay(std::move(expired)));
        return out;
    }
    if (!expired.empty()) out.push_back(TapAction::replay(std::move(expired)));
    if (goesOn) {
        out.push_back(rename ? TapAction(TapAction::Kind::rewrite, *rename) : TapAction::pass());
        // A normalised press goes out renamed; what it interrupted follows it.
        if (rename && !state.held.empty()) out.push_back(TapAction::replay(releaseHold(state)));
    } else {
        out.push_back(TapAction::suppress());
    }
    return out;
}

std::vector<TapAction> TapProcessor::flush(Clock::time_point now) {
    std::vector<TapAction> out;
    for (State& state : states_) {
        if (!state.deadline || *state.deadline > now) continue;
        out.push_back(TapAction::replay(releaseHold(state)));
    }
    return out;
}

std::optional<TapProcessor::SenderState> TapProcessor::state(std::int64_t senderId) const {
    const auto it = std::ranges::find_if(senderSlots_, [&](const Sender& slot) { return slot.used_ && slot.id_ == senderId; });
    if (it == senderSlots_.end() || it->state_ < 0) return std::nullopt;
    const State& state = states_[static_cast<std::size_t>(it->state_)];
    SenderState snapshot{state.held, {}, state.deadline, {}};
    for (NameId id = 0; id < index_->names.size(); ++id) {
        if (state.heldNames.test(id)) snapshot.heldNames.insert(index_->names[id]);
    }
    for (const DownKey& key : state.down) {
        if (key.fate == DownKey::Fate::consumed) snapshot.consumed.insert(key.name);
    }
    return snapshot;
}

}  // namespace quillbeam
