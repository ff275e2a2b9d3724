#include "QuillbeamWispApp/Shell/UserDirectories.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace quillbeam {
namespace {

// The base-directory rules ignore a value that is empty or not an absolute path.
std::optional<std::filesystem::path> absoluteVariable(const EnvironmentLookup& environment, std::string_view name) {
    const auto value = environment(name);
    if (!value || value->empty()) return std::nullopt;
    std::filesystem::path path(*value);
    if (!path.is_absolute()) return std::nullopt;
    return path;
}

std::filesystem::path baseDirectory(const EnvironmentLookup& environment, std::string_view variable,
                                    const std::filesystem::path& defaultUnderHome) {
    return absoluteVariable(environment, variable).value_or(homeDirectory(environment) / defaultUnderHome);
}

std::optional<std::filesystem::path> userDatabaseHome() {
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr ||
        found->pw_dir == nullptr || found->pw_dir[0] == '\0') {
        return std::nullopt;
    }
    return std::filesystem::path(found->pw_dir);
}

}  // namespace

EnvironmentLookup processEnvironment() {
    return [](std::string_view name) -> std::optional<std::string> {
        const char* value = std::getenv(std::string(name).c_str());
        if (value == nullptr) return std::nullopt;
        return std::string(value);
    };
}

std::filesystem::path homeDirectory(const EnvironmentLookup& environment) {
    if (auto home = absoluteVariable(environment, "HOME")) return *home;
    return userDatabaseHome().value_or(std::filesystem::path("/"));
}

std::filesystem::path dataDirectory(const EnvironmentLookup& environment) {
    return baseDirectory(environment, "XDG_DATA_HOME", ".local/share") / "QuillbeamWisp";
}

std::filesystem::path autostartDirectory(const EnvironmentLookup& environment) {
    return baseDirectory(environment, "XDG_CONFIG_HOME", ".config") / "autostart";
}

std::optional<std::filesystem::path> runtimeDirectory(const EnvironmentLookup& environment) {
    return absoluteVariable(environment, "XDG_RUNTIME_DIR");
}

}  // namespace quillbeam
