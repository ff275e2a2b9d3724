#pragma once

#include "QuillbeamWispCore/JsonCoding.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace quillbeam::testing {

// What a failed read is expected to report; an empty description is not checked.
struct ExpectedDecodingError {
    DecodingError::Kind kind;
    std::string path;
    std::string description = {};
};

// Runs read() on the parsed text and checks that it fails exactly as expected.
template <typename Read>
void expectDecodingError(const std::string& text, const ExpectedDecodingError& expected, Read&& read) {
    SCOPED_TRACE(text);
    try {
        read(Json::parse(text));
        ADD_FAILURE() << "the read succeeded";
    } catch (const DecodingError& e) {
        EXPECT_EQ(e.kind(), expected.kind);
        EXPECT_EQ(e.path(), expected.path);
        if (!expected.description.empty()) {
            EXPECT_EQ(e.description(), expected.description);
        }
    }
}

}  // namespace quillbeam::testing
