#pragma once

// Listeners of one source, each registered under a handle of its own, so any number of owners can
// listen to the same source without one silently replacing another. Main thread only.

#include <cstdint>
#include <functional>
#include <memory>

namespace quillbeam {

namespace detail {
struct CallbackRegistry;
}

// Unsubscribes when destroyed or reset. It may outlive the list it came from: it then does nothing.
class [[nodiscard]] Subscription {
public:
    Subscription() = default;
    Subscription(const Subscription&) = delete;
    Subscription& operator=(const Subscription&) = delete;
    Subscription(Subscription&& other) noexcept;
    Subscription& operator=(Subscription&& other) noexcept;
    ~Subscription();

    void reset();
    // True while the callback is still registered with a living list.
    [[nodiscard]] bool active() const;

private:
    friend class CallbackList;
    Subscription(std::weak_ptr<detail::CallbackRegistry> registry, std::uint64_t token);

    std::weak_ptr<detail::CallbackRegistry> registry_;
    std::uint64_t token_ = 0;
};

class CallbackList {
public:
    using Token = std::uint64_t;
    using Callback = std::function<void()>;

    CallbackList();
    ~CallbackList();

    CallbackList(const CallbackList&) = delete;
    CallbackList& operator=(const CallbackList&) = delete;

    // Callbacks run in the order they were added. One added during a call of the list is first
    // called by the next one; one removed during a call is not called again, not even later in the
    // same round.
    Token add(Callback callback);
    void remove(Token token);
    // The same, tied to the returned handle's lifetime.
    Subscription addScoped(Callback callback);

    // Calls every callback once. A callback may add, remove, or destroy the list (and its owner):
    // the round then ends, and nothing of the list is touched after that.
    void callAll() const;

private:
    std::shared_ptr<detail::CallbackRegistry> registry_;
};

}  // namespace quillbeam
