#pragma once

// The symbolic links a store's file may be: to a regular file kept elsewhere (as a dotfiles
// repository does), which the stores follow, and to everything else, which they set aside unread.

#include "QuillbeamWispCore/FileIO.hpp"
#include "QuillbeamWispCoreTests/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace quillbeam::testing {

// Links that end at a regular file: made at `link`, ending at `target`, through `elsewhere`.
struct FollowedLink {
    const char* name;
    void (*make)(const std::filesystem::path& link, const std::filesystem::path& target,
                 const std::filesystem::path& elsewhere);
};

inline const std::vector<FollowedLink>& followedLinks() {
    namespace fs = std::filesystem;
    static const std::vector<FollowedLink> links{
        {"straight to the file", [](const fs::path& link, const fs::path& target, const fs::path&) {
             fs::create_symlink(target, link);
         }},
        {"relative, through a second link",
         [](const fs::path& link, const fs::path& target, const fs::path& elsewhere) {
             fs::create_symlink(fs::relative(target, elsewhere), elsewhere / "hop");
             fs::create_symlink(fs::relative(elsewhere / "hop", link.parent_path()), link);
         }},
    };
    return links;
}

// Links to anything but a regular file: made at `link`, with what they point at in `elsewhere`.
struct RefusedLink {
    const char* name;
    void (*make)(const std::filesystem::path& link, const std::filesystem::path& elsewhere);
    // What is at the link's end afterwards, to see that it was left as it was.
    std::filesystem::file_type end;
};

inline const std::vector<RefusedLink>& refusedLinks() {
    namespace fs = std::filesystem;
    static const std::vector<RefusedLink> links{
        {"to a FIFO",
         [](const fs::path& link, const fs::path& elsewhere) {
             ASSERT_EQ(::mkfifo((elsewhere / "fifo").c_str(), 0600), 0);
             fs::create_symlink(elsewhere / "fifo", link);
         },
         fs::file_type::fifo},
        // Reading it would never end.
        {"to a device", [](const fs::path& link, const fs::path&) { fs::create_symlink("/dev/zero", link); },
         fs::file_type::character},
        {"to a directory",
         [](const fs::path& link, const fs::path& elsewhere) {
             fs::create_directory(elsewhere / "folder");
             fs::create_symlink(elsewhere / "folder", link);
         },
         fs::file_type::directory},
        {"in a loop",
         [](const fs::path& link, const fs::path& elsewhere) {
             fs::create_symlink(link, elsewhere / "back");
             fs::create_symlink(elsewhere / "back", link);
         },
         fs::file_type::not_found},
        {"to nothing",
         [](const fs::path& link, const fs::path& elsewhere) { fs::create_symlink(elsewhere / "gone", link); },
         fs::file_type::not_found},
        {"to a file beyond the size limit",
         [](const fs::path& link, const fs::path& elsewhere) {
             {
                 std::ofstream out(elsewhere / "huge.json");
                 out << "[";
             }
             fs::resize_file(elsewhere / "huge.json", file_io::maxFileBytes + 1);  // sparse: nothing is really written
             fs::create_symlink(elsewhere / "huge.json", link);
         },
         fs::file_type::regular},
    };
    return links;
}

// A data directory whose file lives elsewhere, as a dotfiles repository keeps it.
struct LinkedHome {
    TemporaryDirectory scratch;
    std::filesystem::path data = scratch.path() / "data";
    std::filesystem::path elsewhere = scratch.path() / "dotfiles";
    LinkedHome() {
        std::filesystem::create_directory(data);
        std::filesystem::create_directory(elsewhere);
    }
};

}  // namespace quillbeam::testing
