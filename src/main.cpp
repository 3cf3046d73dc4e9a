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
        // The argument is named on one line that cannot drive a terminal: between single quotes
        // as it is, or, once it holds a quote, a control character or a byte that is not UTF-8,
        // in the shell's $'...' form with each such byte escaped. Of a long one, no more than
        // `room` bytes are shown, up to the end of a character, and "..." marks the cut.
        const std::string_view argument = *bad_argument;
        constexpr std::size_t room = 1024;
        std::array<char, room> shown{};
        std::size_t shown_size = 0;
        std::size_t taken = 0;  // bytes of the argument shown
        bool escaped = false;
        for (const bool escaping : {false, true}) {
            shown_size = 0;
            taken = 0;
            while (taken < argument.size()) {
                const std::string_view rest = argument.substr(taken);
                const auto lead = static_cast<unsigned char>(rest[0]);
                // The length of the UTF-8 character that starts here, or 1 for a byte that
                // starts none, and the least and the most its second byte may be.
                const std::size_t length = lead < 0xc2 ? 1 : lead < 0xe0 ? 2 : lead < 0xf0 ? 3 : 4;
                const unsigned least = lead == 0xe0 ? 0xa0 : lead == 0xf0 ? 0x90 : 0x80;
                const unsigned most = lead == 0xed ? 0x9f : lead == 0xf4 ? 0x8f : 0xbf;
                bool valid = lead < 0x80 || (lead >= 0xc2 && lead <= 0xf4 && rest.size() >= length);
                for (std::size_t index = 1; valid && index < length; ++index) {
                    const auto next = static_cast<unsigned char>(rest[index]);
                    valid =
                        next >= (index == 1 ? least : 0x80) && next <= (index == 1 ? most : 0xbf);
                }
                const std::string_view character = rest.substr(0, valid ? length : 1);
                // C0 and C1 controls and DEL; a byte of no character is escaped alone.
                const bool control =
                    lead < 0x20 || lead == 0x7f ||
                    (valid && lead == 0xc2 && static_cast<unsigned char>(rest[1]) < 0xa0);
                if (!escaping && (control || !valid || lead == '\'')) {
                    escaped = true;
                    break;
                }
                // The character as shown: itself, a quote or a backslash after a backslash, a
                // named escape (\a to \r), or each byte as \xHH.
                std::array<char, 16> form{};
                std::size_t form_size = 0;
                constexpr std::string_view named = "abtnvfr";
                constexpr std::string_view hex = "0123456789abcdef";
                if (control || !valid) {
                    for (const char byte : character) {
                        const auto value = static_cast<unsigned char>(byte);
                        form[form_size++] = '\\';
                        if (value >= '\a' && value <= '\r') {
                            form[form_size++] = named[value - '\a'];
                        } else {
                            form[form_size++] = 'x';
                            form[form_size++] = hex[value / 16];
                            form[form_size++] = hex[value % 16];
                        }
                    }
                } else {
                    if (escaping && (lead == '\'' || lead == '\\')) {
                        form[form_size++] = '\\';
                    }
                    form_size += character.copy(&form[form_size], character.size());
                }
                if (shown_size + form_size > shown.size()) {
                    break;
                }
                std::copy_n(form.begin(), form_size, &shown[shown_size]);
                shown_size += form_size;
                taken += character.size();
            }
            if (!escaped) {
                break;
            }
        }
        // Composed on the stack and written at once, as every diagnostic is.
        std::array<char, room + 128> message{};
        const int length = std::snprintf(
            message.data(), message.size(),
            "quillmark: %s %s'%.*s'%s\nTry 'quillmark --help' for more information.\n", usage_error,
            escaped ? "$" : "", static_cast<int>(shown_size), shown.data(),
            taken < argument.size() ? "..." : "");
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

    // Why each stream failed: errno right after the step in which the stream first failed,
    // before a step on the other stream can overwrite it. Each prompt is flushed by a step of
    // its own, so that no step both writes and reads.
    //
    // A failed write turns the C++ stream bad, or, where the library writes through C stdio,
    // may only set the C stream's error indicator: a line-buffered stream that fails to write a
    // line drops it and reports it written. Either way the C++ stream is made bad then, so that
    // it writes nothing more and a write that failed is never tried again. Through C stdio a
    // line-buffered output writes the banner's lines at once, so a failure can first show there.
    bool input_failed = false;
    bool output_failed = false;
    int input_errno = 0;
    int output_errno = 0;
    bool out_of_memory = false;

    if (!asked.empty()) {
        std::cout << asked;
    } else {
        std::string user_first_name;
        std::string user_last_name;

        std::cout << "Welcome to Quillmark Part 1!\n\n";
        if (!output_failed && (std::cout.bad() || std::ferror(stdout) != 0)) {
            output_failed = true;
            output_errno = errno;
            std::cout.setstate(std::ios_base::badbit);
        }
        std::cout << "Please enter your first name: " << std::flush;
        if (!output_failed && (std::cout.bad() || std::ferror(stdout) != 0)) {
            output_failed = true;
            output_errno = errno;
            std::cout.setstate(std::ios_base::badbit);
        }
        std::cin >> user_first_name;
        std::cin.ignore(1, std::char_traits<char>::eof());
        // A read error turns the C++ stream bad, or, where the library reads through C stdio,
        // sets the C stream's error indicator and looks like the end of input to the C++ stream.
        if (!input_failed && (std::cin.bad() || std::ferror(stdin) != 0)) {
            input_failed = true;
            input_errno = errno;
        }
        std::cout << "Please enter your last name: " << std::flush;
        if (!output_failed && (std::cout.bad() || std::ferror(stdout) != 0)) {
            output_failed = true;
            output_errno = errno;
            std::cout.setstate(std::ios_base::badbit);
        }
        std::cin >> user_last_name;
        std::cin.ignore(1, std::char_traits<char>::eof());
        if (!input_failed && (std::cin.bad() || std::ferror(stdin) != 0)) {
            input_failed = true;
            input_errno = errno;
        }

        // A buffer of the C++ library's own may hold bytes read ahead of the last discarded
        // character: move a seekable input's offset to the byte after that character, so that
        // the next reader of the file goes on from there. C stdio gives back what it read ahead
        // itself, when the program exits.
        std::streambuf& input = *std::cin.rdbuf();
        const std::streampos input_used =
            input.pubseekoff(0, std::ios_base::cur, std::ios_base::in);
        if (input_used != std::streampos(-1)) {
            input.pubseekpos(input_used, std::ios_base::in);
        }

        // The input stream also turns bad when a name can no longer grow. ENOMEM in errno then
        // tells it from a read error: so glibc's malloc, under both libraries' operator new,
        // leaves it, but neither C++ nor the libraries promise it. The name being read may be cut
        // short, so no name is reported.
        out_of_memory = input_failed && input_errno == ENOMEM;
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
    }

    // Flush before any diagnostic, so that on a shared terminal the output comes first. A
    // stream that went bad flushes nothing, and keeps the errno of its first failure.
    std::cout.flush();
    if (!output_failed && (std::cout.bad() || std::ferror(stdout) != 0)) {
        output_failed = true;
        output_errno = errno;
    }
    const bool read_failed = input_failed && !out_of_memory;

    // Each diagnostic is one line, composed on the stack (memory may have run out) and written
    // by one call, so that a pipe takes it whole or not at all and it never mixes with the line
    // of another program writing to the same place.
    const std::array<std::tuple<bool, const char*, std::optional<int>>, 3> diagnostics{{
        {read_failed, "read error: ", input_errno},
        {out_of_memory, "out of memory", std::nullopt},
        {output_failed, "write error: ", output_errno},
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
    return read_failed || out_of_memory || output_failed ? 1 : 0;
}
