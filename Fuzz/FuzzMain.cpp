// One libFuzzer target; QUILLBEAM_FUZZ_CHECK names the check it runs (FuzzChecks.hpp).

#include "FuzzChecks.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const quillbeam::fuzz::Check* const check = quillbeam::fuzz::findCheck(QUILLBEAM_FUZZ_CHECK);
    if (check == nullptr) std::abort();
    check->run({reinterpret_cast<const char*>(data), size});
    return 0;
}
