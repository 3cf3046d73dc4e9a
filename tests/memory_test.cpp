// Too little memory, from the least with which the program starts at all to plenty: it reports
// that it ran out of memory and fails, and never crashes or reports a name it could not hold
// whole.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <system_error>

#include "cases.hpp"
#include "process.hpp"
#include "temp_file.hpp"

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
    return !address_sanitizer && launcher().empty();
}

Outcome run_limited(const LimitCase& row, std::uint64_t bytes, std::string_view input,
                    const Options& given = {})
{
    Options options = given;
    options.*row.limit = bytes;
    try {
        return run(input, options);
    } catch (const std::system_error&) {
        return Outcome{};  // the kernel refused the exec itself: the program neither exited nor
                           // was signalled
    }
}

// Every diagnostic of the program is one line that starts with its name; what else reaches
// standard error comes from the loader, the C library or the C++ runtime.
bool in_programs_words(const std::string& err)
{
    return err.starts_with("quillmark: ");
}

// Whether the program's own code ran: only it writes on standard output (the banner comes first)
// or a diagnostic in its own words. The loader and the C library's start-up do neither.
bool program_ran(const Outcome& outcome)
{
    return !outcome.out.empty() || in_programs_words(outcome.err);
}

// Whether the platform could not start the program for want of memory, before the program's
// code ran: the exec refused, the loader or a static program's start-up giving up with status
// 127 in words of its own (these change with the C library's version, so none is relied on), or
// the kernel or a start-up's error path ending it by SIGSEGV or SIGKILL.
bool platform_could_not_start(const Outcome& outcome)
{
    if (program_ran(outcome) || outcome.timed_out) {
        return false;
    }
    if (!outcome.exit_status && !outcome.signal) {
        return true;  // the exec was refused
    }
    const int signal = outcome.signal.value_or(0);
    return outcome.exit_status == 127 || signal == SIGSEGV || signal == SIGKILL;
}

// With no memory left for the exception that would report it, the C++ runtime ends the program
// through std::terminate, before the program could write anything.
bool runtime_could_not_throw(const Outcome& outcome)
{
    return outcome.signal == SIGABRT && !program_ran(outcome);
}

// How near the least limit at which the program's code runs the platform may still give up: what
// the loader needs moves by a few pages from run to run, with the layout that address-space
// randomization picks and with the size of the environment.
constexpr std::uint64_t start_up_slack = 64 * page;

// How a run with too little memory somewhere may end, when it is the program's own ending.
enum class Ending { completed, out_of_memory_at_set_up, out_of_memory_later };

// Checks that the run gave the whole dialogue, or reported that it ran out of memory and wrote
// at most the banner and both prompts: never a crash, and never a name it could not hold whole.
Ending expect_whole_dialogue_or_out_of_memory(const Outcome& outcome,
                                              const std::string& whole_dialogue)
{
    EXPECT_FALSE(outcome.timed_out);
    EXPECT_EQ(outcome.signal, std::nullopt) << outcome.err;
    if (outcome.exit_status == 0) {
        EXPECT_EQ(outcome.err, "");
        EXPECT_TRUE(outcome.out == whole_dialogue) << "standard output is not the dialogue";
        return Ending::completed;
    }
    EXPECT_EQ(outcome.exit_status, 1);
    EXPECT_EQ(outcome.err, text::out_of_memory);
    // Out of memory before the first prompt, or while reading or joining the names.
    EXPECT_TRUE(outcome.out.empty() || outcome.out == dialogue_without_report())
        << outcome.out.substr(0, 200);
    return outcome.out.empty() ? Ending::out_of_memory_at_set_up : Ending::out_of_memory_later;
}

// The least limit, to a page, above `low` at which `ran_through` holds of the run, found by
// halving: it is taken to hold at `high` and at every limit above the least.
std::uint64_t least_limit(std::uint64_t low, std::uint64_t high,
                          const std::function<bool(std::uint64_t)>& ran_through)
{
    while (high - low > page) {
        const std::uint64_t middle = (low + high) / 2 / page * page;
        (ran_through(middle) ? high : low) = middle;
    }
    return high;
}

