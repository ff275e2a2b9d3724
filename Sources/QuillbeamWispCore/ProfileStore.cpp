#include "QuillbeamWispCore/ProfileStore.hpp"

namespace quillbeam {

ProfileStore::ProfileStore(std::filesystem::path directory) : directory(std::move(directory)) {}

std::filesystem::path ProfileStore::profilesFile() const { return directory / "profiles.json"; }

std::filesystem::path ProfileStore::legacyBackupFile() const { return directory / "profiles-legacy-backup.json"; }

std::vector<Profile> ProfileStore::load() const {
    const auto text = file_io::readFile(file_io::followLink(profilesFile()));
    if (!text) return {};
    return profilesFromJson(json_coding::parse(*text));
}

void ProfileStore::save(const std::vector<Profile>& profiles) const {
    file_io::createDirectories(directory);
    const std::string bytes = file_io::prettyJson(toJson(profiles));
    file_io::writeAtomically(file_io::followLink(profilesFile()), bytes);
}

void ProfileStore::saveLegacyBackup(const std::vector<Profile>& profiles) const {
    const std::string bytes = file_io::prettyJson(toJson(profiles));
    file_io::createDirectories(directory);
    file_io::writeAtomically(legacyBackupFile(), bytes);
}

std::filesystem::path ProfileStore::setAsideUnreadable() const { return file_io::setAside(profilesFile()); }

}  // namespace quillbeam
