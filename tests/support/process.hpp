// Starts the built program as a user or a script would, with real descriptors wired to its
// standard streams, and collects what it writes and how it ends.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "temp_file.hpp"
#include "texts.hpp"

namespace quillmark_test {

using namespace std::chrono_literals;
using Duration = std::chrono::milliseconds;

// Streams of either direction.
struct Closed {};
// A pseudo-terminal whose other side the test holds, as a terminal emulator does. The program is
// the leader of a session with it as its controlling terminal.
struct Terminal {};

// Where the child's standard input comes from.
struct Piped {};  // a pipe the test writes to
struct FromPath {
    std::string path;
};
struct FromDescriptor {
    int fd;  // the test's own descriptor, shared with the child (and so is its file offset)
};
// A TCP socket that was never connected: every read of it fails with ENOTCONN.
struct UnconnectedSocket {};
using Input = std::variant<Piped, FromPath, FromDescriptor, Closed, Terminal, UnconnectedSocket>;

// Where the child's standard output goes.
struct Captured {};
struct ToPath {
    std::string path;
};
struct AppendTo {
    std::string path;  // opened for appending, as by `2>>path`
};
struct ReaderGone {};  // a pipe whose reading end the test has closed
// A regular file that may grow to `bytes` and no further (RLIMIT_FSIZE): a write past that fails
// with EFBIG, as on a disk that has filled up. The outcome's `out` is what the file holds.
struct SizeLimitedFile {
    std::uint64_t bytes;
};
// A non-blocking pipe that the test has filled but for `room` bytes and does not read until
// `Process::drain_output` is called, or, on standard error, until the program has ended: a write
// that does not fit fails with EAGAIN. The outcome leaves out the test's own filling.
struct FullPipe {
    std::size_t room;
};
using Output = std::variant<Captured, ToPath, AppendTo, Closed, ReaderGone, SizeLimitedFile,
                            FullPipe, Terminal>;

struct Options {
    Input input = Piped{};
    Output output = Captured{};
    Output error = Captured{};          // Captured, ToPath, AppendTo or FullPipe
    bool error_to_output = false;       // standard error on standard output's descriptor instead
    bool ignore_hangup = false;         // SIGHUP ignored, as under nohup
    bool line_buffered_output = false;  // C stdio's standard output line-buffered (stdbuf -oL)
    std::vector<std::string> args;
    // A command line that sh runs instead of the program, in which `quillmark` runs the program
    // under test (behind its launcher): a user's command, as a README shows it.
    std::string shell_command;
    std::optional<std::vector<std::string>> environment;  // replaces the inherited one
    std::vector<std::string> added_environment;           // NAME=value, added to the environment
    std::optional<std::uint64_t> address_space_limit;     // RLIMIT_AS in bytes
    std::optional<std::uint64_t> data_limit;              // RLIMIT_DATA in bytes
};

struct Outcome {
    std::string out;
    std::string err;
    std::string screen;              // what a Terminal input showed, when the output is elsewhere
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
    // The end of the input: a closed pipe, or on a terminal the end-of-file character.
    void close_input();
    // Closes the test's side of the terminal, as a terminal emulator does when its window closes.
    void hang_up();

    // Collects output until standard output holds at least `size` bytes or the time is up, and
    // returns all of standard output so far.
    const std::string& await_output(std::size_t size, Duration limit = default_limit());

    // Collects what the terminal shows until it holds `text`, when the input is a Terminal and
    // the output goes elsewhere; returns all it showed so far.
    const std::string& await_screen(std::string_view text, Duration limit = default_limit());

    // Waits until the program has taken all input sent so far and sleeps in a read of standard
    // input: it waits for the user. Then returns all of standard output so far, and `waiting()`
    // tells whether that came before the time ran out. On a terminal the test cannot see whether
    // input is left: it must first see that the program took it, from the output or the echo.
    // Under Wine it sees only the first wait on a terminal: Wine's console taking it over.
    const std::string& await_input_wait(Duration limit = default_limit());
    [[nodiscard]] bool waiting() const { return waiting_; }

    // Starts reading a FullPipe, so that it empties.
    void drain_output();

    // Waits for the end, killing the program if it outlives the limit.
    Outcome finish(Duration limit = default_limit());

    // How long a test waits for something that should come at once, stretched for slow runs
    // under a launcher such as valgrind, or by QUILLMARK_TEST_TIME_SCALE.
    static Duration default_limit();
    static Duration scaled(Duration span);

private:
    bool pump(std::chrono::steady_clock::time_point deadline, const std::function<bool()>& done,
              bool until_exit = false, Duration slice = Duration::max());
    bool serve_streams(Duration slice);
    void take_what_is_there();
    void send_some();
    void receive_some(int& fd, std::string& sink);
    bool reap(bool wait);
    [[nodiscard]] bool sleeps_reading_input() const;
    [[nodiscard]] bool input_left() const;

    pid_t pid_ = -1;
    int input_fd_ = -1;
    int output_fd_ = -1;
    int error_fd_ = -1;
    int screen_fd_ = -1;  // the terminal, when only the input is on it
    bool input_is_terminal_ = false;
    bool close_when_sent_ = false;
    bool output_held_ = false;       // a FullPipe not yet drained
    bool error_held_ = false;        // the same on standard error
    std::size_t output_filler_ = 0;  // the bytes of a FullPipe that are the test's own
    std::size_t error_filler_ = 0;
    bool waiting_ = false;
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
// The prompt for the last name.
std::string last_prompt();
// The banner and both prompts: all the dialogue writes when it reports no name.
std::string dialogue_without_report();
// What the dialogue writes after the last name is read: the report of the full name.
std::string report(std::string_view full_name);
// What a terminal shows of output written to it: its line discipline turns each line feed into
// a carriage return and a line feed.
std::string on_terminal(std::string_view written);

// The path of the program under test.
const char* program_path();

// Makes the suite drive a statically linked program, which loads no library: it has no dynamic
// loader to give up when memory is short, and nothing can be preloaded into it.
void set_static_program(std::string_view path);
bool static_program();

// The command the program under test runs under, such as valgrind or Wine with its arguments:
// a program and its arguments, set once by the suite's main from its command line. Empty when the
// program runs directly.
void set_launcher(std::vector<std::string> command);
const std::vector<std::string>& launcher();

// Why this machine cannot show the suite that a program sleeps reading its input, or null when it
// can: the kernel shows it only to a process that may trace the program, which a hardened kernel
// may refuse (Yama's ptrace_scope 3).
const char* input_waits_unseen();

// Whether the program under test is a Windows build, which the suite runs under Wine.
inline constexpr bool windows_program = QUILLMARK_PROGRAM_IS_WINDOWS != 0;
// Whether it is another system's at all: Windows under Wine, or another architecture under
// qemu-user.
inline constexpr bool foreign_program = QUILLMARK_PROGRAM_IS_FOREIGN != 0;

}  // namespace quillmark_test
