#include "QuillbeamWispEngine/IOKitDeviceIdentifier.hpp"

#include <utility>

namespace quillbeam {

IOKitDeviceIdentifier::IOKitDeviceIdentifier(EventLoop& loop, HidSystem& hid) : loop_(loop), hid_(hid) {}

IOKitDeviceIdentifier::~IOKitDeviceIdentifier() { finishAll(); }

void IOKitDeviceIdentifier::finishAll() {
    // The running one's completion may start yet another identification; end each in turn.
    while (!finished_) {
        finish(std::nullopt);
    }
}

void IOKitDeviceIdentifier::identifyNextKeyDevice(Duration timeout, Completion completion) {
    finishAll();
    completion_ = std::move(completion);
    finished_ = false;
    heard_ = false;
    manager_ = std::make_unique<HidListening>(
        hid_, std::vector<HidMatching>{HidMatching{.deviceUsagePage = HidPage::genericDesktop, .deviceUsage = 6}},
        [this](const HidValue& value) { handle(value); });
    manager_->open();  // a refused open simply hears nothing until the timeout
    timeout_ = loop_.postAfter(timeout, run_.token(), [this] { finish(std::nullopt); });
}

void IOKitDeviceIdentifier::handle(const HidValue& value) {
    if (finished_ || heard_ || value.usagePage != HidPage::keyboard || value.integerValue != 1 || !value.device) {
        return;
    }
    heard_ = true;
    timeout_.cancel();  // the key came first, even if the timeout falls due this instant
    const auto identity = reportedIdentity(value.device.get());
    IdentifiedDevice device{value.device->textProperty(HidKey::product).value_or("Unknown"), identity.vendorId,
                            identity.productId};
    loop_.post(run_.token(), [this, device = std::move(device)] { finish(device); });
}

void IOKitDeviceIdentifier::finish(std::optional<IdentifiedDevice> result) {
    if (finished_) {
        return;
    }
    finished_ = true;
    run_.renew();
    timeout_.cancel();
    manager_.reset();
    if (auto completion = std::exchange(completion_, nullptr)) {
        completion(std::move(result));
    }
}

}  // namespace quillbeam
