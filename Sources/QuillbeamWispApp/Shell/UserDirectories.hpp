#pragma once

// Where this desktop keeps a user's files, by the XDG base-directory rules: the data directory, the
// autostart directory and the runtime directory, read from the process environment (or a lookup a
// test hands in).

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace quillbeam {

// The value of one environment variable; absent when unset.
using EnvironmentLookup = std::function<std::optional<std::string>(std::string_view name)>;

// This process's environment.
EnvironmentLookup processEnvironment();

// $HOME, else the home directory of this uid's entry in the user database, else "/".
std::filesystem::path homeDirectory(const EnvironmentLookup& environment);

// $XDG_DATA_HOME (default ~/.local/share) joined with "QuillbeamWisp": profiles and signatures.
std::filesystem::path dataDirectory(const EnvironmentLookup& environment);

// $XDG_CONFIG_HOME (default ~/.config) joined with "autostart": the desktop's login items.
std::filesystem::path autostartDirectory(const EnvironmentLookup& environment);

// $XDG_RUNTIME_DIR: a directory only this user can reach, while the user is logged in; absent when
// the desktop gives none.
std::optional<std::filesystem::path> runtimeDirectory(const EnvironmentLookup& environment);

}  // namespace quillbeam
