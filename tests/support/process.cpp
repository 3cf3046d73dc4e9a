#include "process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <system_error>
#include <thread>
#include <utility>

namespace quillmark_test {
namespace {

using Clock = std::chrono::steady_clock;

template <typename... Handlers>
struct Overloaded : Handlers... {
    using Handlers::operator()...;
};
template <typename... Handlers>
Overloaded(Handlers...) -> Overloaded<Handlers...>;

[[noreturn]] void fail(const std::string& what)
{
    throw std::system_error(errno, std::generic_category(), what);
}

// The descriptors below must never take the numbers 0 to 2, or a child's standard stream could
// be one of them by accident; CI may start the tests with standard input closed.
void occupy_standard_descriptors()
{
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) == -1 && open("/dev/null", O_RDWR | O_CLOEXEC) == -1) {
            fail("cannot open /dev/null");
        }
    }
}

void close_fd(int& fd)
{
    if (fd >= 0) {
        close(fd);
        fd = -1;
    }
}

void set_nonblocking(int fd)
{
    if (fd >= 0 && fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK) != 0) {
        fail("fcntl");
    }
}

// One standard stream of the child: the descriptor it gets (none: the stream is closed) and
// the end the test keeps (none: the test does not take part).
struct Ends {
    int child = -1;
    int test = -1;
};

Ends make_pipe(bool child_reads)
{
    std::array<int, 2> ends{};
    if (pipe2(ends.data(), O_CLOEXEC) != 0) {
        fail("pipe2");
    }
    return child_reads ? Ends{ends[0], ends[1]} : Ends{ends[1], ends[0]};
}

int open_path(const std::string& path, int flags)
{
    const int fd = open(path.c_str(), flags | O_CLOEXEC, 0600);
    if (fd < 0) {
        fail("cannot open " + path);
    }
    return fd;
}

int duplicate(int fd)
{
    const int copy = fcntl(fd, F_DUPFD_CLOEXEC, 3);
    if (copy < 0) {
        fail("fcntl F_DUPFD_CLOEXEC");
    }
    return copy;
}

// A pipe of the smallest size the system gives, non-blocking on the child's side, filled from
// that side but for `room` bytes. Returns the pipe and how many bytes the test put in.
std::pair<Ends, std::size_t> make_full_pipe(std::size_t room)
{
    Ends ends = make_pipe(false);
    const int capacity = fcntl(ends.child, F_SETPIPE_SZ, 1);
    if (capacity < 0 || room > static_cast<std::size_t>(capacity)) {
        fail("fcntl F_SETPIPE_SZ");
    }
    set_nonblocking(ends.child);
    const std::string filler(static_cast<std::size_t>(capacity) - room, 'f');
    if (write(ends.child, filler.data(), filler.size()) != static_cast<ssize_t>(filler.size())) {
        fail("cannot fill the pipe");
    }
    return {ends, filler.size()};
}

// The modes a terminal emulator starts a shell with, set whatever the system's defaults are:
// lines edited and echoed, Enter's carriage return read as a line feed, each line feed shown as
// a carriage return and a line feed, and Ctrl-D the end of input.
void set_terminal_modes(int terminal)
{
    termios modes{};
    if (tcgetattr(terminal, &modes) != 0) {
        fail("tcgetattr");
    }
    const auto flags = [](auto... flag) {
        return static_cast<tcflag_t>((flag | ...));
    };
    modes.c_iflag = (modes.c_iflag & ~flags(INLCR, IGNCR, ISTRIP)) | flags(ICRNL);
    modes.c_oflag = (modes.c_oflag & ~flags(OCRNL, ONOCR, ONLRET, TABDLY)) | flags(OPOST, ONLCR);
    modes.c_lflag = (modes.c_lflag & ~flags(ECHONL, NOFLSH, TOSTOP)) | flags(ICANON, ECHO, ISIG);
    modes.c_cc[VEOF] = 4;  // Ctrl-D
    if (tcsetattr(terminal, TCSANOW, &modes) != 0) {
        fail("tcsetattr");
    }
}

