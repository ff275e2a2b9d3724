#include "QuillbeamPlatform/Sim/SimWorld.hpp"

#include <algorithm>
#include <utility>

namespace quillbeam {

struct SimWorld::ManagerState {
    std::optional<std::vector<HidMatching>> matching;
    HidManager::InputValueCallback callback;
    bool scheduled = false;
    bool open = false;
    int dispatching = 0;  // its callback is running (nested: more than once)

    [[nodiscard]] bool takes(const HidDevice& device) const {
        return matching && std::ranges::any_of(*matching, [&device](const HidMatching& dictionary) {
                   return dictionary.matches(device);
               });
    }
};

class SimHidManager final : public HidManager {
public:
    SimHidManager(SimWorld& world, std::shared_ptr<SimWorld::ManagerState> state)
        : world_(&world), worldAlive_(world.alive_.token()), state_(std::move(state)) {}
    ~SimHidManager() override {
        if (state_->dispatching > 0 && worldAlive_.alive()) {
            ++world_->managersDestroyedInTheirCallback_;
        }
    }

    void setDeviceMatching(HidMatching matching) override {
        state_->matching = std::vector<HidMatching>{std::move(matching)};
    }
    void setDeviceMatchingMultiple(std::vector<HidMatching> matchings) override {
        state_->matching = std::move(matchings);
    }
    void registerInputValueCallback(InputValueCallback callback) override {
        state_->callback = std::move(callback);
    }
    void scheduleWithEventLoop() override { state_->scheduled = true; }
    void unscheduleFromEventLoop() override { state_->scheduled = false; }
    HidReturn open() override {
        return !worldAlive_.alive() ? SimWorld::notPermitted : world_->openManager(*state_);
    }
    HidReturn close() override {
        state_->open = false;
        return hidSuccess;
    }
    [[nodiscard]] std::optional<std::vector<HidDeviceRef>> copyDevices() const override {
        if (!state_->matching || !worldAlive_.alive()) {
            return std::nullopt;
        }
        return world_->devicesTakenBy(*state_);
    }

private:
    SimWorld* world_;
    LifetimeToken worldAlive_;
    std::shared_ptr<SimWorld::ManagerState> state_;
};

std::unique_ptr<HidManager> SimWorld::createManager() {
    auto state = std::make_shared<ManagerState>();
    std::erase_if(managers_, [](const auto& manager) { return manager.expired(); });
    managers_.push_back(state);
    return std::make_unique<SimHidManager>(*this, std::move(state));
}

HidReturn SimWorld::openManager(ManagerState& manager) {
    if (failingOpens_ > 0) {
        --failingOpens_;
        return failingOpenCode_;
    }
    manager.open = true;  // without Input Monitoring it opens all the same, and hears nothing
    return hidSuccess;
}

void SimWorld::failNextManagerOpens(int count, HidReturn code) {
    failingOpens_ = count;
    failingOpenCode_ = code;
}

std::vector<HidDeviceRef> SimWorld::devicesTakenBy(const ManagerState& manager) const {
    std::vector<HidDeviceRef> taken;
    for (const auto& [id, device] : devices_) {
        for (const auto& interface : device.interfaces) {
            if (manager.takes(*interface.device)) {
                taken.push_back(interface.device);
            }
        }
    }
    return taken;
}

std::size_t SimWorld::openManagerCount() const {
    return static_cast<std::size_t>(std::ranges::count_if(managers_, [](const auto& weak) {
        const auto manager = weak.lock();
        return manager && manager->open;
    }));
}

std::size_t SimWorld::scheduledManagerCount() const {
    return static_cast<std::size_t>(std::ranges::count_if(managers_, [](const auto& weak) {
        const auto manager = weak.lock();
        return manager && manager->scheduled;
    }));
}

void SimWorld::deliverHidValue(const HidDeviceRef& device, HidUsagePair key, bool down) {
    if (listenAccess_ != ListenEventAccess::granted) {
        return;
    }
    const HidValue value{key.usagePage, key.usage, down ? 1 : 0, device};
    // A callback may close, create or destroy managers; each is checked just before its turn.
    const auto snapshot = managers_;
    for (const auto& weak : snapshot) {
        const auto manager = weak.lock();
        if (!manager || !manager->scheduled || !manager->open || !manager->callback ||
            !manager->takes(*device)) {
            continue;
        }
        // A copy, so the world survives a callback that breaks the rule and destroys its own
        // manager; the breach is counted for the tests to see.
        const auto callback = manager->callback;
        ++manager->dispatching;
        callback(value);
        --manager->dispatching;
    }
}

}  // namespace quillbeam
