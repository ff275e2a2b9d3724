#pragma once

// The profile list on disk: "profiles.json" and the one-off "profiles-legacy-backup.json".

#include "QuillbeamWispCore/FileIO.hpp"
#include "QuillbeamWispCore/Profile.hpp"

#include <filesystem>
#include <vector>

namespace quillbeam {

struct ProfileStore {
    std::filesystem::path directory;

    // Touches nothing on disk.
    explicit ProfileStore(std::filesystem::path directory);

    std::filesystem::path profilesFile() const;
    std::filesystem::path legacyBackupFile() const;

    // Nothing at the path: an empty list. A symbolic link to a regular file is read through
    // (FileIO's followLink). Anything there that cannot be read throws FileError (a FIFO or
    // device, or a link to anything but a regular file, which is neither followed nor opened), a
    // text that does not decode throws DecodingError; either way the file is left as it is, and
    // the caller must not write over it.
    std::vector<Profile> load() const;

    // Creates the directory, encodes, then replaces "profiles.json" atomically (or, behind a link
    // to a regular file, the link's target, so the link stays). Throws FileError, or
    // Json::type_error when a text cannot be encoded; the old file then stays as it was.
    void save(const std::vector<Profile>& profiles) const;

    // As save, but into "profiles-legacy-backup.json", and it throws alike: a caller about to
    // replace a list it could not back up must know.
    void saveLegacyBackup(const std::vector<Profile>& profiles) const;

    // Moves an unusable "profiles.json" to a new name beside it that replaces no file, so a fresh
    // list can be saved without losing it. Returns the new path; throws FileError.
    std::filesystem::path setAsideUnreadable() const;

    bool operator==(const ProfileStore&) const = default;
};

}  // namespace quillbeam
