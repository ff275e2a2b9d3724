#include "QuillbeamPlatform/CallbackList.hpp"

#include <algorithm>
#include <utility>
#include <vector>

namespace quillbeam {
namespace detail {

struct CallbackSlot {
    CallbackList::Token token = 0;
    CallbackList::Callback callback;
    bool active = true;
};

struct CallbackRegistry {
    CallbackList::Token nextToken = 1;
    std::vector<std::shared_ptr<CallbackSlot>> slots;

    CallbackList::Token add(CallbackList::Callback callback) {
        const CallbackList::Token token = nextToken++;
        slots.push_back(std::make_shared<CallbackSlot>(CallbackSlot{token, std::move(callback), true}));
        return token;
    }

    void remove(CallbackList::Token token) {
        const auto found = std::find_if(slots.begin(), slots.end(),
                                        [token](const auto& slot) { return slot->token == token; });
        if (found == slots.end()) {
            return;
        }
        // A round in progress holds its own list of slots; the flag stops it calling this one.
        (*found)->active = false;
        slots.erase(found);
    }
};

}  // namespace detail

Subscription::Subscription(std::weak_ptr<detail::CallbackRegistry> registry, std::uint64_t token)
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

CallbackList::CallbackList() : registry_(std::make_shared<detail::CallbackRegistry>()) {}

CallbackList::~CallbackList() {
    // A round that destroyed this list from inside a callback must not go on calling.
    for (const auto& slot : registry_->slots) {
        slot->active = false;
    }
}

CallbackList::Token CallbackList::add(Callback callback) { return registry_->add(std::move(callback)); }

void CallbackList::remove(Token token) { registry_->remove(token); }

Subscription CallbackList::addScoped(Callback callback) {
    return Subscription(registry_, registry_->add(std::move(callback)));
}

void CallbackList::callAll() const {
    // Iterate over a copy: callbacks may add, remove or destroy this list. Nothing below touches a
    // member once the first callback has run.
    const auto snapshot = registry_->slots;
    for (const auto& slot : snapshot) {
        if (slot->active && slot->callback) {
            slot->callback();
        }
    }
}

}  // namespace quillbeam
