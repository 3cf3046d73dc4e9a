#include "process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <sstream>
#include <system_error>
#include <thread>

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

Ends wire(const Input& input)
{
    return std::visit(
        Overloaded{[](Piped) { return make_pipe(true); },
                   [](const FromPath& from) { return Ends{open_path(from.path, O_RDONLY)}; },
                   [](FromDescriptor shared) { return Ends{fcntl(shared.fd, F_DUPFD_CLOEXEC, 3)}; },
                   [](Closed) {
                       return Ends{};
                   }},
        input);
}

Ends wire(const Output& output, const std::optional<TempFile>& file)
{
    return std::visit(Overloaded{[](Captured) { return make_pipe(false); },
                                 [](const ToPath& to) {
                                     return Ends{open_path(to.path, O_WRONLY | O_CREAT | O_TRUNC)};
                                 },
                                 [](Closed) { return Ends{}; },
                                 [](ReaderGone) {
                                     Ends ends = make_pipe(false);
                                     close_fd(ends.test);
                                     return ends;
                                 },
                                 [&file](SizeLimitedFile) {
                                     return Ends{fcntl(file->fd(), F_DUPFD_CLOEXEC, 3)};
                                 }},
                      output);
}

std::vector<std::string> split_words(const char* text)
{
    std::vector<std::string> words;
    std::istringstream stream(text == nullptr ? "" : text);
    for (std::string word; stream >> word;) {
        words.push_back(word);
    }
    return words;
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

// In the child between fork and exec: only async-signal-safe calls from here on.
[[noreturn]] void exec_child(const Options& options, Ends input, Ends output, int error_fd,
                             int status_fd, char** argv, char** envp)
{
    if (!options.terminal) {
        become(input.child, STDIN_FILENO);
        become(output.child, STDOUT_FILENO);
    }
    become(error_fd, STDERR_FILENO);
    close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
    static_cast<void>(signal(SIGPIPE, SIG_DFL));
    if (options.address_space_limit) {
        const rlimit limit{*options.address_space_limit, *options.address_space_limit};
        setrlimit(RLIMIT_AS, &limit);
    }
    if (const auto* file = std::get_if<SizeLimitedFile>(&options.output)) {
        // With SIGXFSZ ignored, a write past the limit fails with EFBIG instead of killing.
        static_cast<void>(signal(SIGXFSZ, SIG_IGN));
        const rlimit limit{file->bytes, file->bytes};
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    execvpe(argv[0], argv, envp);
    const int error = errno;
    // If even this write fails, the parent still sees the exec fail by status 127. (GCC does
    // not take a cast to void as ignoring a result that must not be ignored.)
    [[maybe_unused]] const ssize_t reported = write(status_fd, &error, sizeof error);
    _exit(127);
}

}  // namespace

Process::Process(const Options& options) : terminal_(options.terminal)
{
    occupy_standard_descriptors();
    // A child that exits before reading all its input must not kill the test with SIGPIPE.
    static_cast<void>(signal(SIGPIPE, SIG_IGN));

    std::vector<std::string> argv = split_words(std::getenv("QUILLMARK_TEST_LAUNCHER"));
    argv.emplace_back(program_path());
    argv.insert(argv.end(), options.args.begin(), options.args.end());
    std::vector<std::string> env;
    if (options.environment) {
        env = *options.environment;
    } else {
        for (char** entry = environ; *entry != nullptr; ++entry) {
            env.emplace_back(*entry);
        }
    }
    std::vector<char*> argv_pointers = pointers_to(argv);
    std::vector<char*> env_pointers = pointers_to(env);

    if (std::holds_alternative<SizeLimitedFile>(options.output)) {
        output_file_.emplace("");
    }
    Ends input = options.terminal ? Ends{} : wire(options.input);
    Ends output = options.terminal ? Ends{} : wire(options.output, output_file_);
    Ends error = make_pipe(false);
    Ends status = make_pipe(false);  // carries errno from the child if exec fails

    int terminal_fd = -1;
    pid_ = options.terminal ? forkpty(&terminal_fd, nullptr, nullptr, nullptr) : fork();
    if (pid_ < 0) {
        fail("fork");
    }
    if (pid_ == 0) {
        exec_child(options, input, output, error.child, status.child, argv_pointers.data(),
                   env_pointers.data());
    }
    for (Ends* ends : {&input, &output, &error, &status}) {
        close_fd(ends->child);
    }

    int exec_error = 0;
    const ssize_t got = read(status.test, &exec_error, sizeof exec_error);
    close_fd(status.test);
    input_fd_ = options.terminal ? terminal_fd : input.test;
    output_fd_ = options.terminal ? terminal_fd : output.test;
    error_fd_ = error.test;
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
    pump(Clock::now(), false, 0);
}

void Process::close_input()
{
    if (terminal_) {
        send("\x04");  // the terminal's end-of-file character, at the start of a line
        return;
    }
    close_when_sent_ = true;
    pump(Clock::now(), false, 0);
}

const std::string& Process::await_output(std::size_t size, Duration limit)
{
    pump(Clock::now() + limit, false, size);
    return outcome_.out;
}

std::string Process::output_during(Duration span)
{
    const std::size_t before = outcome_.out.size();
    pump(Clock::now() + span, false, std::string::npos);
    return outcome_.out.substr(before);
}

bool Process::has_exited()
{
    pump(Clock::now(), false, 0);
    return reap(false);
}

Outcome Process::finish(Duration limit)
{
    if (!pump(Clock::now() + limit, true, 0)) {
        kill(pid_, SIGKILL);
        outcome_.timed_out = true;
        reap(true);
    }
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
    const bool launched = std::getenv("QUILLMARK_TEST_LAUNCHER") != nullptr;
    const long factor = given > 0 ? given : (launched ? 20 : 1);
    return span * factor;
}

Duration Process::default_limit()
{
    return scaled(10s);
}

// Moves bytes between the test and the child until the child has written `out_size` bytes of
// standard output, or, with `until_exit`, until it has ended; false when the deadline came first.
bool Process::pump(Clock::time_point deadline, bool until_exit, std::size_t out_size)
{
    for (;;) {
        if (!until_exit && outcome_.out.size() >= out_size) {
            return true;
        }
        if (pending_input_.empty() && close_when_sent_ && input_fd_ != output_fd_) {
            close_fd(input_fd_);
        }
        const bool streams_done = output_fd_ < 0 && error_fd_ < 0;
        if (until_exit && streams_done && reap(false)) {
            return true;
        }
        const auto left = std::chrono::duration_cast<Duration>(deadline - Clock::now());
        if (left.count() < 0) {
            return false;
        }
        // Once the output is closed, only the exit is left to wait for: look again shortly.
        serve_streams(streams_done ? std::min(left, Duration(5)) : left);
    }
}

void Process::serve_streams(Duration slice)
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
    watch(output_fd_, POLLIN);
    watch(error_fd_, POLLIN);
    if (!pending_input_.empty()) {
        watch(input_fd_, POLLOUT);
    }
    if (watched.empty()) {
        std::this_thread::sleep_for(slice);
        return;
    }
    if (poll(watched.data(), watched.size(), static_cast<int>(slice.count())) < 0 &&
        errno != EINTR) {
        fail("poll");
    }
    for (const pollfd& entry : watched) {
        const bool ready = (entry.revents & (entry.events | POLLERR | POLLHUP)) != 0;
        if (ready && entry.fd == input_fd_ && !pending_input_.empty()) {
            send_some();
        }
        if (ready && entry.fd == output_fd_) {
            receive_some(output_fd_, outcome_.out);
        } else if (ready && entry.fd == error_fd_) {
            receive_some(error_fd_, outcome_.err);
        }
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
        sink.append(chunk.data(), static_cast<std::size_t>(got));
    } else if (got == 0 || (errno != EAGAIN && errno != EINTR)) {
        // The end of the stream; a terminal answers EIO once its last user has gone.
        if (fd == input_fd_) {
            input_fd_ = -1;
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
    return "Welcome to Quillmark Part 1!\n\n"
           "Please enter your first name: ";
}

std::string dialogue_without_report()
{
    return greeting() + "Please enter your last name: ";
}

std::string dialogue(std::string_view full_name)
{
    return dialogue_without_report() + "\n\n\nYour name is: " + std::string(full_name) + "\n";
}

const char* program_path()
{
    return QUILLMARK_PROGRAM;
}

}  // namespace quillmark_test
