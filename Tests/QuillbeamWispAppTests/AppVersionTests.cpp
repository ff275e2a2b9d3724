#include "QuillbeamWispApp/AppVersion.hpp"

#include <gtest/gtest.h>

#include <string>

namespace quillbeam {
namespace {

TEST(AppVersionTest, IsTheProjectVersion) { EXPECT_EQ(std::string(appVersion()), "0.1.0"); }

}  // namespace
}  // namespace quillbeam
