#pragma once

// The change signal every view model offers its screens: read accessors plus one "something
// changed" notification. Every operation notifies, even when no value changed, so a screen never
// has to guess whether it missed an update; an operation that assigns several properties does so
// inside a notification scope and notifies once, when its state is whole. Main thread only.

#include "QuillbeamPlatform/CallbackList.hpp"

#include <functional>
#include <type_traits>
#include <utility>

namespace quillbeam {

class Observable {
public:
    using Token = CallbackList::Token;
    using Callback = CallbackList::Callback;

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
    // Holds the notifications of one operation back: while a scope of this object is open,
    // publishing only assigns, and the outermost scope notifies exactly once when it ends, also
    // when nothing was published. Open it once the operation knows it will act, and close it
    // before calling out to anything that may destroy this object (a completion, say).
    class [[nodiscard]] NotificationScope {
    public:
        explicit NotificationScope(Observable& owner) noexcept;
        ~NotificationScope();

        NotificationScope(const NotificationScope&) = delete;
        NotificationScope& operator=(const NotificationScope&) = delete;

    private:
        Observable& owner_;
    };

    Observable();
    ~Observable();

    // Notifies now, or, inside a notification scope, when the outermost scope ends.
    void notifyChanged();

    NotificationScope notificationScope() noexcept { return NotificationScope(*this); }

    // Assigns and notifies, also when the new value equals the old one.
    template <class T>
    void publish(T& field, std::type_identity_t<T> value) {
        field = std::move(value);
        notifyChanged();
    }

private:
    void notifyNow();

    CallbackList observers_;
    int openScopes_ = 0;
};

}  // namespace quillbeam
