#include "QuillbeamWispViewModels/Observable.hpp"

#include <algorithm>
#include <vector>

namespace quillbeam {
namespace detail {

struct ObserverSlot {
    Observable::Token token = 0;
    Observable::Callback callback;
    bool active = true;
};

struct ObserverRegistry {
    Observable::Token nextToken = 1;
    std::vector<std::shared_ptr<ObserverSlot>> slots;

    Observable::Token add(Observable::Callback callback) {
        const Observable::Token token = nextToken++;
        slots.push_back(std::make_shared<ObserverSlot>(ObserverSlot{token, std::move(callback), true}));
        return token;
    }

    void remove(Observable::Token token) {
        const auto found = std::find_if(slots.begin(), slots.end(),
                                        [token](const auto& slot) { return slot->token == token; });
        if (found == slots.end()) {
            return;
        }
        // A notification in progress holds its own list of slots; the flag stops it calling this one.
        (*found)->active = false;
        slots.erase(found);
    }
};

}  // namespace detail

Subscription::Subscription(std::weak_ptr<detail::ObserverRegistry> registry, std::uint64_t token)
    : registry_(std::move(registry)), token_(token) {}

Subscription::Subscription(Subscription&& other) noexcept
    : registry_(std::move(other.registry_)), token_(std::exchange(other.token_, 0)) {
    other.registry_.reset();
}

Subscription& Subscription::operator=(Subscription&& other) noexcept {
    if (this != &other) {
        reset();
        registry_ = std::move(other.registry_);
        other.registry_.reset();
        token_ = std::exchange(other.token_, 0);
    }
    return *this;
}

Subscription::~Subscription() { reset(); }

void Subscription::reset() {
    if (const auto registry = registry_.lock()) {
        registry->remove(token_);
    }
    registry_.reset();
    token_ = 0;
}

bool Subscription::active() const {
    const auto registry = registry_.lock();
    return registry && std::any_of(registry->slots.begin(), registry->slots.end(),
                                   [this](const auto& slot) { return slot->token == token_; });
}

Observable::Observable() : registry_(std::make_shared<detail::ObserverRegistry>()) {}

Observable::~Observable() {
    // A notification that destroyed this object from inside a callback must not go on calling.
    for (const auto& slot : registry_->slots) {
        slot->active = false;
    }
}

Observable::Token Observable::subscribe(Callback callback) { return registry_->add(std::move(callback)); }

void Observable::unsubscribe(Token token) { registry_->remove(token); }

Subscription Observable::subscribeScoped(Callback callback) {
    return Subscription(registry_, registry_->add(std::move(callback)));
}

Observable::NotificationScope::NotificationScope(Observable& owner) noexcept : owner_(owner) { ++owner_.openScopes_; }

Observable::NotificationScope::~NotificationScope() {
    // Closed before the callbacks run, so an operation they start notifies on its own.
    if (--owner_.openScopes_ == 0) owner_.notifyNow();
}

void Observable::notifyChanged() {
    if (openScopes_ == 0) notifyNow();
}

void Observable::notifyNow() {
    // Iterate over a copy: callbacks may subscribe, unsubscribe or destroy this object. Nothing
    // below touches a member once the first callback has run.
    const auto snapshot = registry_->slots;
    for (const auto& slot : snapshot) {
        if (slot->active && slot->callback) {
            slot->callback();
        }
    }
}

}  // namespace quillbeam
