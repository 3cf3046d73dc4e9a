// Too little memory, from the least with which the program starts at all to plenty: it reports
// that it ran out of memory and fails, and never crashes or reports a name it could not hold
// whole.

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <system_error>

#include "cases.hpp"
#include "process.hpp"

namespace quillmark_test {

struct LimitCase {
    const char* name;
    std::optional<std::uint64_t> Options::*limit;
};

namespace {

constexpr std::uint64_t kibibyte = 1024;
constexpr std::uint64_t mebibyte = kibibyte * kibibyte;
constexpr std::uint64_t page = 4 * kibibyte;

// AddressSanitizer reserves terabytes of address space and its shadow counts as data, so no
// limit leaves it room; GCC and Clang tell of it by different macros.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool address_sanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool address_sanitizer = true;
#else
constexpr bool address_sanitizer = false;
#endif
#else
constexpr bool address_sanitizer = false;
#endif

bool memory_limits_work()
{
    return !address_sanitizer && std::getenv("QUILLMARK_TEST_LAUNCHER") == nullptr;
}

Outcome run_limited(const LimitCase& row, std::uint64_t bytes, std::string_view input)
{
    Options options;
    options.*row.limit = bytes;
    try {
        return run(input, options);
    } catch (const std::system_error&) {
        return Outcome{.exit_status = 127};  // exec itself failed
    }
}

// The platform could not start the program: the kernel killed it while it made the new image,
// or the dynamic loader could not map a library and gave up with status 127.
bool not_started(const Outcome& outcome)
{
    return outcome.exit_status == 127 || outcome.signal == SIGSEGV || outcome.signal == SIGKILL;
}

// With no memory left for the exception that would report it, the C++ runtime ends the program
// through std::terminate, which says so in the words of libstdc++ or of libc++abi.
bool runtime_could_not_throw(const Outcome& outcome)
{
    return outcome.signal == SIGABRT && outcome.out.empty() &&
           (outcome.err == "terminate called without an active exception\n" ||
            outcome.err == "libc++abi: terminating\n");
}

class MemoryLimits : public ::testing::TestWithParam<LimitCase> {};

TEST_P(MemoryLimits, GiveTheWholeDialogueOrOutOfMemory)
{
    const LimitCase& row = GetParam();
    QUILLMARK_SKIP_UNDER_WINE(
        "Windows has no such limits, and under Wine they fall on Wine itself");
    if (!memory_limits_work()) {
        GTEST_SKIP() << "memory limits do not work in this build";
    }

    // The least limit at which the program starts, to a page, found by halving: the loader and
    // the libraries need the same memory on every run.
    std::uint64_t too_small = 0;
    std::uint64_t enough = 1024 * mebibyte;
    ASSERT_FALSE(not_started(run_limited(row, enough, "alpha beta\n")));
    while (enough - too_small > page) {
        const std::uint64_t middle = (too_small + enough) / 2 / page * page;
        (not_started(run_limited(row, middle, "alpha beta\n")) ? too_small : enough) = middle;
    }
    EXPECT_EQ(run_limited(row, too_small, "alpha beta\n").exit_status, 127)
        << "just below " << enough << " bytes the loader should give up, not the program crash";

    // Names long enough that the memory runs out in either name, or only in the full name.
    const std::string first_name(4 * mebibyte, 'A');
    const std::string last_name(4 * mebibyte, 'B');
    const std::string input = first_name + " " + last_name + "\n";
    const std::string whole_dialogue = dialogue(first_name + " " + last_name);

    // Every page for the first megabyte, where the libraries set themselves up; then in steps
    // of a quarter more, until the dialogue has gone through three times.
    int completed = 0;
    int out_of_memory = 0;
    for (std::uint64_t limit = enough; completed < 3 && limit < 4096 * mebibyte;
         limit += limit < enough + mebibyte ? page : limit / 4) {
        SCOPED_TRACE(std::string(row.name) + " limited to " + std::to_string(limit) + " bytes");
        const Outcome outcome = run_limited(row, limit, input);
        ASSERT_FALSE(outcome.timed_out);
        if (runtime_could_not_throw(outcome)) {
            ASSERT_EQ(completed + out_of_memory, 0)
                << "the runtime failed above a limit that worked";
            continue;
        }
        ASSERT_EQ(outcome.signal, std::nullopt) << outcome.err;
        if (outcome.exit_status == 0) {
            EXPECT_EQ(outcome.err, "");
            EXPECT_TRUE(outcome.out == whole_dialogue) << "standard output is not the dialogue";
            ++completed;
        } else {
            ASSERT_EQ(outcome.exit_status, 1);
            EXPECT_EQ(outcome.err, "quillmark: out of memory\n");
            // Out of memory before the first prompt, or while reading or joining the names.
            EXPECT_TRUE(outcome.out.empty() || outcome.out == dialogue_without_report())
                << outcome.out.substr(0, 200);
            ++out_of_memory;
        }
    }
    EXPECT_EQ(completed, 3);
    EXPECT_GT(out_of_memory, 0);
}

INSTANTIATE_TEST_SUITE_P(, MemoryLimits,
                         ::testing::Values(LimitCase{"AddressSpace", &Options::address_space_limit},
                                           LimitCase{"Data", &Options::data_limit}),
                         RowName{});

}  // namespace
}  // namespace quillmark_test
