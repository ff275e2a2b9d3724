#include "QuillbeamWispEngine/HidListening.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace quillbeam {
namespace {

TEST(ReportedIdentityTest, IdsThatAreNoIntReadAsAbsent) {
    const std::int64_t beyondInt = std::int64_t{1} << 32;
    const struct {
        const char* what;
        PropertyMap properties;
        int vendorId;
        int productId;
    } cases[] = {
        {"both integers", {{"VendorID", std::int64_t{1256}}, {"ProductID", std::int64_t{28705}}}, 1256, 28705},
        {"the largest and smallest int",
         {{"VendorID", std::int64_t{2147483647}}, {"ProductID", std::int64_t{-2147483648LL}}},
         2147483647,
         -2147483647 - 1},
        {"vendor 2^32 + 1256", {{"VendorID", beyondInt + 1256}, {"ProductID", std::int64_t{28705}}}, -1, 28705},
        {"product below an int", {{"VendorID", std::int64_t{1256}}, {"ProductID", -beyondInt + 28705}}, 1256, -1},
        {"text ids", {{"VendorID", std::string("1256")}}, -1, -1},
        {"none", {}, -1, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const HidDevice device(std::nullopt, c.properties, {});
        const ReportedIdentity identity = reportedIdentity(&device);
        EXPECT_EQ(identity.vendorId, c.vendorId);
        EXPECT_EQ(identity.productId, c.productId);
    }
    const ReportedIdentity none = reportedIdentity(nullptr);
    EXPECT_EQ(none.vendorId, -1);
    EXPECT_EQ(none.productId, -1);
}

}  // namespace
}  // namespace quillbeam
