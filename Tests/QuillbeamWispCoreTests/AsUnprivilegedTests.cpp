#include "QuillbeamWispCoreTests/AsUnprivileged.hpp"
#include "QuillbeamWispCoreTests/TemporaryDirectory.hpp"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <stdexcept>

namespace quillbeam {
namespace {

using testing::asUnprivileged;

class AsUnprivilegedTest : public testing::TemporaryDirectoryTest {};

TEST_F(AsUnprivilegedTest, TheCheckRunsAsAUserPermissionBitsStopInTheGivenDirectory) {
    asUnprivileged(dir(), [this] {
        EXPECT_NE(::geteuid(), 0u);
        EXPECT_NE(::getegid(), 0u);
        testing::writeBytes(dir() / "mine", "x");
        EXPECT_NE(::access("/root", W_OK), 0);
    });
    EXPECT_EQ(testing::readBytes(dir() / "mine"), "x");
}

TEST_F(AsUnprivilegedTest, FailuresAndEscapesOfTheCheckFailTheTest) {
    EXPECT_NONFATAL_FAILURE(asUnprivileged(dir(), [] { ADD_FAILURE() << "this check failed inside"; }), "check failed");
    EXPECT_NONFATAL_FAILURE(asUnprivileged(dir(), [] { throw std::runtime_error("escaped"); }), "threw");
}

}  // namespace
}  // namespace quillbeam
