// quillmark: greets the user, asks for a first and a last name, and prints the full name back.

#include <algorithm>
#include <array>
#include <bit>
#include <bitset>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ios>
#include <iostream>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>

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

// The program is its entry routine alone, read top to bottom: the command line, the echo of an
// argument it refuses, --help and --version, the dialogue, and the diagnostics.
int main(int argc, char* argv[])
{
    std::string user_first_name;
    std::string user_last_name;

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
                    "License " QUILLMARK_LICENCE ": <" QUILLMARK_LICENCE_URL
                    ">.\n"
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
    // not UTF-8, in the shell's $'...' form with each such byte escaped. First the form is
    // decided from the whole argument, its characters decoded one by one; the length of each
    // that starts in the first `room` bytes, and whether it is escaped, are kept for the echo.
    constexpr std::size_t room = 1024;
    // The least code point of each length of UTF-8, and the last control, U+009F.
    constexpr std::array<char32_t, 5> least{0, 0, 0x80, 0x800, 0x10000};
    constexpr char32_t last_control = 0x9f;
    std::array<std::uint8_t, room + 1> length_at{};  // the last slot takes what is not kept
    std::bitset<room + 1> control_at;
    bool escaping = false;
    for (std::size_t at = 0; at < bad_argument.size() && !(escaping && at >= room);) {
        // The UTF-8 character that starts here: the leading ones of its lead byte give its
        // length. A byte that starts none, and each byte of an overlong form, a surrogate or a
        // code point beyond U+10FFFF, is not valid and stands alone.
        const std::string_view rest = bad_argument.substr(at);
        const auto lead = static_cast<unsigned char>(rest[0]);
        const int ones = std::countl_one(lead);
        const auto length = static_cast<std::size_t>(std::clamp(ones, 1, 4));
        char32_t code = lead & (0xffU >> (ones + 1));
        std::size_t continued = 1;  // its bytes that are there and continue it
        while (continued < length && continued < rest.size() &&
               (static_cast<unsigned char>(rest[continued]) & 0xc0U) == 0x80) {
            code = code << 6U | (static_cast<unsigned char>(rest[continued]) & 0x3fU);
            ++continued;
        }
        const bool valid = ones != 1 && ones <= 4 && continued == length && code >= least[length] &&
                           code <= 0x10ffff && (code < 0xd800 || code > 0xdfff);
        const std::size_t size = valid ? length : 1;
        // C0 controls, DEL and C1 controls, and a byte of no character, are escaped byte by byte.
        const bool control = !valid || code < 0x20 || (code >= 0x7f && code <= last_control);
        escaping = escaping || control || code == '\'';
        length_at[std::min(at, room)] = static_cast<std::uint8_t>(size);
        control_at[std::min(at, room)] = control;
        at += size;
    }

    // Then the argument as shown: its opening quote, the shown part in that form up to the first
    // character that does not fit in `room` bytes, its closing quote, and "..." if it was cut.
    // Each character is as it is, but in $'...' a quote or a backslash after a backslash, and
    // each byte of a control as a named escape (\a to \r) or as \xHH.
    const std::string_view opening = escaping ? "$'" : "'";
    std::array<char, 2 + room + 4 + 1> shown{};  // $', the shown part, '... and a null
    std::size_t shown_size = opening.copy(shown.data(), opening.size());
    const std::size_t shown_end = shown_size + room;
    std::size_t shown_taken = 0;  // the bytes of the argument it shows
    for (std::size_t at = 0; at < std::min(bad_argument.size(), room); at += length_at[at]) {
        const std::string_view character = bad_argument.substr(at, length_at[at]);
        const bool escaped = control_at[at];  // a control, which made the form $'...'
        const bool backslashed = escaping && character.find_first_of("'\\") == 0;
        // The longest form is a control's, two bytes of UTF-8 each as \xHH, longer than the four
        // of the longest character as it is.
        constexpr std::size_t escape_size = std::string_view("\\xHH").size();
        static_assert(last_control < least[3], "a control of three bytes outgrows its form");
        std::array<char, std::max(2 * escape_size, least.size() - 1)> form{'\\'};
        auto form_size = static_cast<std::size_t>(backslashed);  // past the backslash, if any
        if (!escaped) {
            form_size += character.copy(&form[form_size], character.size());
        }
        for (std::size_t index = 0; escaped && index < character.size(); ++index) {
            const auto byte = static_cast<unsigned char>(character[index]);
            const std::size_t named = std::string_view("\a\b\t\n\v\f\r").find(character[index]);
            const std::string_view hex = "0123456789abcdef";
            // A backslash, then the letter of a named control and no more, or x and two digits.
            const std::array<char, escape_size> escape{'\\',
                                                       "abtnvfrx"[std::min<std::size_t>(named, 7)],
                                                       hex[byte >> 4U], hex[byte & 0xfU]};
            form_size += std::string_view(escape.data(), named < 7 ? 2 : escape_size)
                             .copy(&form[form_size], escape_size);
        }
        if (shown_size + form_size > shown_end) {
            break;
        }
        std::copy_n(form.begin(), form_size, &shown[shown_size]);
        shown_size += form_size;
        shown_taken = at + character.size();
    }
    const std::string_view closing = shown_taken < bad_argument.size() ? "'..." : "'";
    closing.copy(&shown[shown_size], closing.size());  // the null after it is the buffer's

    // Why each stream failed: errno right after the write or the read in which the stream first
    // failed, before one on the other stream can overwrite it, so each question checks its
    // output before it reads.
    //
    // A failed write turns the C++ stream bad, so that it writes nothing more and a write that
    // failed is never tried again. Through C stdio, as on libc++, a line-buffered stream that
    // fails to write a line may drop it and report it written, and only the C stream's error
    // indicator tells: glibc's does so for a text that ends with a line feed and is not the
    // stream's first, which here is the report's last line feed alone, so the last check reads
    // the indicator too.
    //
    // A read error turns the C++ stream bad, or, where the library reads through C stdio, sets
    // the C stream's error indicator and looks like the end of input to the C++ stream. A name
    // that can no longer grow turns the stream bad too, and with badbit in its exception mask the
    // extraction throws again what the string threw: std::bad_alloc tells it from a read error.
    // Once the input has failed the mask is cleared, so that later reads do nothing, and no name
    // is reported, as the one being read may be cut short.
    bool input_failed = false;
    bool output_failed = false;
    int input_errno = 0;
    int output_errno = 0;
    bool out_of_memory = false;
    const bool dialogue = usage_error == nullptr && asked.empty();
    // Out of memory outside a read, in the untying of the streams or in the full name, the run
    // goes on at its diagnostics.
    try {
        // Untied from C stdio, libstdc++'s standard streams read and write through 8 KiB buffers
        // of their own instead of a byte at a time. (libc++'s always go through C stdio.) Only
        // --help, --version and the dialogue write through them: a refused command line needs no
        // buffers. Should the untying fail, nothing is written through the streams it may have
        // left half rebuilt, and the library's flush of them at exit finds nothing to write.
        if (usage_error == nullptr) {
            std::ios_base::sync_with_stdio(false);
        }
        if (dialogue) {
            std::cout << "Welcome to Quillmark Part 1!\n\n";
            std::cin.exceptions(std::ios_base::badbit);
        } else if (usage_error == nullptr) {
            std::cout << asked;  // --help's or --version's text
        }

        // The dialogue's two questions, after its banner: each prompt flushed so that it is on
        // the screen before the program waits, its name read, and one more character after the
        // name, normally the line feed, discarded.
        const std::array<std::pair<std::string_view, std::string*>, 2> questions{{
            {"Please enter your first name: ", &user_first_name},
            {"Please enter your last name: ", &user_last_name},
        }};
        for (std::size_t question = 0; dialogue && question < questions.size(); ++question) {
            const auto& [prompt, name] = questions.at(question);
            std::cout << prompt;
            std::cout.flush();
            if (!output_failed && std::cout.bad()) {
                output_failed = true;
                output_errno = errno;
            }
            try {
                std::cin >> *name;
                std::cin.ignore(1, std::char_traits<char>::eof());
            } catch (const std::bad_alloc&) {
                out_of_memory = true;
            } catch (const std::ios_base::failure&) {
                // A read error: the stream is bad, and errno says why.
            }
            if (!input_failed && (std::cin.bad() || std::ferror(stdin) != 0)) {
                input_failed = true;
                input_errno = errno;
                std::cin.exceptions(std::ios_base::goodbit);
            }
        }

        // A buffer of the C++ library's own may hold bytes read ahead of the last discarded
        // character: move a seekable input's offset to the byte after that character, so that
        // the next reader of the file goes on from there. C stdio gives back what it read ahead
        // itself, when the program exits.
        if (dialogue) {
            std::streambuf& input = *std::cin.rdbuf();
            const std::streampos input_used =
                input.pubseekoff(0, std::ios_base::cur, std::ios_base::in);
            if (input_used != std::streampos(-1)) {
                input.pubseekpos(input_used, std::ios_base::in);
            }
        }

        // The full name, once both names are read whole, sized once; then the report.
        if (dialogue && !input_failed) {
            std::string user_full_name;
            user_full_name.reserve(user_first_name.size() + 1 + user_last_name.size());
            user_full_name.append(user_first_name).append(1, ' ').append(user_last_name);
            std::cout << "\n\n\nYour name is: " << user_full_name << "\n";
        }
        std::cout.flush();
        if (!output_failed && (std::cout.bad() || std::ferror(stdout) != 0)) {
            output_failed = true;
            output_errno = errno;
        }
    } catch (const std::bad_alloc&) {
        out_of_memory = true;
    }

    // The diagnostics, in the order of their failures' kinds: output is flushed before them, so
    // that on a shared terminal it comes first. Each row: whether it is due, the exit status it
    // gives, what failed, the argument it names or the errno whose reason it gives, and a line
    // after it (the usage error's pointer to --help). A diagnostic is composed on the stack, as
    // memory may have run out, and written by one call, so that a pipe takes it whole or not at
    // all and it never mixes with the line of another program writing to the same place.
    // Whatever its length, no more is written than the buffer holds.
    const std::array<
        std::tuple<bool, int, const char*, const char*, std::optional<int>, const char*>, 4>
        diagnostics{{
            {usage_error != nullptr, 2, usage_error, shown.data(), std::nullopt,
             "Try 'quillmark --help' for more information.\n"},
            {input_failed && !out_of_memory, 1, "read error: ", "", input_errno, ""},
            {out_of_memory, 1, "out of memory", "", std::nullopt, ""},
            {output_failed, 1, "write error: ", "", output_errno, ""},
        }};
    int status = 0;
    for (const auto& [failed, failed_status, what, named, error_number, after] : diagnostics) {
        if (!failed) {
            continue;
        }
        const char* const reason = error_number ? std::strerror(*error_number) : named;
        constexpr std::size_t line_room = room + 256;
        std::array<char, line_room> line{};
        const int length =
            std::snprintf(line.data(), line.size(), "quillmark: %s%s\n%s", what, reason, after);
        [[maybe_unused]] const auto written = write_to(
            2, line.data(), static_cast<unsigned>(std::clamp(length, 0, int{line_room} - 1)));
        status = failed_status;
    }
    return status;
}
