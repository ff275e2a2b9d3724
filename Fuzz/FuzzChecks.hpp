#pragma once

// What the fuzz targets check on each input, shared with the test that replays every seed and
// every input a fuzzer once found (Fuzz/Seeds, Fuzz/Regressions).

#include <stdexcept>
#include <string_view>
#include <vector>

namespace quillbeam::fuzz {

// An input broke a property of a reader (a value that does not read back as itself, say).
class Violation : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

struct Check {
    std::string_view name;  // also the folder of its seeds and regressions
    void (*run)(std::string_view bytes);
};

// Each takes the bytes as outside input. A rejected input is fine; a Violation, or any other
// exception that escapes, is a fault.
const std::vector<Check>& checks();
const Check* findCheck(std::string_view name);

}  // namespace quillbeam::fuzz
