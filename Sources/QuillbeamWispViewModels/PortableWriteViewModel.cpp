#include "QuillbeamWispViewModels/PortableWriteViewModel.hpp"

#include "QuillbeamWispCore/KeycodeMap.hpp"
#include "QuillbeamWispCore/L10n.hpp"
#include "QuillbeamWispCore/TryadProtocol.hpp"

#include <algorithm>
#include <cerrno>
#include <exception>
#include <system_error>

namespace quillbeam {

using WriteStatus = PortableWriteViewModel::WriteStatus;

// What the background work found. Texts of the text table are only named here: they are looked
// up on the main loop, in the language current when the outcome is published.
struct PortableWriteViewModel::Outcome {
    // The port refused: said as a sentence of the operation, the port's path and the system's message.
    struct PortFailure {
        L10n::Key sentence;
        std::string path;
        std::string systemMessage;
    };
    std::variant<WriteStatus, L10n::Key, PortFailure> value;
};

namespace {

constexpr std::string_view kTrigger = "click";
constexpr int kRepeatCount = 1;

struct WritePlan {
    std::vector<std::string> modes;
    std::vector<std::string> commands;
    std::map<std::string, std::vector<int>> skippedByMode;
};

// Mode by mode in the given order, key by key in ascending id; labels play no part. Of a key
// bound more than once in a profile only the first binding goes, the one the editor shows: the pad
// would keep whichever came last.
WritePlan planWrite(const std::vector<PortableWriteViewModel::ModeMappings>& pairs) {
    WritePlan plan;
    for (const auto& [mode, mappings] : pairs) {
        if (mappings.empty()) continue;
        plan.modes.push_back(mode);
        std::vector<const KeyMapping*> ordered;
        ordered.reserve(mappings.size());
        for (const auto& mapping : mappings) ordered.push_back(&mapping);
        std::ranges::stable_sort(ordered, {}, &KeyMapping::fromKeyId);
        const auto repeats = std::ranges::unique(ordered, {}, &KeyMapping::fromKeyId);
        ordered.erase(repeats.begin(), repeats.end());
        for (const KeyMapping* mapping : ordered) {
            if (const auto macro = KeycodeMap::macro(mapping->output)) {
                plan.commands.push_back(
                    TryadProtocol::writeKeyMacro(mapping->fromKeyId, mode, kTrigger, *macro, kRepeatCount));
            } else {
                plan.skippedByMode[mode].push_back(mapping->fromKeyId);
            }
        }
    }
    // Two profiles of one mode add to one list.
    for (auto& [mode, keys] : plan.skippedByMode) {
        std::ranges::sort(keys);
        const auto repeats = std::ranges::unique(keys);
        keys.erase(repeats.begin(), repeats.end());
    }
    return plan;
}

}  // namespace

PortableWriteViewModel::PortableWriteViewModel(std::shared_ptr<TryadLinking> link, EventLoop& loop,
                                               BackgroundWork& background)
    : link_(std::move(link)), loop_(loop), background_(background) {}

void PortableWriteViewModel::writeAll(std::vector<ModeMappings> pairs) {
    const WriteStatus::Kind kind = status_.kind();
    if (kind == WriteStatus::Kind::writing || kind == WriteStatus::Kind::waiting) return;
    const auto scope = notificationScope();
    // Turns into writing at once when the port is free, within this one notification.
    publish(status_, WriteStatus::waiting());
    link_->writeTurns().take(lifetime_.token(),
                             [this, pairs = std::move(pairs)]() mutable { begin(std::move(pairs)); });
}

void PortableWriteViewModel::begin(std::vector<ModeMappings> pairs) {
    const auto scope = notificationScope();
    publish(status_, WriteStatus::writing());
    // The work holds the link, never this view model: its outcome reaches the loop through the
    // mailbox (the loop may be gone by then) and this object through its token. The turn goes
    // back after the outcome, whether this view model is still there or not.
    const bool taken = background_.run([this, pairs = std::move(pairs), link = link_, mailbox = loop_.mailbox(),
                                        owner = lifetime_.token()] {
        Outcome outcome = run(pairs, *link);
        mailbox.post([this, owner, link, outcome = std::move(outcome)] {
            if (owner.alive()) finish(outcome);
            link->writeTurns().done();
        });
    });
    if (!taken) {
        // Nothing will run the write: it would otherwise stay "writing" for good.
        publish(status_, WriteStatus::error(std::generic_category().message(EAGAIN)));
        link_->writeTurns().done();
    }
}

void PortableWriteViewModel::clearNeedPad() {
    if (status_.kind() == WriteStatus::Kind::needPad) publish(status_, WriteStatus::idle());
}

PortableWriteViewModel::Outcome PortableWriteViewModel::run(const std::vector<ModeMappings>& pairs,
                                                            TryadLinking& link) {
    try {
        WritePlan plan = planWrite(pairs);
        if (plan.modes.empty()) return {L10n::Key::errNothingToWrite};
        std::string firmware = link.writeMacros(plan.commands);
        return {WriteStatus::done(std::move(firmware), std::move(plan.modes), std::move(plan.skippedByMode))};
    } catch (const TryadError& error) {
        switch (error.kind()) {
            case TryadError::Kind::noPort:
            case TryadError::Kind::dormant: return {WriteStatus::needPad()};
            case TryadError::Kind::healthCheckFailed: return {L10n::Key::errMidWrite};
            case TryadError::Kind::io: break;
        }
        if (const auto& operation = error.operation()) {
            const L10n::Key sentence = *operation == TryadError::Operation::open        ? L10n::Key::errPortOpenFmt
                                       : *operation == TryadError::Operation::configure ? L10n::Key::errPortSetupFmt
                                                                                        : L10n::Key::errPortWriteFmt;
            return {Outcome::PortFailure{sentence, error.path(), error.systemMessage()}};
        }
        return {WriteStatus::error(error.text())};
    } catch (const std::exception& error) {
        return {WriteStatus::error(error.what())};
    } catch (...) {
        return {WriteStatus::error("unknown error")};
    }
}

void PortableWriteViewModel::finish(const Outcome& outcome) {
    if (const auto* key = std::get_if<L10n::Key>(&outcome.value)) {
        publish(status_, WriteStatus::error(L10n::t(*key)));
    } else if (const auto* port = std::get_if<Outcome::PortFailure>(&outcome.value)) {
        publish(status_, WriteStatus::error(L10n::t(port->sentence, {port->path, port->systemMessage})));
    } else {
        publish(status_, std::get<WriteStatus>(outcome.value));
    }
}

}  // namespace quillbeam
