#pragma once

#include <memory>

namespace quillbeam {

// A weak view of a Lifetime: alive until its owner renews or destroys the Lifetime. Delayed work
// and callbacks hold one instead of their owner, and do nothing once it is no longer alive. Copies
// are cheap and may travel to other threads, but read alive() on the main thread, where the owner
// ends: a token read elsewhere can turn stale the moment after.
class LifetimeToken {
public:
    // A token of nothing: never alive.
    LifetimeToken() = default;

    [[nodiscard]] bool alive() const noexcept { return !life_.expired(); }

private:
    friend class Lifetime;
    explicit LifetimeToken(std::weak_ptr<const char> life) : life_(std::move(life)) {}

    std::weak_ptr<const char> life_;
};

// Owned by the object whose delayed work and callbacks it guards; declare it after the members
// that work touches, so it ends before they go. Neither copied nor moved: tokens name this owner.
class Lifetime {
public:
    Lifetime() = default;
    Lifetime(const Lifetime&) = delete;
    Lifetime& operator=(const Lifetime&) = delete;

    [[nodiscard]] LifetimeToken token() const { return LifetimeToken(life_); }

    // Ends every token handed out so far; tokens handed out from now on belong to a new life. For
    // work that belongs to one run of an operation rather than to the whole owner.
    void renew() { life_ = std::make_shared<const char>('\0'); }

private:
    std::shared_ptr<const char> life_ = std::make_shared<const char>('\0');
};

}  // namespace quillbeam
