#include "QuillbeamWispCore/FlatNameMap.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace quillbeam {
namespace {

// Names of every length up to 40 that share their first and last bytes, so that only the bytes
// in between tell them apart: the head, the tail and the middle are each compared.
std::vector<std::string> lookalikes() {
    std::vector<std::string> names;
    for (std::size_t length = 0; length <= 40; ++length) {
        for (char varied : {'a', 'b'}) {
            std::string name(length, 'x');
            if (length > 0) name[length / 2] = varied;
            names.push_back(name);
        }
    }
    names.emplace_back("right_command");
    names.emplace_back("right_control");
    names.emplace_back("volume_increment");
    names.emplace_back("volume_decrement");
    names.emplace_back(std::string("nul\0byte", 8));
    return names;
}

TEST(FlatNameMapTest, FindsEveryNameAndNothingThatDiffersInOneByteOrInLength) {
    const std::vector<std::string> names = lookalikes();
    std::vector<std::pair<std::string, int>> entries;
    for (std::size_t i = 0; i < names.size(); ++i) entries.emplace_back(names[i], static_cast<int>(i));
    const FlatNameMap<int> map(entries);

    const auto held = [&names](const std::string& name) {
        for (const std::string& known : names) {
            if (known == name) return true;
        }
        return false;
    };
    for (std::size_t i = 0; i < names.size(); ++i) {
        const std::string& name = names[i];
        SCOPED_TRACE("\"" + name + "\"");
        const int* found = map.find(name);
        ASSERT_NE(found, nullptr);
        // Lookalikes of equal length and content are one entry: the first value stays.
        EXPECT_EQ(names[static_cast<std::size_t>(*found)], name);
        for (std::size_t at = 0; at < name.size(); ++at) {
            std::string changed = name;
            changed[at] = 'q';
            EXPECT_EQ(map.find(changed) != nullptr, held(changed)) << "byte " << at;
        }
        EXPECT_EQ(map.find(name + "x") != nullptr, held(name + "x"));
        if (!name.empty()) {
            EXPECT_EQ(map.find(name.substr(1)) != nullptr, held(name.substr(1)));
        }
    }
    EXPECT_EQ(map.find("right_comman"), nullptr);
    EXPECT_EQ(map.find(std::string("nul\0bytf", 8)), nullptr);
    EXPECT_EQ(map.find("nul"), nullptr);
}

TEST(FlatNameMapTest, TheFirstValueOfARepeatedNameWinsAndAnEmptyMapFindsNothing) {
    const FlatNameMap<int> map({{"f1", 1}, {"f2", 2}, {"f1", 3}});
    ASSERT_NE(map.find("f1"), nullptr);
    EXPECT_EQ(*map.find("f1"), 1);
    EXPECT_EQ(*map.find("f2"), 2);
    EXPECT_EQ(FlatNameMap<int>().find("f1"), nullptr);
    EXPECT_EQ(FlatNameMap<int>().find(""), nullptr);
}

}  // namespace
}  // namespace quillbeam
