#pragma once

// The decisions for the intercepted events of managed devices: pass, swallow, rename, fire bound
// actions, and hold chord candidates back until their chord completes or their window ends. Pure:
// the caller passes the time in and calls flush() when nextDeadline() passes.

#include "QuillbeamWispCore/KnownDevices.hpp"
#include "QuillbeamWispCore/MappingTable.hpp"
#include "QuillbeamWispCore/TapEvent.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <new>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace quillbeam {

// One decision. The caller carries a list of them out in order; the last pass, suppress or rewrite
// decides what happens to the intercepted event, which goes on when the list holds none of them.
class TapAction {
public:
    enum class Kind { rewrite, post, replay, pass, suppress };

    // Let the intercepted event through under this key name.
    static TapAction rewrite(std::string name);
    // Post these synthetic events in order (a fired action).
    static TapAction post(std::vector<TapEvent> events);
    // Post these held events again, in order, as they were received.
    static TapAction replay(std::vector<TapEvent> events);
    static TapAction pass() { return TapAction(Kind::pass, nullptr); }
    static TapAction suppress() { return TapAction(Kind::suppress, nullptr); }

    Kind kind() const { return kind_; }
    // The new name of a rewrite; empty otherwise.
    const std::string& name() const { return payload_ ? payload_->name : noName; }
    // The events of a post or a replay; empty otherwise.
    const std::vector<TapEvent>& events() const { return payload_ ? payload_->events : noEvents; }

    bool operator==(const TapAction& other) const;

private:
    friend class TapProcessor;

    struct Payload {
        std::string name;
        std::vector<TapEvent> events;
    };

    TapAction(Kind kind, std::shared_ptr<const Payload> payload) : kind_(kind), payload_(std::move(payload)) {}

    inline static const std::string noName;
    inline static const std::vector<TapEvent> noEvents;

    Kind kind_;
    // Shared so that renaming or firing a bound action copies no text and no event list.
    std::shared_ptr<const Payload> payload_;
};

// The answer to one event: at most four actions, stored inline so that answering allocates nothing
// of its own.
class TapActions {
public:
    static constexpr std::size_t capacity = 4;

    TapActions() = default;
    explicit TapActions(TapAction only) {
        new (data()) TapAction(std::move(only));
        size_ = 1;
    }
    TapActions(std::initializer_list<TapAction> actions);
    TapActions(const TapActions& other);
    TapActions(TapActions&& other) noexcept { take(other); }
    TapActions& operator=(const TapActions& other);
    TapActions& operator=(TapActions&& other) noexcept {
        if (this != &other) {
            clear();
            take(other);
        }
        return *this;
    }
    ~TapActions() { clear(); }

    void push_back(TapAction&& action) {
        if (size_ == capacity) overflow();
        new (data() + size_) TapAction(std::move(action));
        ++size_;
    }
    void push_back(const TapAction& action) { push_back(TapAction(action)); }
    void clear() {
        for (std::size_t i = 0; i < size_; ++i) data()[i].~TapAction();
        size_ = 0;
    }

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    const TapAction& operator[](std::size_t i) const { return data()[i]; }
    const TapAction* begin() const { return data(); }
    const TapAction* end() const { return data() + size_; }

    std::vector<TapAction> toVector() const { return {begin(), end()}; }

    bool operator==(const TapActions& other) const;

private:
    [[noreturn]] static void overflow();
    // Moves other's actions into this empty list and empties other.
    void take(TapActions& other) noexcept {
        for (std::size_t i = 0; i < other.size_; ++i) new (data() + i) TapAction(std::move(other.data()[i]));
        size_ = other.size_;
        other.clear();
    }
    TapAction* data() { return std::launder(reinterpret_cast<TapAction*>(storage_.data())); }
    const TapAction* data() const { return std::launder(reinterpret_cast<const TapAction*>(storage_.data())); }

    alignas(TapAction) std::array<unsigned char, capacity * sizeof(TapAction)> storage_;
    std::size_t size_ = 0;
};

// Holds and chords are kept per managed device: every HID service the resolver gave for one
// identity shares them, so a chord may take its members from a keyboard and a consumer interface.
// A key's release, and its autorepeat, follow the decision its press got, whatever has changed
// since (a pause, a new table, a lost sender): what was passed or rewritten is released the same
// way, what was consumed is consumed, so the desktop never keeps a key down.
class TapProcessor {
    struct Index;
    struct CompiledEntry;

public:
    using Clock = std::chrono::steady_clock;

    // The pending state of one managed device, in names (a snapshot; the processor keeps its own
    // form).
    struct SenderState {
        std::vector<TapEvent> held;         // withheld chord candidates, in arrival order
        std::set<std::string> heldNames;    // the names in held
        std::optional<Clock::time_point> deadline;  // when held is given up; absent when nothing is held
        std::set<std::string> consumed;     // keys whose press was taken and whose events are swallowed
        bool operator==(const SenderState&) const = default;
    };

    // A resolved sender as resolve() answers it; valid until the next setSenders or setTable.
    class Sender {
    public:
        [[nodiscard]] const DeviceIdentity& identity() const { return identity_; }

    private:
        friend class TapProcessor;
        std::int64_t id_ = 0;
        DeviceIdentity identity_;
        // The table's entry for the identity; null without one, and for a sender that lingers.
        const CompiledEntry* entry_ = nullptr;
        std::int32_t state_ = -1;               // into states_, the identity's; none until a decided event
        bool used_ = false;
        bool lingering_ = false;  // no longer among senders(), kept while keys it pressed are down
    };

    explicit TapProcessor(Clock::duration chordWindow);
    ~TapProcessor();
    TapProcessor(const TapProcessor&) = delete;
    TapProcessor& operator=(const TapProcessor&) = delete;

