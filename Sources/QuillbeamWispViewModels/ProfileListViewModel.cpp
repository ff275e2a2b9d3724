#include "QuillbeamWispViewModels/ProfileListViewModel.hpp"

#include <algorithm>
#include <exception>
#include <utility>

namespace quillbeam {

namespace {

constexpr const char* modeIds[] = {"P", "M", "R"};

bool holdsEveryMode(const std::vector<Profile>& profiles) {
    return std::ranges::all_of(modeIds, [&](const char* mode) {
        return std::ranges::any_of(profiles, [&](const Profile& profile) { return profile.name == mode; });
    });
}

bool sameIds(const std::vector<Profile>& a, const std::vector<Profile>& b) {
    return std::ranges::equal(a, b, {}, &Profile::id, &Profile::id);
}

}  // namespace

std::vector<Profile> migrateProfiles(const std::vector<Profile>& profiles) {
    if (holdsEveryMode(profiles)) return profiles;
    std::vector<Profile> migrated;
    for (const char* mode : modeIds) migrated.push_back(Profile{Uuid::random(), mode, {}});
    if (!profiles.empty()) migrated.front().mappings = profiles.front().mappings;
    return migrated;
}

ProfileListViewModel::ProfileListViewModel(ProfileStore store, Log log, FirstSave firstSave) : store_(std::move(store)) {
    std::vector<Profile> loaded;
    try {
        loaded = store_.load();
    } catch (const std::exception&) {
        // The file exists but is of no use. It must be out of the way before anything is written.
        try {
            store_.setAsideUnreadable();
        } catch (const std::exception&) {
            writesToDisk_ = false;
        }
    }

    std::vector<Profile> migrated = migrateProfiles(loaded);
    std::optional<Uuid> first;
    if (!migrated.empty()) first = migrated.front().id;
    publish(profiles_, std::move(migrated));
    publish(activeId_, first);

    if (sameIds(profiles_, loaded)) return;
    // An empty list is never backed up, so an earlier backup survives.
    if (writesToDisk_ && !loaded.empty()) {
        try {
            store_.saveLegacyBackup(loaded);
        } catch (const std::exception& error) {
            // Profiles the migration drops would be in no file at all.
            writesToDisk_ = false;
            if (log) {
                log("profiles: could not back up the list before migrating it, so \"" +
                    store_.profilesFile().filename().string() + "\" stays as it is until a later start: " +
                    error.what());
            }
        }
    }
    if (firstSave == FirstSave::whenAsked) {
        owed_ = true;
        return;
    }
    save();
}

ProfileListViewModel::~ProfileListViewModel() { saveOwed(); }

void ProfileListViewModel::saveOwed() {
    if (owed_) save();
}

std::optional<Profile> ProfileListViewModel::active() const {
    if (!activeId_) return std::nullopt;
    const auto found = std::ranges::find(profiles_, *activeId_, &Profile::id);
    if (found == profiles_.end()) return std::nullopt;
    return *found;
}

void ProfileListViewModel::update(const Profile& profile) {
    const auto found = std::ranges::find(profiles_, profile.id, &Profile::id);
    if (found == profiles_.end()) return;
    std::vector<Profile> next = profiles_;
    next[static_cast<std::size_t>(found - profiles_.begin())] = profile;
    publish(profiles_, std::move(next));
    save();
}

void ProfileListViewModel::setActive(const Uuid& id) {
    if (std::ranges::find(profiles_, id, &Profile::id) == profiles_.end()) return;
    publish(activeId_, id);
}

void ProfileListViewModel::add(std::string name) {
    std::vector<Profile> next = profiles_;
    next.push_back(Profile{Uuid::random(), std::move(name), {}});
    publish(profiles_, std::move(next));
    save();
}

void ProfileListViewModel::save() {
    owed_ = false;
    if (!writesToDisk_) return;
    try {
        store_.save(profiles_);
    } catch (const std::exception&) {
        // The list stays in memory; the next save that succeeds writes it whole.
    }
}

}  // namespace quillbeam
