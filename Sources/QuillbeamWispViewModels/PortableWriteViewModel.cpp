#include "QuillbeamWispViewModels/PortableWriteViewModel.hpp"

#include "QuillbeamWispCore/KeycodeMap.hpp"
#include "QuillbeamWispCore/L10n.hpp"
#include "QuillbeamWispCore/TryadProtocol.hpp"

#include <algorithm>
#include <exception>
#include <system_error>

namespace quillbeam {

using WriteStatus = PortableWriteViewModel::WriteStatus;

// What the background work found. Texts of the text table are only named here: they are looked
// up on the main loop, in the language current when the outcome is published.
struct PortableWriteViewModel::Outcome {
    std::variant<WriteStatus, L10n::Key> value;
};

namespace {

constexpr std::string_view kTrigger = "click";
constexpr int kRepeatCount = 1;

struct WritePlan {
    std::vector<std::string> modes;
    std::vector<std::string> commands;
    std::map<std::string, std::vector<int>> skippedByMode;
};

// Mode by mode in the given order, key by key in ascending id; labels play no part.
WritePlan planWrite(const std::vector<PortableWriteViewModel::ModeMappings>& pairs) {
    WritePlan plan;
    for (const auto& [mode, mappings] : pairs) {
        if (mappings.empty()) continue;
        plan.modes.push_back(mode);
        std::vector<const KeyMapping*> ordered;
        ordered.reserve(mappings.size());
        for (const auto& mapping : mappings) ordered.push_back(&mapping);
        std::ranges::stable_sort(ordered, {}, &KeyMapping::fromKeyId);
        for (const KeyMapping* mapping : ordered) {
            if (const auto macro = KeycodeMap::macro(mapping->output)) {
                plan.commands.push_back(
                    TryadProtocol::writeKeyMacro(mapping->fromKeyId, mode, kTrigger, *macro, kRepeatCount));
            } else {
                plan.skippedByMode[mode].push_back(mapping->fromKeyId);
            }
        }
    }
    return plan;
}

}  // namespace

std::shared_ptr<PortableWriteViewModel> PortableWriteViewModel::create(std::shared_ptr<TryadLinking> link,
                                                                       EventLoop& loop) {
    return std::make_shared<PortableWriteViewModel>(Passkey{}, std::move(link), loop);
}

PortableWriteViewModel::PortableWriteViewModel(Passkey, std::shared_ptr<TryadLinking> link, EventLoop& loop)
    : link_(std::move(link)), loop_(loop) {}

PortableWriteViewModel::~PortableWriteViewModel() {
    // Each thread handed its reference to this object to the loop before it ended, so it has
    // ended or is about to; none of them can be the one running this destructor.
    for (auto& [id, worker] : workers_) worker.join();
}

void PortableWriteViewModel::writeAll(std::vector<ModeMappings> pairs) {
    publish(status_, WriteStatus::writing());
    const std::uint64_t id = nextWorker_++;
    try {
        std::thread worker([self = shared_from_this(), pairs = std::move(pairs), link = link_, id]() mutable {
            Outcome outcome = run(pairs, *link);
            // The reference travels with the result, so this object lives until it is published,
            // and its last owner is always on the main thread.
            EventLoop& loop = self->loop_;
            loop.postFromAnyThread([self = std::move(self), outcome = std::move(outcome), id] {
                self->finish(id, outcome);
            });
        });
        workers_.emplace_back(id, std::move(worker));
    } catch (const std::system_error& failure) {
        // No thread to run the write: it would otherwise stay "writing" for good.
        publish(status_, WriteStatus::error(failure.what()));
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
        return {WriteStatus::error(error.description())};
    } catch (const std::exception& error) {
        return {WriteStatus::error(error.what())};
    } catch (...) {
        return {WriteStatus::error("unknown error")};
    }
}

void PortableWriteViewModel::finish(std::uint64_t worker, const Outcome& outcome) {
    // The thread posted this as its last act; joining it costs no more than its return.
    const auto it = std::ranges::find(workers_, worker, &decltype(workers_)::value_type::first);
    if (it != workers_.end()) {
        it->second.join();
        workers_.erase(it);
    }
    if (const auto* key = std::get_if<L10n::Key>(&outcome.value)) {
        publish(status_, WriteStatus::error(L10n::t(*key)));
    } else {
        publish(status_, std::get<WriteStatus>(outcome.value));
    }
}

}  // namespace quillbeam
