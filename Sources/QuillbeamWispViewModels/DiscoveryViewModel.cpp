#include "QuillbeamWispViewModels/DiscoveryViewModel.hpp"

#include "QuillbeamWispCore/AsciiCase.hpp"
#include "QuillbeamWispCore/L10n.hpp"
#include "QuillbeamWispEngine/DeviceCapture.hpp"

#include <algorithm>
#include <cctype>
#include <utility>

namespace quillbeam {

namespace {

constexpr std::string_view padName = "Tryad";

// "left_arrow" -> "Left Arrow": underscores become spaces, every word starts upper case and goes
// on lower case.
std::string capitalisedWords(std::string_view name) {
    std::string words;
    words.reserve(name.size());
    bool wordStart = true;
    for (const char c : name) {
        const char ch = c == '_' ? ' ' : c;
        const auto byte = static_cast<unsigned char>(ch);
        if (ch == ' ') {
            words += ch;
            wordStart = true;
        } else {
            words += static_cast<char>(wordStart ? std::toupper(byte) : std::tolower(byte));
            wordStart = false;
        }
    }
    return words;
}

std::string friendlyLabel(const std::string& name) {
    static const std::map<std::string, L10n::Key, std::less<>> texts{
        {"volume_increment", L10n::Key::volumeUp}, {"volume_decrement", L10n::Key::volumeDown},
        {"mute", L10n::Key::mute},                 {"play_or_pause", L10n::Key::playPause},
        {"button1", L10n::Key::button1},           {"button2", L10n::Key::button2},
        {"button3", L10n::Key::button3},
    };
    if (const auto text = texts.find(name); text != texts.end()) return L10n::t(text->second);
    return capitalisedWords(name);
}

}  // namespace

DiscoveryViewModel::DiscoveryViewModel(std::string modeId, std::shared_ptr<RemapEngine> engine,
                                       std::shared_ptr<KeyCapturing> capturer,
                                       std::shared_ptr<DeviceEnumerating> enumerator,
                                       std::shared_ptr<SignaturePersisting> signatures, std::vector<int> keyIds)
    : modeId_(std::move(modeId)),
      keyIds_(std::move(keyIds)),
      engine_(std::move(engine)),
      enumerator_(std::move(enumerator)),
      signatures_(std::move(signatures)),
      capturer_(std::move(capturer)) {}

DiscoveryViewModel::~DiscoveryViewModel() {
    life_.renew();  // before the capturer goes and ends its capture
    if (isCapturing_ && deviceIdentity_) setPaused(*engine_, *deviceIdentity_, false);
}

void DiscoveryViewModel::setPaused(RemapEngine& engine, DeviceIdentity identity, bool paused) {
    for (const DeviceKind kind : allDeviceKinds) {
        try {
            engine.setDeviceIgnored(paused, identity.vendorId, identity.productId, kind);
        } catch (...) {
            // A kind that cannot be paused must not keep the others from it.
        }
    }
}

void DiscoveryViewModel::checkPresence() {
    const auto scope = notificationScope();
    ++sessionToken_;
    publish(lastError_, std::nullopt);

    const std::vector<ConnectedDevice> keyboards = enumerator_->connectedKeyboards();

    const auto& registry = KnownDevices::all();
    const auto pad = std::ranges::find(registry, padName, &KnownDevice::name);
    if (pad == registry.end()) {
        publish(presenceConfirmed_, false);
        publish(lastError_, L10n::t(L10n::Key::errNotInRegistry));
        return;
    }

    if (const auto mode = pad->mode(modeId_); mode && !mode->transports.empty()) {
        const DeviceIdentity identity = mode->transports.front().identity;
        const bool connected = std::ranges::any_of(keyboards, [&](const ConnectedDevice& keyboard) {
            return keyboard.vendorId == identity.vendorId && keyboard.productId == identity.productId;
        });
        if (connected) {
            confirm(identity);
            return;
        }
    }

    const std::string modeName = pad->name + "-" + modeId_;
    for (const auto& keyboard : keyboards) {
        if (ascii_case::equal(keyboard.enumeratedName, modeName)) {
            confirm({keyboard.vendorId, keyboard.productId});
            return;
        }
    }

    for (const auto& keyboard : keyboards) {
        if (KnownDevices::knownAcrossModes(keyboard.vendorId, keyboard.productId)) {
            confirm({keyboard.vendorId, keyboard.productId});
            return;
        }
    }

    publish(presenceConfirmed_, false);
    publish(lastError_, L10n::t(L10n::Key::errPadNotSeen, {modeId_, modeId_}));
}

void DiscoveryViewModel::confirm(DeviceIdentity identity) {
    publish(deviceIdentity_, identity);
    publish(presenceConfirmed_, true);
    publish(step_, Step::pressKey(keyIds_.empty() ? 1 : keyIds_.front()));
}

void DiscoveryViewModel::captureKey(int keyId, Completion completion) {
    if (!deviceIdentity_) {
        if (completion) completion();
        return;
    }
    const std::int64_t token = sessionToken_;
    const std::int64_t serial = ++latestCapture_;
    const DeviceIdentity identity = *deviceIdentity_;
    {
        const auto scope = notificationScope();
        ++runningCaptures_;
        publish(isCapturing_, true);
        publish(lastError_, std::nullopt);
        setPaused(*engine_, identity, true);
    }
    // Outside the scope: a capturer may answer at once, and the completion may release the wizard.

    capturer_->capture(captureDuration, [this, life = life_.token(), engine = engine_,
                                         identity, keyId, token, serial, completion = std::move(completion)](
                                            std::vector<DeviceKeyEvent> events) {
        DiscoveryViewModel* const wizard = life.alive() ? this : nullptr;
        // A second capture of this wizard may already have taken over (the capturer ends the
        // running one first); the pad stays paused for it.
        const bool lastRunning = !wizard || --wizard->runningCaptures_ == 0;
        if (lastRunning) setPaused(*engine, identity, false);
        if (wizard) wizard->finishCapture(keyId, token, serial, events);
        if (completion) completion();
    });
}

void DiscoveryViewModel::finishCapture(int keyId, std::int64_t token, std::int64_t serial,
                                       const std::vector<DeviceKeyEvent>& events) {
    const auto scope = notificationScope();
    publish(isCapturing_, runningCaptures_ > 0);
    // Dropped after a new presence check, and when a newer capture took over (the capturer ends
    // this one to start it): only the newest capture is the one the sheet shows as listening, and
    // a press it gets may already be for the key after this one.
    if (token != sessionToken_ || serial != latestCapture_) return;
    const KeySignature signature = CaptureInterpreter::signature(events, deviceIdentity_->vendorId,
                                                                 deviceIdentity_->productId);
    if (signature.codes.empty()) {
        publish(lastError_, L10n::t(L10n::Key::errNoCatchDiscovery));
        return;
    }
    publish(lastError_, std::nullopt);
    captured_[keyId] = signature;
    notifyChanged();  // held back by the scope like every other change
    advance(keyId);
}

void DiscoveryViewModel::advance(int keyId) {
    const auto at = std::ranges::find(keyIds_, keyId);
    if (at != keyIds_.end() && std::next(at) != keyIds_.end()) {
        publish(step_, Step::pressKey(*std::next(at)));
    } else {
        publish(step_, Step::review());
    }
}

std::string DiscoveryViewModel::label(int keyId) const {
    const auto entry = captured_.find(keyId);
    if (entry == captured_.end() || entry->second.codes.empty()) return std::string(placeholderLabel);
    const auto& codes = entry->second.codes;
    if (std::ranges::any_of(codes, [](const Key& code) { return code.kind == Key::Kind::unmappable; })) {
        return L10n::t(L10n::Key::unmappableKey);
    }
    return friendlyLabel(codes.front().keyCode);
}

void DiscoveryViewModel::save() {
    if (!deviceIdentity_) return;
    const DeviceIdentity identity = *deviceIdentity_;

    std::vector<StoredDeviceSignatures> records = signatures_->load();
    std::erase_if(records, [&](const StoredDeviceSignatures& record) {
        return record.modeId == modeId_ ||
               (record.vendorId == identity.vendorId && record.productId == identity.productId);
    });

    StoredDeviceSignatures record{identity.vendorId, identity.productId, {}, modeId_};
    for (const auto& [keyId, signature] : captured_) {  // the map keeps key ids ascending
        record.keySignatures.push_back({keyId, signature});
    }
    records.push_back(std::move(record));
    const auto scope = notificationScope();
    try {
        signatures_->save(records);
    } catch (const std::exception& error) {
        // Nothing was stored: the mode is not discovered, and the user can save again.
        publish(lastError_, std::string(error.what()));
        return;
    }
    publish(lastError_, std::nullopt);
    publish(step_, Step::done());
}

}  // namespace quillbeam
