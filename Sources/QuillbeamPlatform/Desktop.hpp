#pragma once

// What the screens ask of the desktop beyond the engine's services: opening a location, the
// desktop's colour scheme (which the "System" appearance follows) and its Reduce Motion setting.
// Main thread only.

#include "QuillbeamPlatform/CallbackList.hpp"

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quillbeam {

// Hands a location (a web page, a settings pane) to the desktop's handler for it.
class UrlOpener {
public:
    virtual ~UrlOpener() = default;
    // Answers whether a handler took the location; callers with nothing to do on a refusal ignore it.
    virtual bool open(std::string_view url) = 0;
};

enum class ColorScheme { light, dark };

// A desktop setting that may change while the application runs. Listeners are called on the main
// thread after the value changed, not when it was only reported again.
template <class Value>
class DesktopSetting {
public:
    using Listener = CallbackList::Callback;

    virtual ~DesktopSetting() = default;
    [[nodiscard]] virtual Value value() const = 0;
    [[nodiscard]] Subscription subscribe(Listener listener) { return listeners_.addScoped(std::move(listener)); }

protected:
    void notifyChanged() const { listeners_.callAll(); }

private:
    CallbackList listeners_;
};

// The desktop's preferred colour scheme; light where the desktop states none.
using ColorSchemeSource = DesktopSetting<ColorScheme>;
// Whether the desktop asks applications to reduce motion; off where it states nothing.
using ReduceMotionSource = DesktopSetting<bool>;

// A setting that holds what the test sets, notifying on each change of value.
template <class Value>
class FixedDesktopSetting final : public DesktopSetting<Value> {
public:
    explicit FixedDesktopSetting(Value value) : value_(value) {}

    [[nodiscard]] Value value() const override { return value_; }
    void set(Value value) {
        if (value != value_) {
            value_ = value;
            this->notifyChanged();
        }
    }

private:
    Value value_;
};

using FixedColorScheme = FixedDesktopSetting<ColorScheme>;
using FixedReduceMotion = FixedDesktopSetting<bool>;

// Remembers every location it is asked to open and gives the answer the test chose.
class RecordingUrlOpener final : public UrlOpener {
public:
    explicit RecordingUrlOpener(bool answer = true) : answer_(answer) {}

    bool open(std::string_view url) override {
        opened_.emplace_back(url);
        return answer_;
    }
    [[nodiscard]] const std::vector<std::string>& opened() const { return opened_; }
    void setAnswer(bool answer) { answer_ = answer; }

private:
    bool answer_;
    std::vector<std::string> opened_;
};

}  // namespace quillbeam
