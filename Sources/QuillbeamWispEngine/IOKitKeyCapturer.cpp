#include "QuillbeamWispEngine/IOKitKeyCapturer.hpp"

#include "QuillbeamWispEngine/HidKeyNames.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

namespace quillbeam {
namespace {

constexpr std::int64_t firstModifierUsage = 0xE0;
constexpr std::int64_t lastModifierUsage = 0xE7;

std::vector<HidMatching> keyboardsMiceAndConsumerControls() {
    return {
        HidMatching{.deviceUsagePage = HidPage::genericDesktop, .deviceUsage = 6},
        HidMatching{.deviceUsagePage = HidPage::genericDesktop, .deviceUsage = 2},
        HidMatching{.deviceUsagePage = HidPage::consumer, .deviceUsage = 1},
    };
}

}  // namespace

IOKitKeyCapturer::IOKitKeyCapturer(EventLoop& loop, HidSystem& hid, DebugLog log)
    : loop_(loop), hid_(hid), log_(std::move(log)) {}

IOKitKeyCapturer::~IOKitKeyCapturer() { finishAll(); }

void IOKitKeyCapturer::finishAll() {
    // The running capture's completion may itself start another capture; end each in turn.
    while (!done_) {
        finish();
    }
}

void IOKitKeyCapturer::debugLog(std::string_view message) { DebugLog().write(message); }

void IOKitKeyCapturer::capture(Duration maxDuration, Completion completion) {
    finishAll();
    completion_ = std::move(completion);
    events_.clear();
    done_ = false;
    started_ = false;
    start_ = loop_.now();
    held_ = 0;
    // The manager goes before this capturer does, and with it every callback.
    manager_ = std::make_unique<HidListening>(hid_, keyboardsMiceAndConsumerControls(),
                                              [this](const HidValue& value) { handle(value); });
    const auto deadline = loop_.now() + std::min<Duration>(maxDuration, openWindow);
    timeout_ = later(maxDuration, [this] { finish(); });
    attemptOpen(1, deadline);
}

void IOKitKeyCapturer::attemptOpen(int attempt, EventLoop::TimePoint deadline) {
    if (done_ || !manager_) {
        return;
    }
    const HidReturn result = manager_->open();
    if (attempt == 1) {
        log_.write("capture start \u2014 IOHIDManagerOpen=" + std::to_string(result) +
                   " (0=ok). If 0 but no events follow, Input Monitoring is NOT granted.");
    } else {
        log_.write("capture re-open attempt " + std::to_string(attempt) +
                   " \u2014 IOHIDManagerOpen=" + std::to_string(result) + " (0=ok)");
    }
    if (result != hidSuccess && !started_ && loop_.now() < deadline) {
        retry_ = later(openRetryInterval, [this, attempt, deadline] { attemptOpen(attempt + 1, deadline); });
    }
}

void IOKitKeyCapturer::handle(const HidValue& value) {
    if (done_) {
        return;
    }
    const std::optional<Key> key = keyForHidUsage(value.usagePage, value.usage);
    if (!key) {
        return;
    }
    const auto now = loop_.now();
    if (!started_) {
        started_ = true;
        start_ = now;
    }
    const bool down = value.integerValue == 1;
    const bool isModifier =
        value.usagePage == HidPage::keyboard && value.usage >= firstModifierUsage && value.usage <= lastModifierUsage;
    const auto identity = reportedIdentity(value.device.get());
    events_.push_back(DeviceKeyEvent{
        KeyEvent{*key, down ? KeyEvent::Phase::down : KeyEvent::Phase::up,
                 std::chrono::duration<double>(now - start_).count(), isModifier},
        identity.vendorId, identity.productId});
    held_ = down ? held_ + 1 : std::max(held_ - 1, 0);
    log_.write("  event: " + key->keyCode + "[" + std::string(rawValue(key->kind)) +
               "] vid=" + std::to_string(identity.vendorId) + " pid=" + std::to_string(identity.productId) + " " +
               (down ? "down" : "up") + " held=" + std::to_string(held_));

    settleWork_.cancel();
    if (held_ == 0) {
        settleWork_ = later(settleInterval, [this] { finish(); });
    }
}

void IOKitKeyCapturer::finish() {
    if (done_) {
        return;
    }
    done_ = true;
    log_.write("capture finish \u2014 " + std::to_string(events_.size()) + " event(s) captured");
    run_.renew();
    settleWork_.cancel();
    timeout_.cancel();
    retry_.cancel();
    manager_.reset();
    if (auto completion = std::exchange(completion_, nullptr)) {
        completion(events_);
    }
}

TaskHandle IOKitKeyCapturer::later(Duration delay, std::function<void()> work) {
    return loop_.postAfter(delay, run_.token(), std::move(work));
}

}  // namespace quillbeam