// The pseudo-terminal's two sides, when a stream is a Terminal.
struct TerminalEnds {
    int master = -1;
    int slave = -1;
};

Ends wire(const Input& input, const TerminalEnds& terminal)
{
    return std::visit(
        Overloaded{[](Piped) { return make_pipe(true); },
                   [](const FromPath& from) { return Ends{open_path(from.path, O_RDONLY)}; },
                   [](FromDescriptor shared) { return Ends{duplicate(shared.fd)}; },
                   [](Closed) { return Ends{}; },
                   [&terminal](Terminal) {
                       return Ends{terminal.slave, terminal.master};
                   },
                   [](UnconnectedSocket) {
                       const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
                       if (fd < 0) {
                           fail("socket");
                       }
                       return Ends{fd};
                   }},
        input);
}

Ends wire(const Output& output, const std::optional<TempFile>& file, const TerminalEnds& terminal,
          std::size_t& filler)
{
    return std::visit(Overloaded{[](Captured) { return make_pipe(false); },
                                 [](const ToPath& to) {
                                     return Ends{open_path(to.path, O_WRONLY | O_CREAT | O_TRUNC)};
                                 },
                                 [](const AppendTo& to) {
                                     return Ends{open_path(to.path, O_WRONLY | O_CREAT | O_APPEND)};
                                 },
                                 [](Closed) { return Ends{}; },
                                 [](ReaderGone) {
                                     Ends ends = make_pipe(false);
                                     close_fd(ends.test);
                                     return ends;
                                 },
                                 [&file](SizeLimitedFile) { return Ends{duplicate(file->fd())}; },
                                 [&filler](FullPipe full) {
                                     auto [ends, put] = make_full_pipe(full.room);
                                     filler = put;
                                     return ends;
                                 },
                                 [&terminal](Terminal) {
                                     return Ends{terminal.slave, terminal.master};
                                 }},
                      output);
}

std::vector<std::string>& launcher_command()
{
    static std::vector<std::string> command;
    return command;
}

std::vector<char*> pointers_to(std::vector<std::string>& strings)
{
    std::vector<char*> pointers;
    pointers.reserve(strings.size() + 1);
    for (std::string& text : strings) {
        pointers.push_back(text.data());
    }
    pointers.push_back(nullptr);
    return pointers;
}

void become(int fd, int standard_fd)
{
    if (fd >= 0) {
        dup2(fd, standard_fd);
    } else {
        close(standard_fd);
    }
}

