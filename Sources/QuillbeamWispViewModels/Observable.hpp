#pragma once

// The change signal every view model offers its screens: read accessors plus one "something
// changed" notification. Every assignment of a published property notifies, even when the value
// stays the same, so a screen never has to guess whether it missed an update. Main thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

namespace quillbeam {

class Observable;

namespace detail {
struct ObserverRegistry;
}

// Unsubscribes when destroyed or reset. It may outlive the observable it came from: it then does
// nothing.
class [[nodiscard]] Subscription {
public:
    Subscription() = default;
    Subscription(const Subscription&) = delete;
    Subscription& operator=(const Subscription&) = delete;
    Subscription(Subscription&& other) noexcept;
    Subscription& operator=(Subscription&& other) noexcept;
    ~Subscription();

    void reset();
    // True while the callback is still registered with a living observable.
    bool active() const;

private:
    friend class Observable;
    Subscription(std::weak_ptr<detail::ObserverRegistry> registry, std::uint64_t token);

    std::weak_ptr<detail::ObserverRegistry> registry_;
    std::uint64_t token_ = 0;
};

class Observable {
public:
    using Token = std::uint64_t;
    using Callback = std::function<void()>;

    Observable(const Observable&) = delete;
    Observable& operator=(const Observable&) = delete;

    // Callbacks run in the order they subscribed. One that subscribes during a notification is
    // first called by the next one; one that unsubscribes during a notification is not called
    // again, not even later in the same round.
    Token subscribe(Callback callback);
    void unsubscribe(Token token);
    // The same, tied to the returned handle's lifetime.
    Subscription subscribeScoped(Callback callback);

protected:
    Observable();
    ~Observable();

    void notifyChanged();

    // Assigns and notifies, also when the new value equals the old one.
    template <class T>
    void publish(T& field, std::type_identity_t<T> value) {
        field = std::move(value);
        notifyChanged();
    }

private:
    std::shared_ptr<detail::ObserverRegistry> registry_;
};

}  // namespace quillbeam
