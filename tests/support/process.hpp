// Starts the built program as a user or a script would, with real descriptors wired to its
// standard streams, and collects what it writes and how it ends.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "temp_file.hpp"

namespace quillmark_test {

using namespace std::chrono_literals;
using Duration = std::chrono::milliseconds;

// Where the child's standard input comes from.
struct Piped {};  // a pipe the test writes to
struct FromPath {
    std::string path;
};
struct FromDescriptor {
    int fd;  // the test's own descriptor, shared with the child (and so is its file offset)
};
struct Closed {};
using Input = std::variant<Piped, FromPath, FromDescriptor, Closed>;

// Where the child's standard output goes.
struct Captured {};
struct ToPath {
    std::string path;
};
struct ReaderGone {};  // a pipe whose reading end the test has closed
// A regular file that may grow to `bytes` and no further (RLIMIT_FSIZE): a write past that fails
// with EFBIG, as on a disk that has filled up. The outcome's `out` is what the file holds.
struct SizeLimitedFile {
    std::uint64_t bytes;
};
using Output = std::variant<Captured, ToPath, Closed, ReaderGone, SizeLimitedFile>;

struct Options {
    Input input = Piped{};
    Output output = Captured{};
    bool terminal = false;  // standard input and output on a pseudo-terminal instead
    std::vector<std::string> args;
    std::optional<std::vector<std::string>> environment;  // replaces the inherited one
    std::optional<std::uint64_t> address_space_limit;     // RLIMIT_AS in bytes
};

struct Outcome {
    std::string out;
    std::string err;
    std::optional<int> exit_status;  // set when the program exited
    std::optional<int> signal;       // set when a signal ended it
    bool timed_out = false;          // it was still running at the deadline and was killed
};

// A running program. Output is collected as it arrives; input is written as the pipe takes it.
class Process {
public:
    explicit Process(const Options& options = {});
    ~Process();
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    void send(std::string_view bytes);
    void close_input();

    // Collects output until standard output holds at least `size` bytes or the time is up, and
    // returns all of standard output so far.
    const std::string& await_output(std::size_t size, Duration limit = default_limit());

    // Collects output for the whole of `span` and returns what arrived in that time.
    std::string output_during(Duration span);

    bool has_exited();

    // Waits for the end, killing the program if it outlives the limit.
    Outcome finish(Duration limit = default_limit());

    // How long a test waits for something that should come at once, scaled for slow runs under
    // a sanitizer or valgrind.
    static Duration default_limit();
    static Duration scaled(Duration span);

private:
    bool pump(std::chrono::steady_clock::time_point deadline, bool until_exit,
              std::size_t out_size);
    void serve_streams(Duration slice);
    void send_some();
    void receive_some(int& fd, std::string& sink);
    bool reap(bool wait);

    pid_t pid_ = -1;
    int input_fd_ = -1;
    int output_fd_ = -1;
    int error_fd_ = -1;
    bool terminal_ = false;
    bool close_when_sent_ = false;
    std::string pending_input_;
    std::size_t input_sent_ = 0;           // how much of the pending input has been written
    std::optional<TempFile> output_file_;  // standard output, for a SizeLimitedFile
    Outcome outcome_;
    bool reaped_ = false;
};

// Runs the program to its end on `input` (when standard input is a pipe) and returns the outcome.
Outcome run(std::string_view input, const Options& options = {},
            Duration limit = Process::default_limit());

// The bytes the dialogue writes for a full name, from the banner to the report.
std::string dialogue(std::string_view full_name);
// The banner and the first prompt: all the dialogue writes before its first read.
std::string greeting();
// The banner and both prompts: all the dialogue writes when it reports no name.
std::string dialogue_without_report();

// The path of the built program.
const char* program_path();

}  // namespace quillmark_test