class MemoryLimits : public ::testing::TestWithParam<LimitCase> {
protected:
    void SetUp() override
    {
        QUILLMARK_SKIP_UNDER_WINE(
            "Windows has no such limits, and under Wine they fall on Wine itself");
        if (!memory_limits_work()) {
            GTEST_SKIP() << "memory limits do not work in this build: AddressSanitizer's "
                            "reservations, or a launcher (valgrind, qemu-user) they fall on too";
        }
    }

    // The least limit, to a page, at which the program's own code runs, as its output or its
    // diagnostic shows. Below it the platform must give up or the runtime end the program, and
    // the program never crash; since the least moves by a page or two from run to run, a run
    // just below it may also be the program's own, whole.
    static std::uint64_t least_to_start()
    {
        const LimitCase& row = GetParam();
        const std::string input = "alpha beta\n";
        const auto runs = [&](std::uint64_t limit) {
            return program_ran(run_limited(row, limit, input));
        };
        EXPECT_TRUE(runs(1024 * mebibyte));
        const std::uint64_t least = least_limit(0, 1024 * mebibyte, runs);
        // Below it, every page of the first 64 and then every 16th further down.
        for (std::uint64_t limit = least - page; limit > 0;
             limit -= limit + 64 * page > least ? page : std::min(limit, 16 * page)) {
            SCOPED_TRACE("limited to " + std::to_string(limit) + " bytes, " +
                         std::to_string(least) + " being the least at which the program ran");
            const Outcome outcome = run_limited(row, limit, input);
            if (platform_could_not_start(outcome) || runtime_could_not_throw(outcome)) {
                continue;
            }
            EXPECT_LT(least - limit, start_up_slack) << "the program ran far below the least";
            expect_whole_dialogue_or_out_of_memory(outcome, dialogue("alpha beta"));
        }
        return least;
    }
};

TEST_P(MemoryLimits, GiveTheWholeDialogueOrOutOfMemory)
{
    const LimitCase& row = GetParam();
    const std::uint64_t enough = least_to_start();

    // Names long enough that the memory runs out in either name, or in the full name.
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
        if (platform_could_not_start(outcome) || runtime_could_not_throw(outcome)) {
            ASSERT_LT(limit - enough, start_up_slack)
                << "the platform or the runtime gave up well above the least limit at which the "
                   "program ran: status "
                << outcome.exit_status.value_or(-1) << ", signal " << outcome.signal.value_or(0)
                << ", standard error: " << outcome.err;
            continue;
        }
        const Ending ending = expect_whole_dialogue_or_out_of_memory(outcome, whole_dialogue);
        ASSERT_FALSE(HasFailure());
        (ending == Ending::completed ? completed : out_of_memory) += 1;
    }
    EXPECT_EQ(completed, 3);
    EXPECT_GT(out_of_memory, 0);
}

// A refused command line needs no memory beyond the platform's start-up: at any limit it gives
// its usage error, or the platform cannot start the program at all. The streams are set up only
// for what writes through them, so nothing there can fail or end it in the C++ runtime.
TEST_P(MemoryLimits, RefusedCommandLineGivesItsUsageErrorOrNeverStarts)
{
    const LimitCase& row = GetParam();
    const std::uint64_t enough = least_to_start();
    const std::uint64_t lowest = enough > 2 * start_up_slack ? enough - 2 * start_up_slack : page;
    for (std::uint64_t limit = lowest; limit <= enough + start_up_slack; limit += page) {
        SCOPED_TRACE("limited to " + std::to_string(limit) + " bytes");
        const Outcome outcome = run_limited(row, limit, "", {.args = {"--frobnicate"}});
        if (platform_could_not_start(outcome)) {
            continue;
        }
        EXPECT_EQ(outcome.err, text::unrecognized_option("'--frobnicate'"));
        EXPECT_EQ(outcome.exit_status, 2);
        ASSERT_FALSE(HasFailure());
    }
}