// A word for sh: in single quotes, each single quote in it written '\''.
std::string shell_word(std::string_view word)
{
    std::string quoted = "'";
    for (const char c : word) {
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

// The command that runs the program as the options ask: behind stdbuf and the launcher, or in sh.
std::vector<std::string> command_line(const Options& options)
{
    std::vector<std::string> argv;
    if (options.line_buffered_output) {
        // Set up before the launcher, so that it reaches the program through any exec.
        argv = {"stdbuf", "-oL"};
    }
    argv.insert(argv.end(), launcher().begin(), launcher().end());
    argv.emplace_back(program_path());
    argv.insert(argv.end(), options.args.begin(), options.args.end());
    if (!options.shell_command.empty()) {
        std::string command = "quillmark() {";
        for (const std::string& word : argv) {
            command += " " + shell_word(word);
        }
        argv = {"sh", "-c", command + " \"$@\"; }\n" + options.shell_command};
    }
    return argv;
}

void limit(int resource, std::optional<std::uint64_t> bytes)
{
    if (bytes) {
        const rlimit both{*bytes, *bytes};
        setrlimit(resource, &both);
    }
}

// In the child between fork and exec. The test runs on one thread, so the child is free to call
// what it likes; it keeps to system calls, and to execvpe, which searches PATH for a launcher.
[[noreturn]] void exec_child(const Options& options, Ends input, Ends output, Ends error,
                             TerminalEnds terminal, int status_fd, char** argv, char** envp)
{
    if (terminal.slave >= 0) {
        setsid();
        ioctl(terminal.slave, TIOCSCTTY, 0);
    }
    become(input.child, STDIN_FILENO);
    become(output.child, STDOUT_FILENO);
    become(options.error_to_output ? output.child : error.child, STDERR_FILENO);
    close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
    static_cast<void>(signal(SIGPIPE, SIG_DFL));
    static_cast<void>(signal(SIGHUP, options.ignore_hangup ? SIG_IGN : SIG_DFL));
    limit(RLIMIT_AS, options.address_space_limit);
    limit(RLIMIT_DATA, options.data_limit);
    if (const auto* file = std::get_if<SizeLimitedFile>(&options.output)) {
        // With SIGXFSZ ignored, a write past the limit fails with EFBIG instead of killing.
        static_cast<void>(signal(SIGXFSZ, SIG_IGN));
        limit(RLIMIT_FSIZE, file->bytes);
    }
    execvpe(argv[0], argv, envp);
    const int error_number = errno;
    // If even this write fails, the parent still sees the exec fail by status 127. (GCC does
    // not take a cast to void as ignoring a result that must not be ignored.)
    [[maybe_unused]] const ssize_t reported = write(status_fd, &error_number, sizeof error_number);
    _exit(127);
}

// Whether the kernel has the process asleep in read(0, ...): /proc/PID/syscall shows the call's
// number and arguments while it waits in one, and "running" otherwise, to a process allowed to
// trace it.
bool asleep_reading_input(pid_t pid)
{
    std::ifstream file("/proc/" + std::to_string(pid) + "/syscall");
    long number = -1;
    std::string first_argument;
    return file >> number >> first_argument && number == SYS_read && first_argument == "0x0";
}

}  // namespace

Process::Process(const Options& options)
    : input_is_terminal_(std::holds_alternative<Terminal>(options.input))
{
    occupy_standard_descriptors();
    // A child that exits before reading all its input must not kill the test with SIGPIPE.
    static_cast<void>(signal(SIGPIPE, SIG_IGN));

    std::vector<std::string> argv = command_line(options);
    std::vector<std::string> env;
    if (options.environment) {
        env = *options.environment;
    } else {
        for (char** entry = environ; *entry != nullptr; ++entry) {
            env.emplace_back(*entry);
        }
    }
    env.insert(env.end(), options.added_environment.begin(), options.added_environment.end());
    if (options.line_buffered_output) {
        // stdbuf preloads its library, and AddressSanitizer refuses to start after any other.
        env.emplace_back("ASAN_OPTIONS=verify_asan_link_order=0");
    }
    std::vector<char*> argv_pointers = pointers_to(argv);
    std::vector<char*> env_pointers = pointers_to(env);

    TerminalEnds terminal;
    if (input_is_terminal_ || std::holds_alternative<Terminal>(options.output)) {
        if (openpty(&terminal.master, &terminal.slave, nullptr, nullptr, nullptr) != 0) {
            fail("openpty");
        }
        set_terminal_modes(terminal.slave);
        fcntl(terminal.master, F_SETFD, FD_CLOEXEC);
        fcntl(terminal.slave, F_SETFD, FD_CLOEXEC);
    }
    if (std::holds_alternative<SizeLimitedFile>(options.output)) {
        output_file_.emplace("");
    }
    Ends input = wire(options.input, terminal);
    Ends output = wire(options.output, output_file_, terminal, output_filler_);
    output_held_ = std::holds_alternative<FullPipe>(options.output);
    Ends error = options.error_to_output
                     ? Ends{}
                     : wire(options.error, std::nullopt, terminal, error_filler_);
    error_held_ = !options.error_to_output && std::holds_alternative<FullPipe>(options.error);
    Ends status = make_pipe(false);  // carries errno from the child if exec fails

    pid_ = fork();
    if (pid_ < 0) {
        fail("fork");
    }
    if (pid_ == 0) {
        exec_child(options, input, output, error, terminal, status.child, argv_pointers.data(),
                   env_pointers.data());
    }
    close_fd(terminal.slave);
    for (Ends* ends : {&input, &output, &error, &status}) {
        if (ends->child != terminal.slave) {
            close_fd(ends->child);
        }
    }
    if (terminal.master >= 0 && input.test != terminal.master && output.test != terminal.master) {
        close_fd(terminal.master);
    }

    int exec_error = 0;
    const ssize_t got = read(status.test, &exec_error, sizeof exec_error);
    close_fd(status.test);
    input_fd_ = input.test;
    output_fd_ = output.test;
    error_fd_ = error.test;
    // The terminal echoes what is typed; when standard output goes elsewhere, that is all it shows.
    if (input_is_terminal_ && output_fd_ != input_fd_) {
        screen_fd_ = input_fd_;
    }
    for (const int fd : {input_fd_, output_fd_, error_fd_}) {
        set_nonblocking(fd);
    }
    if (got > 0) {
        errno = exec_error;
        fail("cannot start " + argv.front());
    }
}

Process::~Process()
{
    if (!reaped_) {
        kill(pid_, SIGKILL);
        reap(true);
    }
    if (input_fd_ != output_fd_) {
        close_fd(input_fd_);
    }
    close_fd(output_fd_);
    close_fd(error_fd_);
}

void Process::send(std::string_view bytes)
{
    pending_input_.append(bytes);
    take_what_is_there();
}

void Process::close_input()
{
    if (input_is_terminal_) {
        send("\x04");  // the terminal's end-of-file character, at the start of a line
        return;
    }
    close_when_sent_ = true;
    take_what_is_there();
}

void Process::hang_up()
{
    take_what_is_there();
    if (output_fd_ == input_fd_) {
        output_fd_ = -1;
    }
    if (screen_fd_ == input_fd_) {
        screen_fd_ = -1;
    }
    close_fd(input_fd_);
}

const std::string& Process::await_output(std::size_t size, Duration limit)
{
    pump(Clock::now() + limit, [&] { return outcome_.out.size() >= size; });
    return outcome_.out;
}

const std::string& Process::await_screen(std::string_view text, Duration limit)
{
    pump(Clock::now() + limit, [&] { return outcome_.screen.find(text) != std::string::npos; });
    return outcome_.screen;
}

const std::string& Process::await_input_wait(Duration limit)
{
    // The kernel tells of no change of the program's state: look again every millisecond.
    const auto waits = [this] {
        return pending_input_.empty() && !input_left() && sleeps_reading_input();
    };
    waiting_ = pump(Clock::now() + limit, waits, false, Duration(1));
    // Whatever the program wrote before that read is in the pipe by now.
    take_what_is_there();
    return outcome_.out;
}

void Process::drain_output()
{
    output_held_ = false;
    take_what_is_there();
}

Outcome Process::finish(Duration limit)
{
    const auto deadline = Clock::now() + limit;
    if (!pump(
            deadline, [] { return true; }, true)) {
        kill(pid_, SIGKILL);
        outcome_.timed_out = true;
        reap(true);
    }
    // What is left in a pipe held full: the program has ended, so all of it is there.
    output_held_ = false;
    error_held_ = false;
    pump(deadline, [this] { return output_fd_ < 0 && error_fd_ < 0; });
    if (output_file_) {
        outcome_.out = output_file_->content();
    }
    return outcome_;
}

Duration Process::scaled(Duration span)
{
    // A program run under a launcher such as valgrind is many times slower.
    const char* scale = std::getenv("QUILLMARK_TEST_TIME_SCALE");
    const long given = scale == nullptr ? 0 : std::strtol(scale, nullptr, 10);
    const long factor = given > 0 ? given : (launcher().empty() ? 1 : 20);
    return span * factor;
}

Duration Process::default_limit()
{
    return scaled(10s);
}

// Whether the program waits in a read of its standard input.
bool Process::sleeps_reading_input() const
{
    // Under Wine a Windows program reads a terminal through Wine's console, which takes the
    // terminal out of canonical mode once the program first reads it, and edits lines itself.
    if (windows_program && input_is_terminal_) {
        termios modes{};
        return tcgetattr(input_fd_, &modes) == 0 && (modes.c_lflag & ICANON) == 0;
    }
    return asleep_reading_input(pid_);
}

const char* input_waits_unseen()
{
    // A child of the suite's own, asleep reading a pipe that nothing writes to until it has been
    // looked at.
    static const char* const reason = []() -> const char* {
        std::array<int, 2> ends{};
        if (pipe2(ends.data(), O_CLOEXEC) != 0) {
            fail("pipe2");
        }
        const pid_t child = fork();
        if (child < 0) {
            fail("fork");
        }
        if (child == 0) {
            dup2(ends[0], STDIN_FILENO);
            char byte = 0;
            _exit(read(STDIN_FILENO, &byte, 1) == 1 ? 0 : 1);
        }
        const auto deadline = std::chrono::steady_clock::now() + Process::scaled(5s);
        bool seen = false;
        while (!seen && std::chrono::steady_clock::now() < deadline) {
            seen = asleep_reading_input(child);
            std::this_thread::sleep_for(1ms);
        }
        static_cast<void>(write(ends[1], "x", 1));
        close(ends[0]);
        close(ends[1]);
        waitpid(child, nullptr, 0);
        return seen ? nullptr
                    : "this kernel does not show the suite which system call a program sleeps "
                      "in (/proc/PID/syscall), as a hardened one may refuse";
    }();
    return reason;
}

// Whether input the test sent still waits in the pipe.
bool Process::input_left() const
{
    int queued = 0;
    return !input_is_terminal_ && input_fd_ >= 0 && ioctl(input_fd_, FIONREAD, &queued) == 0 &&
           queued > 0;
}

// Moves bytes between the test and the child until `done` holds, or, with `until_exit`, until the
// child has ended as well; false when the deadline came first. Each look at the streams waits for
// them at most `slice`.
bool Process::pump(Clock::time_point deadline, const std::function<bool()>& done, bool until_exit,
                   Duration slice)
{
    for (;;) {
        if (pending_input_.empty() && close_when_sent_ && input_fd_ != output_fd_) {
            close_fd(input_fd_);
        }
        const bool streams_done =
            (output_fd_ < 0 || output_held_) && (error_fd_ < 0 || error_held_) && screen_fd_ < 0;
        if (done() && (!until_exit || (streams_done && reap(false)))) {
            return true;
        }
        const auto left = std::chrono::duration_cast<Duration>(deadline - Clock::now());
        if (left.count() < 0) {
            return false;
        }
        // Once the output is closed, only the exit is left to wait for: look again shortly.
        serve_streams(std::min({left, slice, streams_done ? Duration(5) : left}));
    }
}

bool Process::serve_streams(Duration slice)
{
    std::vector<pollfd> watched;
    const auto watch = [&watched](int fd, short events) {
        const auto same = [fd](const pollfd& entry) {
            return entry.fd == fd;
        };
        if (const auto found = std::find_if(watched.begin(), watched.end(), same);
            found != watched.end()) {
            found->events = static_cast<short>(found->events | events);
        } else if (fd >= 0) {
            watched.push_back({fd, events, 0});
        }
    };
    if (!output_held_) {
        watch(output_fd_, POLLIN);
    }
    if (!error_held_) {
        watch(error_fd_, POLLIN);
    }
    if (!pending_input_.empty()) {
        watch(input_fd_, POLLOUT);
    }
    watch(screen_fd_, POLLIN);
    if (watched.empty()) {
        std::this_thread::sleep_for(slice);
        return false;
    }
    const int ready_count = poll(watched.data(), watched.size(), static_cast<int>(slice.count()));
    if (ready_count < 0 && errno != EINTR) {
        fail("poll");
    }
    for (const pollfd& entry : watched) {
        const bool ready = (entry.revents & (entry.events | POLLERR | POLLHUP)) != 0;
        if (ready && entry.fd == input_fd_ && !pending_input_.empty()) {
            send_some();
        }
        if (!ready || (entry.events & POLLIN) == 0) {
            continue;
        }
        if (entry.fd == output_fd_) {
            receive_some(output_fd_, outcome_.out);
        } else if (entry.fd == error_fd_) {
            receive_some(error_fd_, outcome_.err);
        } else if (entry.fd == screen_fd_) {
            receive_some(screen_fd_, outcome_.screen);
        }
    }
    return ready_count > 0;
}

// Moves what can move now, without waiting.
void Process::take_what_is_there()
{
    while (serve_streams(Duration(0))) {
    }
}

void Process::send_some()
{
    const std::string_view unsent = std::string_view(pending_input_).substr(input_sent_);
    const ssize_t put =
        write(input_fd_, unsent.data(), std::min<std::size_t>(unsent.size(), 1 << 16));
    if (put > 0) {
        input_sent_ += static_cast<std::size_t>(put);
    }
    if (input_sent_ == pending_input_.size() || (put < 0 && errno != EAGAIN && errno != EINTR)) {
        // All sent, or the child no longer reads and what is left is lost.
        pending_input_.clear();
        input_sent_ = 0;
    }
}

void Process::receive_some(int& fd, std::string& sink)
{
    std::array<char, 1 << 16> chunk{};
    const ssize_t got = read(fd, chunk.data(), chunk.size());
    if (got > 0) {
        auto received = std::string_view(chunk.data(), static_cast<std::size_t>(got));
        // The filling of a FullPipe comes first, and is not the program's.
        std::size_t no_filler = 0;
        std::size_t& filler = fd == output_fd_  ? output_filler_
                              : fd == error_fd_ ? error_filler_
                                                : no_filler;
        const std::size_t own = std::min(filler, received.size());
        received.remove_prefix(own);
        filler -= own;
        sink.append(received);
    } else if (got == 0 || (errno != EAGAIN && errno != EINTR)) {
        // The end of the stream; a terminal answers EIO once its last user has gone.
        for (int* same : {&input_fd_, &screen_fd_}) {
            if (*same == fd && same != &fd) {
                *same = -1;
            }
        }
        close_fd(fd);
    }
}

bool Process::reap(bool wait)
{
    if (reaped_) {
        return true;
    }
    int status = 0;
    if (waitpid(pid_, &status, wait ? 0 : WNOHANG) != pid_) {
        return false;
    }
    reaped_ = true;
    if (WIFEXITED(status)) {
        outcome_.exit_status = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        outcome_.signal = WTERMSIG(status);
    }
    return true;
}

Outcome run(std::string_view input, const Options& options, Duration limit)
{
    Process process(options);
    process.send(input);
    process.close_input();
    return process.finish(limit);
}

std::string greeting()
{
    return std::string(text::banner) + std::string(text::first_prompt);
}

std::string last_prompt()
{
    return std::string(text::last_prompt);
}

std::string dialogue_without_report()
{
    return greeting() + last_prompt();
}

std::string report(std::string_view full_name)
{
    return std::string(text::report) + std::string(full_name) + "\n";
}

std::string dialogue(std::string_view full_name)
{
    return dialogue_without_report() + report(full_name);
}

std::string on_terminal(std::string_view written)
{
    std::string shown;
    for (const char byte : written) {
        shown += byte == '\n' ? "\r\n" : std::string(1, byte);
    }
    return shown;
}

std::string& static_program_path()
{
    static std::string path;
    return path;
}

const char* program_path()
{
    return static_program() ? static_program_path().c_str() : QUILLMARK_PROGRAM;
}

void set_static_program(std::string_view path)
{
    static_program_path() = path;
}

bool static_program()
{
    return !static_program_path().empty();
}

void set_launcher(std::vector<std::string> command)
{
    launcher_command() = std::move(command);
}

const std::vector<std::string>& launcher()
{
    return launcher_command();
}

}  // namespace quillmark_test
