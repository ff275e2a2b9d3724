#include "QuillbeamWispViewModels/Observable.hpp"

#include <utility>

namespace quillbeam {

Observable::Observable() = default;

Observable::~Observable() = default;

Observable::Token Observable::subscribe(Callback callback) { return observers_.add(std::move(callback)); }

void Observable::unsubscribe(Token token) { observers_.remove(token); }

Subscription Observable::subscribeScoped(Callback callback) { return observers_.addScoped(std::move(callback)); }

Observable::NotificationScope::NotificationScope(Observable& owner) noexcept : owner_(owner) { ++owner_.openScopes_; }

Observable::NotificationScope::~NotificationScope() {
    // Closed before the callbacks run, so an operation they start notifies on its own.
    if (--owner_.openScopes_ == 0) owner_.notifyNow();
}

void Observable::notifyChanged() {
    if (openScopes_ == 0) notifyNow();
}

void Observable::notifyNow() {
    // Callbacks may subscribe, unsubscribe or destroy this object; the list copes with all three.
    observers_.callAll();
}

}  // namespace quillbeam