// Where both names fit and the full name does not. Reading a name holds at most its old and its
// new buffer (the buffer doubles as the name grows: about 4 and 8 MiB for this first name) and
// joining needs the first name twice (8 and 8 MiB), so the least limit at which the dialogue
// completes is set by the join, and in the pages below it both names were read whole. From a
// file the buffers grow alike on every run.
TEST_P(MemoryLimits, OnlyTheFullNameDoesNotFit)
{
    const LimitCase& row = GetParam();
    const std::uint64_t enough = least_to_start();
    const std::string first_name(8 * mebibyte - kibibyte, 'A');
    const TempFile names(first_name + "\nbeta\n");
    const std::string whole_dialogue = dialogue(first_name + " beta");
    const auto run_from_file = [&](std::uint64_t limit, Output output) {
        lseek(names.fd(), 0, SEEK_SET);
        return run_limited(row, limit, "",
                           {.input = FromDescriptor{names.fd()}, .output = std::move(output)});
    };

    // Standard output as usual: just below the least limit the full name is out of memory.
    const std::uint64_t joined = least_limit(enough, 1024 * mebibyte, [&](std::uint64_t limit) {
        const Outcome outcome = run_from_file(limit, Captured{});
        return outcome.exit_status == 0 && outcome.out == whole_dialogue;
    });
    for (std::uint64_t below = 1; below <= 8; ++below) {
        SCOPED_TRACE(std::to_string(below) + " pages below " + std::to_string(joined) + " bytes");
        const Outcome outcome = run_from_file(joined - below * page, Captured{});
        EXPECT_EQ(expect_whole_dialogue_or_out_of_memory(outcome, whole_dialogue),
                  Ending::out_of_memory_later);
    }

    // Standard output full as well: both failures, each reported, in the order they happened.
    const std::string write_error = text::write_error("No space left on device");
    const std::uint64_t joined_unwritten =
        least_limit(enough, 1024 * mebibyte, [&](std::uint64_t limit) {
            return run_from_file(limit, ToPath{"/dev/full"}).err == write_error;
        });
    const Outcome outcome = run_from_file(joined_unwritten - page, ToPath{"/dev/full"});
    EXPECT_EQ(outcome.err, std::string(text::out_of_memory) + write_error);
    EXPECT_EQ(outcome.exit_status, 1);
}

INSTANTIATE_TEST_SUITE_P(, MemoryLimits,
                         ::testing::Values(LimitCase{"AddressSpace", &Options::address_space_limit},
                                           LimitCase{"Data", &Options::data_limit}),
                         RowName{});

