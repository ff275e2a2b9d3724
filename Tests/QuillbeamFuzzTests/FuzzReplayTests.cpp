#include "FuzzChecks.hpp"

#include <gtest/gtest.h>

#include <pthread.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace quillbeam {
namespace {

namespace fs = std::filesystem;

const fs::path kSource = QUILLBEAM_SOURCE_DIR;

// Every input any fuzz target starts from or once failed on; each check takes any bytes.
std::vector<fs::path> inputs() {
    std::vector<fs::path> files;
    for (const fs::path& root : {kSource / "Fuzz" / "Seeds", kSource / "Fuzz" / "Regressions",
                                 kSource / "Tests" / "QuillbeamWispCoreTests" / "Fixtures"}) {
        for (const auto& entry : fs::recursive_directory_iterator(root)) {
            if (entry.is_regular_file() && entry.path().extension() != ".md") files.push_back(entry.path());
        }
    }
    return files;
}

std::string bytesOf(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The pad's replies are parsed on a worker thread with a small stack (512 KiB on the home
// platform); what fits there fits anywhere the readers run.
void onSmallStack(const std::function<void()>& work) {
    constexpr std::size_t kStackBytes = 512 * 1024;
    pthread_attr_t attributes;
    ASSERT_EQ(::pthread_attr_init(&attributes), 0);
    ASSERT_EQ(::pthread_attr_setstacksize(&attributes, kStackBytes), 0);
    pthread_t thread;
    auto run = [](void* argument) -> void* {
        (*static_cast<const std::function<void()>*>(argument))();
        return nullptr;
    };
    ASSERT_EQ(::pthread_create(&thread, &attributes, run, const_cast<std::function<void()>*>(&work)), 0);
    ::pthread_attr_destroy(&attributes);
    ASSERT_EQ(::pthread_join(thread, nullptr), 0);
}

TEST(FuzzReplayTest, EveryCheckHasSeedsAndEveryFolderACheck) {
    for (const auto& check : fuzz::checks()) {
        EXPECT_FALSE(fs::is_empty(kSource / "Fuzz" / "Seeds" / check.name)) << check.name;
    }
    for (const char* kind : {"Seeds", "Regressions"}) {
        for (const auto& entry : fs::directory_iterator(kSource / "Fuzz" / kind)) {
            if (!entry.is_directory()) continue;
            EXPECT_NE(fuzz::findCheck(entry.path().filename().string()), nullptr) << entry;
        }
    }
}

TEST(FuzzReplayTest, EverySeedAndFindingPassesEveryCheck) {
    const auto files = inputs();
    EXPECT_GT(files.size(), 20u);
    std::vector<std::string> failures;  // gathered on the worker, reported here
    onSmallStack([&] {
        for (const auto& file : files) {
            const std::string bytes = bytesOf(file);
            for (const auto& check : fuzz::checks()) {
                try {
                    check.run(bytes);
                } catch (const std::exception& e) {
                    failures.push_back(std::string(check.name) + " on " +
                                       file.lexically_relative(kSource).string() + ": " + e.what());
                }
            }
        }
    });
    EXPECT_EQ(failures, std::vector<std::string>{});
}

}  // namespace
}  // namespace quillbeam
