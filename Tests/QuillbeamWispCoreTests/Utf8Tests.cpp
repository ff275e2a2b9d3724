#include "QuillbeamWispCore/Utf8.hpp"

#include <gtest/gtest.h>

#include <string>

namespace quillbeam {
namespace {

const std::string kFffd = "\xEF\xBF\xBD";

TEST(Utf8Test, ValidityAndReplacement) {
    const struct {
        std::string bytes;
        bool valid;
        std::string decoded;
    } rows[] = {
        {"", true, ""},
        {"plain {\"o\":1}", true, "plain {\"o\":1}"},
        {"\xC3\xBC\xE5\x86\x99\xF0\x9F\x8E\xB9", true, "\xC3\xBC\xE5\x86\x99\xF0\x9F\x8E\xB9"},
        {"a\xFF" "b", false, "a" + kFffd + "b"},
        {"\xC3", false, kFffd},
        {"\xE5\x86", false, kFffd},                 // a cut character is one piece
        {"\xE5\x86x", false, kFffd + "x"},
        {"\xC0\xAF", false, kFffd + kFffd},         // overlong form
        {"\xED\xA0\x80", false, kFffd + kFffd + kFffd},  // surrogate
        {"\xF4\x90\x80\x80", false, kFffd + kFffd + kFffd + kFffd},  // above U+10FFFF
        {"\x80", false, kFffd},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::PrintToString(row.bytes));
        EXPECT_EQ(isValidUtf8(row.bytes), row.valid);
        EXPECT_EQ(decodingUtf8(row.bytes), row.decoded);
    }
}

}  // namespace
}  // namespace quillbeam