// Every allocation the program makes, failed one at a time by a preloaded allocator: that
// reaches allocations no resource limit can single out, such as those of the streams' set-up.
TEST(FailedAllocations, GiveTheWholeDialogueOrOutOfMemory)
{
    QUILLMARK_SKIP_UNDER_WINE("a Windows program cannot load a Linux library");
#ifdef QUILLMARK_TEST_FAIL_ALLOCATION
    if (!memory_limits_work() || static_program()) {
        GTEST_SKIP() << "the allocator cannot be replaced in this build, or a static program";
    }
    // Longer than a string holds without allocating, so that each name and the join allocate.
    const std::string first_name = "Bartholomew-Christopher-Montgomery";
    const std::string last_name = "Featherstonehaugh-Cholmondeley";
    const std::string full_name = first_name + " " + last_name;
    const std::string input = full_name + "\n";
    const std::string whole_dialogue = dialogue(full_name);
    const TempFile count_file("");
    const std::string count_path = count_file.path();
    // LD_PRELOAD splits its value at spaces and colons, which the build's path may hold: the
    // program loads the allocator through a descriptor of the test's own instead.
    const Descriptor allocator(open(QUILLMARK_TEST_FAIL_ALLOCATION, O_RDONLY | O_CLOEXEC));
    ASSERT_GE(allocator.fd(), 0) << "cannot open " << QUILLMARK_TEST_FAIL_ALLOCATION;

    int at_set_up = 0;
    int later = 0;
    for (unsigned long failing = 1;; ++failing) {
        SCOPED_TRACE("allocation " + std::to_string(failing) + " failed");
        ASSERT_LT(failing, 10000U) << "the count of allocations never ends";
        ASSERT_EQ(ftruncate(count_file.fd(), 0), 0);
        const Outcome outcome = run(
            input, {.added_environment = {"LD_PRELOAD=" + allocator.path(),
                                          "QUILLMARK_FAIL_ALLOCATION=" + std::to_string(failing),
                                          "QUILLMARK_COUNT_ALLOCATIONS=" + count_path}});
        const Ending ending = expect_whole_dialogue_or_out_of_memory(outcome, whole_dialogue);
        ASSERT_FALSE(HasFailure());
        at_set_up += ending == Ending::out_of_memory_at_set_up ? 1 : 0;
        later += ending == Ending::out_of_memory_later ? 1 : 0;
        // A run that ends normally counts its allocations: when there were fewer, none failed.
        std::ifstream count(count_path);
        if (unsigned long made = 0; count >> made && made < failing) {
            break;
        }
    }
    EXPECT_GT(later, 0) << "no failure while the names were read or joined";
    // libstdc++ gives its standard streams buffers of their own when they are untied from C
    // stdio; libc++'s have none to allocate.
#ifdef __GLIBCXX__
    EXPECT_GT(at_set_up, 0) << "no failure while the standard streams were set up";
#else
    EXPECT_EQ(at_set_up, 0)
        << "a failure before the first prompt on a library that sets up nothing";
#endif
#else
    GTEST_SKIP() << "the program under test is not this build's";
#endif
}

// How much memory the join needs beside the reading of the names. Reading a name holds at most
// its last buffer and the one before, half as large, as the buffer doubles with the name; the
// join holds that last buffer and the full name, sized once, about the name's size. So the join
// needs at most half the name more than the reading did, and less the larger the last buffer: a
// join that let the full name grow as it went would need twice the name more. That the names
// were read whole shows in the offset of the file they came from, which the program leaves past
// them whether the join then fits or not.
TEST_P(MemoryLimits, JoiningNeedsAtMostHalfTheNameMoreThanReading)
{
    const LimitCase& row = GetParam();
    const std::string first_name(8 * mebibyte - kibibyte, 'A');
    // Longer than the few bytes a buffer may have to spare, so that a full name grown as it went
    // would grow past the first name.
    const std::string last_name = "Featherstonehaugh-Cholmondeley-Beauchamp";
    const std::string input = first_name + "\n" + last_name + "\n";
    const TempFile names(input);
    const std::string whole_dialogue = dialogue(first_name + " " + last_name);
    const auto run_from_file = [&](std::uint64_t limit) {
        lseek(names.fd(), 0, SEEK_SET);
        return run_limited(row, limit, "", {.input = FromDescriptor{names.fd()}});
    };
    const std::uint64_t read = least_limit(0, 1024 * mebibyte, [&](std::uint64_t limit) {
        run_from_file(limit);
        return lseek(names.fd(), 0, SEEK_CUR) == static_cast<off_t>(input.size());
    });
    const std::uint64_t joined =
        least_limit(read - page, 1024 * mebibyte, [&](std::uint64_t limit) {
            const Outcome outcome = run_from_file(limit);
            return outcome.exit_status == 0 && outcome.out == whole_dialogue;
        });
    // A few pages for the allocator's own and the rounding of each buffer to pages.
    EXPECT_LE(joined, read + first_name.size() / 2 + 4 * page)
        << "the names are read within " << read << " bytes, and joined within " << joined;
}

}  // namespace
}  // namespace quillmark_test
