#pragma once

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <grp.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <functional>

namespace quillbeam::testing {

// The user a check drops to when the tests run as root: "nobody" on Debian.
inline constexpr uid_t kUnprivilegedId = 65534;

// Runs `check`, reporting an exception that escapes it as a failure; answers whether it threw.
inline bool checkedRun(const std::function<void()>& check) {
    try {
        check();
        return false;
    } catch (const std::exception& error) {
        ADD_FAILURE() << "the unprivileged check threw: " << error.what();
    } catch (...) {
        ADD_FAILURE() << "the unprivileged check threw";
    }
    return true;
}

// Runs `check` as a user whom permission bits stop. When the tests run as root (as they do in CI),
// it runs in a forked child that hands `directory` to uid and gid 65534, drops to them, prints the
// check's failures and reports through its exit status. Otherwise it runs here and now.
inline void asUnprivileged(const std::filesystem::path& directory, const std::function<void()>& check) {
    if (::geteuid() != 0) {
        checkedRun(check);
        return;
    }
    ASSERT_EQ(::chown(directory.c_str(), kUnprivilegedId, kUnprivilegedId), 0) << std::strerror(errno);
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0) << std::strerror(errno);
    if (child == 0) {
        int status = 3;  // could not drop
        if (::setgroups(0, nullptr) == 0 && ::setgid(kUnprivilegedId) == 0 && ::setuid(kUnprivilegedId) == 0) {
            // The child's failures go nowhere by themselves: collect them and print them.
            ::testing::TestPartResultArray failures;
            bool threw = false;
            {
                const ::testing::ScopedFakeTestPartResultReporter collect(
                    ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
                threw = checkedRun(check);
            }
            status = 0;
            for (int index = 0; index < failures.size(); ++index) {
                const ::testing::TestPartResult& part = failures.GetTestPartResult(index);
                if (!part.failed()) continue;
                std::printf("%s:%d: Failure (as uid %u)\n%s\n", part.file_name() ? part.file_name() : "?",
                            part.line_number(), static_cast<unsigned>(kUnprivilegedId), part.message());
                status = 1;
            }
            if (threw) status = 2;
        }
        std::fflush(stdout);
        std::fflush(stderr);
        ::_exit(status);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child) << std::strerror(errno);
    ASSERT_TRUE(WIFEXITED(status)) << "the unprivileged check died of signal " << WTERMSIG(status);
    switch (WEXITSTATUS(status)) {
        case 0: break;
        case 1: ADD_FAILURE() << "the unprivileged check failed (its failures are above)"; break;
        case 2: ADD_FAILURE() << "the unprivileged check threw"; break;
        case 3: ADD_FAILURE() << "could not drop to uid " << kUnprivilegedId; break;
        default: ADD_FAILURE() << "the unprivileged check exited with " << WEXITSTATUS(status); break;
    }
}

}  // namespace quillbeam::testing
