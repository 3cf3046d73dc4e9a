// Names too long for the memory the program may use: it reports that it ran out of memory and
// fails, and never crashes or reports a name it could not hold whole.

#include <gtest/gtest.h>

#include <cstdlib>

#include "process.hpp"

namespace quillmark_test {
namespace {

constexpr std::uint64_t mebibyte = std::uint64_t{1} << 20;

// AddressSanitizer reserves terabytes of address space up front, so no limit leaves it room;
// GCC and Clang tell of it by different macros.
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

bool address_space_limits_work()
{
    return !address_sanitizer && std::getenv("QUILLMARK_TEST_LAUNCHER") == nullptr;
}

TEST(Memory, EveryLimitGivesTheWholeDialogueOrOutOfMemory)
{
    if (!address_space_limits_work()) {
        GTEST_SKIP() << "address-space limits do not work in this build";
    }
    const std::string first_name(24 * mebibyte, 'A');
    const std::string last_name(24 * mebibyte, 'B');
    const std::string input = first_name + " " + last_name + "\n";
    const std::string whole_dialogue = dialogue(first_name + " " + last_name);

    int completed = 0;
    int out_of_memory = 0;
    // From too little for the first name, through enough for the names but not for the full
    // name, to plenty.
    for (std::uint64_t limit = 16; limit <= 320; limit += 16) {
        SCOPED_TRACE("address space limited to " + std::to_string(limit) + " MiB");
        // A library that reads a byte at a time needs seconds for names this long, and more on
        // a busy machine; the test is about how the run ends, not how soon.
        const Outcome outcome =
            run(input, {.address_space_limit = limit * mebibyte}, Process::scaled(60s));
        ASSERT_FALSE(outcome.timed_out);
        ASSERT_EQ(outcome.signal, std::nullopt);
        if (outcome.exit_status == 0) {
            EXPECT_EQ(outcome.err, "");
            EXPECT_TRUE(outcome.out == whole_dialogue) << "standard output is not the dialogue";
            ++completed;
        } else {
            EXPECT_EQ(outcome.exit_status, 1);
            EXPECT_EQ(outcome.err, "quillmark: out of memory\n");
            EXPECT_EQ(outcome.out, dialogue_without_report());
            ++out_of_memory;
        }
    }
    EXPECT_GT(completed, 0);
    EXPECT_GT(out_of_memory, 0);
}

}  // namespace
}  // namespace quillmark_test
