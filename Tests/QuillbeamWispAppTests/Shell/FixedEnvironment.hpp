#pragma once

#include "QuillbeamWispApp/Shell/UserDirectories.hpp"

#include <functional>
#include <map>
#include <optional>
#include <string>

namespace quillbeam::testing {

// An environment holding exactly these variables.
inline EnvironmentLookup environmentOf(std::map<std::string, std::string, std::less<>> variables) {
    return [variables = std::move(variables)](std::string_view name) -> std::optional<std::string> {
        const auto found = variables.find(name);
        if (found == variables.end()) return std::nullopt;
        return found->second;
    };
}

}  // namespace quillbeam::testing
