#include "TemporaryDirectory.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

namespace quillbeam::testing {
namespace {

namespace fs = std::filesystem;

// Giving permissions back before removal must not reach through a link: as root, a test's link to
// /dev/zero once left the device executable for everyone.
TEST(TemporaryDirectoryTest, RemovalLeavesTheTargetsOfLinksAsTheyWere) {
    TemporaryDirectory outside;
    const fs::path target = outside.path() / "target";
    writeBytes(target, "kept");
    fs::permissions(target, fs::perms::owner_read);
    {
        TemporaryDirectory inside;
        fs::create_symlink(target, inside.path() / "link");
        fs::create_directory(inside.path() / "nested");
        fs::create_symlink(target, inside.path() / "nested" / "link");
    }
    EXPECT_EQ(fs::status(target).permissions(), fs::perms::owner_read);
    EXPECT_EQ(readBytes(target), "kept");
}

}  // namespace
}  // namespace quillbeam::testing
