#pragma once

// The in-memory profile list, one profile per hardware mode, kept in step with "profiles.json".

#include "QuillbeamWispCore/Profile.hpp"
#include "QuillbeamWispCore/ProfileStore.hpp"
#include "QuillbeamWispCore/Uuid.hpp"
#include "QuillbeamWispViewModels/Observable.hpp"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillbeam {

// A list that names "P", "M" and "R" (others and repeats allowed) comes back as it is. Anything
// else becomes fresh "P", "M", "R" profiles, "P" taking the mappings of the old first profile.
std::vector<Profile> migrateProfiles(const std::vector<Profile>& profiles);

class ProfileListViewModel final : public Observable {
public:
    // Where a failure that nobody is shown goes: one line of plain text.
    using Log = std::function<void(std::string_view)>;

    // Loads and migrates at once. When the migration replaced the list it backs up a non-empty
    // loaded list and saves the new one. An unreadable "profiles.json" is moved aside first; when
    // that fails, nothing at all is written during this run, so the file is never written over.
    // Likewise when the backup fails: the migrated list then lives in memory for this run, the
    // failure is logged, and the next start migrates and tries the backup again.
    //
    // With `FirstSave::whenAsked` that save of the new list waits for saveOwed() or the model's end,
    // whichever comes first (a change saves it anyway), so that a window can show before the disk
    // has the file.
    enum class FirstSave { atOnce, whenAsked };
    explicit ProfileListViewModel(ProfileStore store, Log log = {}, FirstSave firstSave = FirstSave::atOnce);
    ~ProfileListViewModel();

    // Writes the list when the start's save is still owed; otherwise does nothing.
    void saveOwed();

    const std::vector<Profile>& profiles() const { return profiles_; }
    const std::optional<Uuid>& activeId() const { return activeId_; }
    // The first profile with the active id.
    std::optional<Profile> active() const;

    // Replaces the profile with the same id, name included, and saves the list; an unknown id
    // changes nothing.
    void update(const Profile& profile);
    // Only an id the list holds becomes active.
    void setActive(const Uuid& id);
    // Appends an empty profile with a fresh id and saves the list.
    void add(std::string name);

private:
    void save();

    std::vector<Profile> profiles_;
    std::optional<Uuid> activeId_;
    ProfileStore store_;
    // Cleared when an unreadable file could not be set aside, or the list the migration replaces
    // could not be backed up: changes then stay in memory.
    bool writesToDisk_ = true;
    bool owed_ = false;
};

}  // namespace quillbeam
