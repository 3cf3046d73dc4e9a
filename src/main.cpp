// quillmark: greets the user, asks for a first and a last name, and prints the full name back.

#include <algorithm>
#include <array>
#include <bit>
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
#include <utility>

// What a statically linked build carries of other people's libraries, as the build says it: the
// lines --version adds.
#ifndef QUILLMARK_BUILT_WITH
#define QUILLMARK_BUILT_WITH ""
#endif

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>

#include <initializer_list>
#else
#include <unistd.h>
#endif

// The program is its entry routine alone, read top to bottom: the command line and the echo of
// an argument it refuses, the dialogue as a table of steps, and the diagnostics as a table.
int main(int argc, char* argv[])
{
#ifdef _WIN32
    // The C runtime opens the standard streams in text mode, which writes each line feed as CR
    // LF and ends the input at a Ctrl-Z byte. Pipes and files carry the bytes as they are, as on
    // any other system; a console keeps text mode, for Windows' own line editing and its Ctrl-Z
    // then Enter as the end of input.
    for (const int fd : {_fileno(stdin), _fileno(stdout), _fileno(stderr)}) {
        if (_isatty(fd) == 0) {
            _setmode(fd, _O_BINARY);
        }
    }
    // Both C runtimes of Windows, MinGW-w64's and MSVC's, name POSIX's write _write.
    const auto write_to = &_write;
#else
    const auto write_to = &write;
#endif

    // The command line takes --help and --version, exactly as spelt, and "--" to end the options;
    // any other argument is an error. As with GNU getopt, options count wherever they stand, so
    // an operand is refused only once every option has been seen.
    std::string_view asked;  // the text of --help or --version
    const char* usage_error = nullptr;
    std::string_view bad_argument;
    std::optional<std::string_view> operand;
    bool options_ended = false;
    for (const std::string_view argument :
         std::span(argv, static_cast<std::size_t>(argc))
             .subspan(static_cast<std::size_t>(std::min(argc, 1)))) {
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
                    "Copyright (C) " QUILLMARK_COPYRIGHT
                    "\n"
                    "License MIT: <https://opensource.org/license/mit>.\n"
                    "This is free software: you are free to change and redistribute it.\n"
                    "There is NO WARRANTY, to the extent permitted by law.\n" QUILLMARK_BUILT_WITH;
            break;
        } else {
            usage_error = "unrecognized option ";
            bad_argument = argument;
            break;
        }
    }
    if (usage_error == nullptr && asked.empty() && operand) {
        usage_error = "extra operand ";
        bad_argument = *operand;
    }

    // The refused argument is named on one line that cannot drive a terminal: between single
    // quotes as it is, or, once it holds anywhere a quote, a control character or a byte that is
    // not UTF-8, in the shell's $'...' form with each such byte escaped. At most `room`
    // bytes are shown, up to the end of a character or of an escape. One pass reads each
    // character once and keeps both forms' shown parts, until the form is decided and its part
    // is full.
    constexpr std::size_t room = 1024;
    std::array<char, room> escaped{};  // the $'...' form's shown part
    std::size_t escaped_size = 0;
    std::size_t escaped_taken = 0;  // bytes of the argument it shows
    std::size_t plain_taken = 0;    // the same of the '...' form, which shows them as they are
    bool escaping = false;
    for (std::size_t taken = 0;
         taken < bad_argument.size() && !(escaping && escaped_taken < taken);) {
        const std::string_view rest = bad_argument.substr(taken);
        // The UTF-8 character that starts here, decoded: the leading ones of its lead byte give
        // its length. A byte that starts none, and each byte of an overlong form, a surrogate or
        // a code point beyond U+10FFFF, is not valid and stands alone.
        const auto lead = static_cast<unsigned char>(rest[0]);
        const int ones = std::countl_one(lead);
        const auto length = static_cast<std::size_t>(std::clamp(ones, 1, 4));
        char32_t code = lead & (0xffU >> (ones + 1));
        bool valid = ones != 1 && ones <= 4 && rest.size() >= length;
        for (std::size_t index = 1; valid && index < length; ++index) {
            const auto next = static_cast<unsigned char>(rest[index]);
            valid = (next & 0xc0U) == 0x80;
            code = code << 6U | (next & 0x3fU);
        }
        constexpr std::array<char32_t, 5> least{0, 0, 0x80, 0x800, 0x10000};
        valid =
            valid && code >= least[length] && code <= 0x10ffff && (code < 0xd800 || code > 0xdfff);
        const std::string_view character = rest.substr(0, valid ? length : 1);
        // C0 controls, DEL and C1 controls, and a byte of no character, are escaped byte by byte.
        const bool control = !valid || code < 0x20 || (code >= 0x7f && code < 0xa0);
        escaping = escaping || control || code == '\'';

        // The character in the $'...' form: each byte as a named escape (\a to \r) or as \xHH,
        // or the character itself, after a backslash when it is a quote or a backslash.
        std::array<char, 16> form{};
        std::size_t form_size = 0;
        if (control) {
            for (const char byte : character) {
                const std::size_t named = std::string_view("\a\b\t\n\v\f\r").find(byte);
                form_size += static_cast<std::size_t>(
                    named == std::string_view::npos
                        ? std::snprintf(&form[form_size], form.size() - form_size, "\\x%02x",
                                        static_cast<unsigned char>(byte))
                        : std::snprintf(&form[form_size], form.size() - form_size, "\\%c",
                                        "abtnvfr"[named]));
            }
        } else {
            form[0] = '\\';
            form_size = code == '\'' || code == '\\' ? 1 : 0;
            form_size += character.copy(&form[form_size], character.size());
        }

        // Each form shows the argument up to the first character that does not fit.
        plain_taken +=
            plain_taken == taken && taken + character.size() <= room ? character.size() : 0;
        if (escaped_taken == taken && escaped_size + form_size <= room) {
            std::copy_n(form.begin(), form_size, &escaped[escaped_size]);
            escaped_size += form_size;
            escaped_taken += character.size();
        }
        taken += character.size();
    }
    const std::string_view shown = escaping ? std::string_view(escaped.data(), escaped_size)
                                            : bad_argument.substr(0, plain_taken);
    const bool cut = (escaping ? escaped_taken : plain_taken) < bad_argument.size();
    std::array<char, room + 128> named_argument{};
    if (usage_error != nullptr) {
        [[maybe_unused]] const int named_size = std::snprintf(
            named_argument.data(), named_argument.size(),
            "%s%s'%.*s'%s\nTry 'quillmark --help' for more information.", usage_error,
            escaping ? "$" : "", static_cast<int>(shown.size()), shown.data(), cut ? "..." : "");
    }

    // Untied from C stdio, libstdc++'s standard streams read and write through 8 KiB buffers of
    // their own instead of a byte at a time. (libc++'s always go through C stdio.) Should that
    // fail, the library may have left its standard streams half rebuilt, and the normal exit
    // would flush them: the program ends at once after its diagnostic.
    bool set_up_failed = false;
    try {
        if (usage_error == nullptr) {
            std::ios_base::sync_with_stdio(false);
        }
    } catch (const std::bad_alloc&) {
        set_up_failed = true;
    }

    // The dialogue, one step a row: the text the step writes, flushed so that it is on the screen
    // before the program waits, and the name it then reads; the last step writes the full name
    // after its text instead, composed once both names are read. --help and --version write
    // their text alone, and a refused command line or streams that could not be set up nothing.
    std::string first_name;
    std::string last_name;
    std::string full_name;
    const std::array<std::pair<std::string_view, std::string*>, 3> dialogue{{
        {"Welcome to Quillmark Part 1!\n\n"
         "Please enter your first name: ",
         &first_name},
        {"Please enter your last name: ", &last_name},
        {"\n\n\nYour name is: ", &full_name},
    }};
    const std::array<std::pair<std::string_view, std::string*>, 1> asked_text{{{asked, nullptr}}};
    std::span<const std::pair<std::string_view, std::string*>> steps = dialogue;
    if (!asked.empty()) {
        steps = asked_text;
    }
    if (usage_error != nullptr || set_up_failed) {
        steps = {};
    }

    // Why each stream failed: errno right after the write or the read in which the stream first
    // failed, before one on the other stream can overwrite it, so each step checks its output
    // before it reads. Through C stdio a line-buffered output writes the banner's lines at once:
    // a failure there ends the first step's write short, and the prompt after them is not tried.
    //
    // A failed write turns the C++ stream bad, or, where the library writes through C stdio,
    // may only set the C stream's error indicator: a line-buffered stream that fails to write a
    // line drops it and reports it written. Either way the C++ stream is made bad then, so that
    // it writes nothing more and a write that failed is never tried again.
    //
    // A read error turns the C++ stream bad, or, where the library reads through C stdio, sets
    // the C stream's error indicator and looks like the end of input to the C++ stream. The
    // input stream also turns bad when a name can no longer grow: ENOMEM in errno then tells it
    // from a read error. So glibc's malloc, under both libraries' operator new, leaves it, but
    // neither C++ nor the libraries promise it. The name being read may be cut short, so no name
    // is reported.
    bool input_failed = false;
    bool output_failed = false;
    int input_errno = 0;
    int output_errno = 0;
    bool out_of_memory = set_up_failed;
    for (const auto& [text, name] : steps) {
        if (name == &full_name) {
            // A buffer of the C++ library's own may hold bytes read ahead of the last discarded
            // character: move a seekable input's offset to the byte after that character, so
            // that the next reader of the file goes on from there. C stdio gives back what it
            // read ahead itself, when the program exits.
            std::streambuf& input = *std::cin.rdbuf();
            const std::streampos input_used =
                input.pubseekoff(0, std::ios_base::cur, std::ios_base::in);
            if (input_used != std::streampos(-1)) {
                input.pubseekpos(input_used, std::ios_base::in);
            }
            out_of_memory = input_failed && input_errno == ENOMEM;
            if (input_failed) {
                break;
            }
            try {
                full_name.reserve(first_name.size() + 1 + last_name.size());
                full_name.append(first_name).append(1, ' ').append(last_name);
            } catch (const std::bad_alloc&) {
                out_of_memory = true;
                break;
            }
        }
        std::cout << text;
        if (name == &full_name) {
            std::cout << full_name << "\n";
        }
        std::cout.flush();
        if (!output_failed && (std::cout.bad() || std::ferror(stdout) != 0)) {
            output_failed = true;
            output_errno = errno;
            std::cout.setstate(std::ios_base::badbit);
        }
        if (name != nullptr && name != &full_name) {
            std::cin >> *name;
            std::cin.ignore(1, std::char_traits<char>::eof());
            if (!input_failed && (std::cin.bad() || std::ferror(stdin) != 0)) {
                input_failed = true;
                input_errno = errno;
            }
        }
    }
    const bool read_failed = input_failed && !out_of_memory;

    // Each diagnostic is one line (the usage error's with a pointer to --help after it), with the
    // exit status it gives. It is composed on the stack, as memory may have run out, and written
    // by one call, so that a pipe takes it whole or not at all and it never mixes with the line
    // of another program writing to the same place. Output is flushed before, so that on a
    // shared terminal it comes first.
    const std::array<std::tuple<bool, int, const char*, std::optional<int>>, 4> diagnostics{{
        {usage_error != nullptr, 2, named_argument.data(), std::nullopt},
        {read_failed, 1, "read error: ", input_errno},
        {out_of_memory, 1, "out of memory", std::nullopt},
        {output_failed, 1, "write error: ", output_errno},
    }};
    int status = 0;
    for (const auto& [failed, failed_status, what, error_number] : diagnostics) {
        if (failed) {
            std::array<char, room + 256> line{};
            const int length =
                std::snprintf(line.data(), line.size(), "quillmark: %s%.200s\n", what,
                              error_number ? std::strerror(*error_number) : "");
            [[maybe_unused]] const auto written =
                write_to(2, line.data(), static_cast<unsigned>(length));
            status = std::max(status, failed_status);
        }
    }
    if (set_up_failed) {
        std::_Exit(status);
    }
    return status;
}
