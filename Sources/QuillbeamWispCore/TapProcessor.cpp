#include "QuillbeamWispCore/TapProcessor.hpp"

#include "QuillbeamWispCore/OutputEvents.hpp"

#include <algorithm>
#include <stdexcept>

namespace quillbeam {

// ---- TapAction

TapAction TapAction::rewrite(std::string name) {
    TapAction action(Kind::rewrite);
    action.name_ = std::move(name);
    return action;
}

TapAction TapAction::post(std::vector<TapEvent> events) {
    return post(std::make_shared<const std::vector<TapEvent>>(std::move(events)));
}

TapAction TapAction::post(std::shared_ptr<const std::vector<TapEvent>> events) {
    TapAction action(Kind::post);
    action.events_ = std::move(events);
    return action;
}

TapAction TapAction::replay(std::vector<TapEvent> events) {
    TapAction action(Kind::replay);
    action.events_ = std::make_shared<const std::vector<TapEvent>>(std::move(events));
    return action;
}

const std::vector<TapEvent>& TapAction::events() const {
    static const std::vector<TapEvent> none;
    return events_ ? *events_ : none;
}

bool TapAction::operator==(const TapAction& other) const {
    return kind_ == other.kind_ && name_ == other.name_ && events() == other.events();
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

void TapActions::push_back(TapAction action) {
    if (size_ == capacity) throw std::length_error("TapActions holds at most four actions");
    new (data() + size_) TapAction(std::move(action));
    ++size_;
}

void TapActions::clear() {
    for (std::size_t i = 0; i < size_; ++i) data()[i].~TapAction();
    size_ = 0;
}

bool TapActions::operator==(const TapActions& other) const {
    return std::equal(begin(), end(), other.begin(), other.end());
}

// ---- Index: the table in the form the hot path reads

namespace {

using Events = std::shared_ptr<const std::vector<TapEvent>>;
using NameId = std::uint32_t;

bool test(const std::vector<std::uint64_t>& bits, NameId id) { return (bits[id / 64] >> (id % 64)) & 1U; }
void set(std::vector<std::uint64_t>& bits, NameId id) { bits[id / 64] |= std::uint64_t{1} << (id % 64); }
void reset(std::vector<std::uint64_t>& bits, NameId id) { bits[id / 64] &= ~(std::uint64_t{1} << (id % 64)); }

Events eventsOf(const Output& output) {
    return std::make_shared<const std::vector<TapEvent>>(OutputEvents::events(output));
}

}  // namespace

struct TapProcessor::Index {
    struct Chord {
        std::vector<NameId> members;
        Events events;
    };
    enum class Single { none, fire, swallow };
    // Everything one identity does with one name.
    struct Rule {
        std::vector<std::size_t> chords;  // indices into the identity's chords, in table order
        Single single = Single::none;
        Events fired;
        std::optional<std::string> normalized;
    };
    struct Identity {
        std::vector<Chord> chords;
        std::unordered_map<NameId, Rule> rules;
    };

    // Names are interned over the whole table, so a sender's state stays meaningful when the
    // sender is moved to another identity of the same table.
    std::unordered_map<std::string, NameId> ids;
    std::vector<std::string> names;
    std::unordered_map<DeviceIdentity, Identity> identities;

    std::size_t words() const { return (names.size() + 63) / 64; }

    NameId intern(const std::string& name) {
        const auto [it, added] = ids.try_emplace(name, static_cast<NameId>(names.size()));
        if (added) names.push_back(name);
        return it->second;
    }

    std::optional<NameId> find(const std::string& name) const {
        const auto it = ids.find(name);
        if (it == ids.end()) return std::nullopt;
        return it->second;
    }

    explicit Index(const MappingTable& table) {
        for (const auto& [identity, entry] : table.identities) {
            Identity& compiled = identities[identity];
            for (const auto& trigger : entry.chords) {
                Chord chord{{}, eventsOf(trigger.output)};
                for (const std::string& member : trigger.members) {
                    const NameId id = intern(member);
                    chord.members.push_back(id);
                    compiled.rules[id].chords.push_back(compiled.chords.size());
                }
                compiled.chords.push_back(std::move(chord));
            }
            for (const auto& [name, action] : entry.singles) {
                Rule& rule = compiled.rules[intern(name)];
                if (const Output* output = action.output()) {
                    rule.single = Single::fire;
                    rule.fired = eventsOf(*output);
                } else {
                    rule.single = Single::swallow;
                }
            }
            for (const auto& [name, target] : entry.normalization) compiled.rules[intern(name)].normalized = target;
        }
    }

    const Rule* rule(const Identity& identity, std::optional<NameId> id) const {
        if (!id) return nullptr;
        const auto it = identity.rules.find(*id);
        return it == identity.rules.end() ? nullptr : &it->second;
    }
};

// ---- TapProcessor

TapProcessor::TapProcessor(Clock::duration chordWindow)
    : chordWindow_(chordWindow), index_(std::make_unique<Index>(table_)) {}

TapProcessor::~TapProcessor() = default;

void TapProcessor::setTable(MappingTable table) {
    auto index = std::make_unique<Index>(table);
    table_ = std::move(table);
    index_ = std::move(index);
    states_.clear();
}

void TapProcessor::clearHold(State& state) {
    state.held.clear();
    std::fill(state.heldNames.begin(), state.heldNames.end(), 0);
    state.deadline.reset();
}

namespace {

std::vector<TapEvent> takeHeld(std::vector<TapEvent>& held) {
    std::vector<TapEvent> out = std::move(held);
    held.clear();
    return out;
}

std::vector<TapEvent> takeHeldAnd(std::vector<TapEvent>& held, const TapEvent& event) {
    std::vector<TapEvent> out = takeHeld(held);
    out.push_back(event);
    return out;
}

}  // namespace

TapActions TapProcessor::process(const TapEvent& event, Clock::time_point now) {
    const auto sender = senders.find(event.senderId);
    if (sender == senders.end()) return {TapAction::pass()};
    const auto entry = index_->identities.find(sender->second);
    if (entry == index_->identities.end()) return {TapAction::pass()};
    if (!paused.empty() && paused.contains(sender->second)) return {TapAction::pass()};

    auto [it, fresh] = states_.try_emplace(event.senderId);
    State& state = it->second;
    if (fresh) {
        state.heldNames.assign(index_->words(), 0);
        state.consumed.assign(index_->words(), 0);
    }
    const Index::Identity& identity = entry->second;
    const std::optional<NameId> id = index_->find(event.name);
    const Index::Rule* rule = index_->rule(identity, id);
    const bool held = id && !state.held.empty() && test(state.heldNames, *id);

    // An expired hold is replayed behind the decisions for this event. The release of a key in that
    // hold goes out behind it instead, so the press is never replayed after its own release.
    std::optional<TapAction> expired;
    if (state.deadline && now >= *state.deadline && !(held && !event.isDown())) {
        expired = TapAction::replay(takeHeld(state.held));
        clearHold(state);
    }

    TapActions out;
    if (event.isDown()) {
        if (id && test(state.consumed, *id)) {  // a key already taken: its repeats are eaten
            out.push_back(TapAction::suppress());
        } else if (rule && !rule->chords.empty()) {
            state.held.push_back(event);
            set(state.heldNames, *id);
            if (!state.deadline) state.deadline = now + chordWindow_;
            out.push_back(TapAction::suppress());
            for (std::size_t c : rule->chords) {
                const Index::Chord& chord = identity.chords[c];
                const bool complete = std::all_of(chord.members.begin(), chord.members.end(),
                                                  [&](NameId member) { return test(state.heldNames, member); });
                if (!complete) continue;
                for (NameId member : chord.members) set(state.consumed, member);
                clearHold(state);  // every held press goes, members or not
                out.push_back(TapAction::post(chord.events));
                break;
            }
        } else if (rule && rule->single != Index::Single::none) {
            set(state.consumed, *id);
            out.push_back(TapAction::suppress());
            if (!state.held.empty()) {
                out.push_back(TapAction::replay(takeHeld(state.held)));
                clearHold(state);
            }
            if (rule->single == Index::Single::fire) out.push_back(TapAction::post(rule->fired));
        } else if (rule && rule->normalized) {
            out.push_back(TapAction::rewrite(*rule->normalized));
            if (!state.held.empty()) {
                out.push_back(TapAction::replay(takeHeld(state.held)));
                clearHold(state);
            }
        } else if (state.held.empty()) {
            out.push_back(TapAction::pass());
        } else {
            // Goes out behind the held presses so that the keys keep their order.
            out.push_back(TapAction::suppress());
            out.push_back(TapAction::replay(takeHeldAnd(state.held, event)));
            clearHold(state);
        }
    } else {
        if (id && test(state.consumed, *id)) {
            reset(state.consumed, *id);
            out.push_back(TapAction::suppress());
        } else if (held) {
            out.push_back(TapAction::suppress());
            out.push_back(TapAction::replay(takeHeldAnd(state.held, event)));
            clearHold(state);
        } else if (rule && rule->single != Index::Single::none) {
            out.push_back(TapAction::suppress());
        } else if (rule && rule->normalized) {
            out.push_back(TapAction::rewrite(*rule->normalized));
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
