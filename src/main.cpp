// quillmark: greets the user, asks for a first and a last name, and prints the full name back.

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ios>
#include <iostream>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#else
#include <unistd.h>
#endif

// The program is its entry routine alone, one step after another, each checked where it can fail.
// NOLINTNEXTLINE(readability-function-cognitive-complexity)
int main(int argc, char* argv[])
{
#ifdef _WIN32
    // The C runtime opens the standard streams in text mode, which writes each line feed as CR
    // LF and ends the input at a Ctrl-Z byte. Pipes and files carry the bytes as they are, as on
    // any other system; a console keeps text mode, for Windows' own line editing and its Ctrl-Z
    // then Enter as the end of input.
    if (_isatty(_fileno(stdin)) == 0) {
        _setmode(_fileno(stdin), _O_BINARY);
    }
    if (_isatty(_fileno(stdout)) == 0) {
        _setmode(_fileno(stdout), _O_BINARY);
    }
    if (_isatty(_fileno(stderr)) == 0) {
        _setmode(_fileno(stderr), _O_BINARY);
    }
    // Both C runtimes of Windows, MinGW-w64's and MSVC's, name POSIX's write _write.
    const auto write_to = &_write;
#else
    const auto write_to = &write;
#endif
    const int error_fd = 2;

    // The command line takes --help and --version, exactly as spelt, and "--" to end the options;
    // any other argument is an error. As with GNU getopt, options count wherever they stand, so
    // an operand is refused only once every option has been seen.
    std::string_view asked;  // the text of --help or --version
    const char* usage_error = nullptr;
    std::optional<std::string_view> bad_argument;
    std::optional<std::string_view> operand;
    bool options_ended = false;
    for (const std::string_view argument :
         std::span(argv, static_cast<std::size_t>(argc)).subspan(argc > 0 ? 1 : 0)) {
        if (options_ended || argument == "-" || !argument.starts_with('-')) {
            operand = operand.value_or(argument);
        } else if (argument == "--") {
            options_ended = true;
        } else if (argument == "--help") {
            asked =
                "Usage: quillmark [OPTION]...\n"
                "Greet the user, ask for a first and a last name on standard input, and print\n"
                "the full name back on standard output.\n"
                "\n"
                "      --help     display this help and exit\n"
                "      --version  output version information and exit\n"
                "\n"
                "With no option, run the dialogue. Exit status: 0 if it ran to its end, 1 if\n"
                "input, output or memory failed, 2 for a wrong command line.\n"
                "Full documentation: man quillmark\n";
            break;
        } else if (argument == "--version") {
            asked = "quillmark " QUILLMARK_VERSION
                    "\n"
                    "Copyright (C) 2026 Quillmark developers\n"
                    "License MIT: <https://opensource.org/license/mit>.\n"
                    "This is free software: you are free to change and redistribute it.\n"
                    "There is NO WARRANTY, to the extent permitted by law.\n";
            break;
        } else {
            usage_error = "unrecognized option";
            bad_argument = argument;
            break;
        }
    }
    if (usage_error == nullptr && asked.empty() && operand) {
        usage_error = "extra operand";
        bad_argument = operand;
    }
    if (usage_error != nullptr) {
        // Composed on the stack and written at once, as every diagnostic is; a huge argument is
        // cut short.
        std::array<char, 2048> message{};
        const int length = std::snprintf(
            message.data(), message.size(),
            "quillmark: %s '%.*s'\nTry 'quillmark --help' for more information.\n", usage_error,
            static_cast<int>(std::min<std::size_t>(bad_argument->size(), 1024)),
            bad_argument->data());
        [[maybe_unused]] const auto written =
            write_to(error_fd, message.data(), static_cast<unsigned>(length));
        return 2;
    }

    // Untied from C stdio, libstdc++'s standard streams read and write through 8 KiB buffers of
    // their own instead of a byte at a time. (libc++'s always go through C stdio.)
    try {
        std::ios_base::sync_with_stdio(false);
    } catch (const std::bad_alloc&) {
        // The library may have left its standard streams half rebuilt, and the normal exit would
        // flush them: report on the descriptor itself and end at once. Should even this write
        // fail, the status still tells.
        constexpr std::string_view out_of_memory = "quillmark: out of memory\n";
        [[maybe_unused]] const auto written =
            write_to(error_fd, out_of_memory.data(), static_cast<unsigned>(out_of_memory.size()));
        std::_Exit(1);
    }

    if (!asked.empty()) {
        std::cout << asked << std::flush;
        if (!std::cout.bad() && std::ferror(stdout) == 0) {
            return 0;
        }
        std::array<char, 256> line{};
        const int length = std::snprintf(line.data(), line.size(),
                                         "quillmark: write error: %.200s\n", std::strerror(errno));
        [[maybe_unused]] const auto written =
            write_to(error_fd, line.data(), static_cast<unsigned>(length));
        return 1;
    }

    std::string user_first_name;
    std::string user_last_name;

    // Why each stream failed: errno right after the step in which the stream first failed,
    // before a step on the other stream can overwrite it. Each prompt is flushed by a step of
    // its own, so that no step both writes and reads.
    //
    // A failed write turns the C++ stream bad, or, where the library writes through C stdio,
    // may only set the C stream's error indicator: a line-buffered stream that fails to write a
    // line drops it and reports it written. Either way the C++ stream is made bad then, so that
    // it writes nothing more and a write that failed is never tried again.
    int input_errno = 0;
    int output_errno = 0;

    std::cout << "Welcome to Quillmark Part 1!\n\n";
    if (output_errno == 0 && (std::cout.bad() || std::ferror(stdout) != 0)) {
        output_errno = errno;
        std::cout.setstate(std::ios_base::badbit);
    }
    std::cout << "Please enter your first name: " << std::flush;
    if (output_errno == 0 && (std::cout.bad() || std::ferror(stdout) != 0)) {
        output_errno = errno;
        std::cout.setstate(std::ios_base::badbit);
    }
    std::cin >> user_first_name;
    std::cin.ignore(1, std::char_traits<char>::eof());
    // A read error turns the C++ stream bad, or, where the library reads through C stdio, sets
    // the C stream's error indicator and looks like the end of input to the C++ stream.
    if (input_errno == 0 && (std::cin.bad() || std::ferror(stdin) != 0)) {
        input_errno = errno;
    }
    std::cout << "Please enter your last name: " << std::flush;
    if (output_errno == 0 && (std::cout.bad() || std::ferror(stdout) != 0)) {
        output_errno = errno;
        std::cout.setstate(std::ios_base::badbit);
    }
    std::cin >> user_last_name;
    std::cin.ignore(1, std::char_traits<char>::eof());
    if (input_errno == 0 && (std::cin.bad() || std::ferror(stdin) != 0)) {
        input_errno = errno;
    }

    // A buffer of the C++ library's own may hold bytes read ahead of the last discarded
    // character: move a seekable input's offset to the byte after that character, so that the
    // next reader of the file goes on from there. C stdio gives back what it read ahead itself,
    // when the program exits.
    std::streambuf& input = *std::cin.rdbuf();
    const std::streampos input_used = input.pubseekoff(0, std::ios_base::cur, std::ios_base::in);
    if (input_used != std::streampos(-1)) {
        input.pubseekpos(input_used, std::ios_base::in);
    }

    // The input stream also turns bad when a name can no longer grow. ENOMEM in errno then tells
    // it from a read error: so glibc's malloc, under both libraries' operator new, leaves it, but
    // neither C++ nor the libraries promise it. The name being read may be cut short, so no name
    // is reported.
    const bool input_failed = std::cin.bad() || std::ferror(stdin) != 0;
    const bool read_failed = input_failed && input_errno != ENOMEM;
    bool out_of_memory = input_failed && input_errno == ENOMEM;
    if (!input_failed) {
        try {
            std::string user_full_name;
            user_full_name.reserve(user_first_name.size() + 1 + user_last_name.size());
            user_full_name.append(user_first_name).append(1, ' ').append(user_last_name);
            std::cout << "\n\n\nYour name is: " << user_full_name << "\n";
        } catch (const std::bad_alloc&) {
            out_of_memory = true;
        }
    }

    // Flush before any diagnostic, so that on a shared terminal the output comes first. A
    // stream that went bad flushes nothing, and keeps the errno of its first failure.
    std::cout.flush();
    if (output_errno == 0 && (std::cout.bad() || std::ferror(stdout) != 0)) {
        output_errno = errno;
        std::cout.setstate(std::ios_base::badbit);
    }
    const bool write_failed = std::cout.bad();

    // Each diagnostic is one line, composed on the stack (memory may have run out) and written
    // by one call, so that a pipe takes it whole or not at all and it never mixes with the line
    // of another program writing to the same place.
    const std::array<std::tuple<bool, const char*, std::optional<int>>, 3> diagnostics{{
        {read_failed, "read error: ", input_errno},
        {out_of_memory, "out of memory", std::nullopt},
        {write_failed, "write error: ", output_errno},
    }};
    for (const auto& [failed, what, error_number] : diagnostics) {
        if (failed) {
            std::array<char, 256> line{};
            const int length =
                std::snprintf(line.data(), line.size(), "quillmark: %s%.200s\n", what,
                              error_number ? std::strerror(*error_number) : "");
            [[maybe_unused]] const auto written =
                write_to(error_fd, line.data(), static_cast<unsigned>(length));
        }
    }
    return read_failed || out_of_memory || write_failed ? 1 : 0;
}