    // Sender id (registry entry id of a HID service) to its device identity; replacing it keeps
    // states. A sender that leaves it while keys it pressed are down still has their releases
    // judged until the next replacement after they are up.
    const std::unordered_map<std::int64_t, DeviceIdentity>& senders() const { return senders_; }
    void setSenders(std::unordered_map<std::int64_t, DeviceIdentity> senders);

    // Identities whose new presses pass untouched; changing it keeps states. Keys already down
    // keep their decision, and presses made while paused are released untouched after it.
    std::unordered_set<DeviceIdentity> paused;

    const MappingTable& table() const { return table_; }
    // Discards every hold: held events are dropped unreplayed, and their keys' releases are
    // swallowed. Keys that are down keep their decision.
    void setTable(MappingTable table);

    Clock::duration chordWindow() const { return chordWindow_; }

    // The sender among senders(), or null: the events of an unresolved sender pass untouched. Most
    // events come from devices that are not managed, and they are turned away by one multiply and
    // one compare over an open-addressed power-of-two table.
    Sender* resolve(std::int64_t senderId) {
        if (senderSlots_.empty()) return nullptr;
        const std::size_t mask = senderSlots_.size() - 1;
        for (std::size_t i = slotOf(senderId);; i = (i + 1) & mask) {
            Sender& slot = senderSlots_[i];
            if (!slot.used_) return nullptr;
            if (slot.id_ == senderId) return &slot;
        }
    }

    // The decisions for one intercepted event. An unresolved sender is turned away here, inline.
    // A hold whose deadline has passed is given up first, as if flush() had run just before.
    TapActions process(const TapEvent& event, Clock::time_point now) {
        Sender* sender = resolve(event.senderId);
        if (!sender) return TapActions(TapAction::pass());
        return process(*sender, event.kind, event.name, now, event.flags);
    }
    // The same for a transition of a sender that resolve() has found, with the flags it was
    // received with.
    TapActions process(Sender& sender, TapEvent::Kind kind, std::string_view name, Clock::time_point now,
                       std::uint64_t flags = 0);
    // Gives up every hold whose deadline is at or before now: one replay per such device.
    std::vector<TapAction> flush(Clock::time_point now);
    // The earliest deadline of any sender; absent when nothing is held. Inline: asked after every
    // decided event.
    std::optional<Clock::time_point> nextDeadline() const {
        // Plain locals: an optional built up in the loop goes through memory.
        bool any = false;
        Clock::time_point earliest{};
        for (const State& state : states_) {
            if (state.deadline && (!any || *state.deadline < earliest)) {
                earliest = *state.deadline;
                any = true;
            }
        }
        return any ? std::optional<Clock::time_point>(earliest) : std::nullopt;
    }

    // The state of the device a sender belongs to, absent until it has had a decided event.
    std::optional<SenderState> state(std::int64_t senderId) const;

private:
    // A set of the table's interned names as bits, looked up on every event: the first 64 names,
    // which are all of them in any real table, inline.
    class NameBits {
    public:
        explicit NameBits(std::size_t names = 0) : rest_(names > 64 ? (names - 1) / 64 : 0, 0) {}
        bool test(std::uint32_t id) const {
            return ((id < 64 ? first_ : rest_[id / 64 - 1]) >> (id % 64)) & 1U;
        }
        void set(std::uint32_t id) { word(id) |= std::uint64_t{1} << (id % 64); }
        void reset(std::uint32_t id) { word(id) &= ~(std::uint64_t{1} << (id % 64)); }
        void clear() {
            first_ = 0;
            std::fill(rest_.begin(), rest_.end(), 0);
        }

    private:
        std::uint64_t& word(std::uint32_t id) { return id < 64 ? first_ : rest_[id / 64 - 1]; }
        std::uint64_t first_ = 0;
        std::vector<std::uint64_t> rest_;
    };

    // A key that is down and what its press got: its release and its repeats get the same.
    struct DownKey {
        enum class Fate { passed, rewritten, consumed, held };
        std::int64_t sender = 0;
        std::string name;
        Fate fate = Fate::passed;
        std::shared_ptr<const TapAction::Payload> rewrite;  // rewritten: the name it went out under
    };

    struct State {
        DeviceIdentity identity;
        std::vector<TapEvent> held;
        NameBits heldNames;
        std::optional<Clock::time_point> deadline;
        std::vector<DownKey> down;  // a handful at most
    };

    std::size_t slotOf(std::int64_t id) const {
        return static_cast<std::size_t>((static_cast<std::uint64_t>(id) * 0x9e3779b97f4a7c15ULL) >> senderShift_);
    }
    // Lays the senders out in their slots, with the senders that linger, and points each at the
    // current table's entry and at its identity's state.
    void buildSlots(const std::unordered_map<std::int64_t, DeviceIdentity>& lingering);
    State& stateOf(Sender& sender);
    State* stateOf(const DeviceIdentity& identity);
    void clearHold(State& state);
    // Gives the hold up unreplayed: its keys count as consumed.
    void dropHold(State& state);
    State& addState(const DeviceIdentity& identity);
    // Gives the hold up: its presses go out again, and their keys count as passed.
    std::vector<TapEvent> releaseHold(State& state, std::optional<TapEvent> also = std::nullopt);
    static DownKey* downKey(State& state, std::string_view name);

    Clock::duration chordWindow_;
    std::unordered_map<std::int64_t, DeviceIdentity> senders_;
    std::vector<Sender> senderSlots_;  // senders_ and the lingering ones
    int senderShift_ = 64;
    MappingTable table_;
    std::unique_ptr<Index> index_;
    // Flat: a handful of devices, reached from their senders' slots by position.
    std::vector<State> states_;
};

}  // namespace quillbeam
