// quillmark: greets the user, asks for a first and a last name, and prints the full name back.

#include <cerrno>
#include <cstring>
#include <ios>
#include <iostream>
#include <new>
#include <string>

int main()
{
    // Let the standard streams buffer on their own instead of going through C stdio one byte at
    // a time: a name of many megabytes is then read in large blocks.
    std::ios_base::sync_with_stdio(false);

    std::string user_first_name;
    std::string user_last_name;

    std::cout << "Welcome to Quillmark Part 1!\n\n";
    std::cout << "Please enter your first name: ";
    std::cin >> user_first_name;
    std::cin.ignore(1, std::char_traits<char>::eof());
    std::cout << "Please enter your last name: ";
    std::cin >> user_last_name;
    std::cin.ignore(1, std::char_traits<char>::eof());

    // Once a read has failed the input stream stays bad and nothing after it reads or flushes,
    // so errno still tells why it failed.
    const int input_errno = errno;

    // The input buffer may hold bytes read ahead of the last discarded character. Seek a seekable
    // input back to that character, so that the next reader of the file goes on from there.
    std::streambuf& input = *std::cin.rdbuf();
    const std::streampos input_used = input.pubseekoff(0, std::ios_base::cur, std::ios_base::in);
    if (input_used != std::streampos(-1)) {
        input.pubseekpos(input_used, std::ios_base::in);
    }

    // The input stream turns bad when reading fails and when a name can no longer grow, which
    // leaves ENOMEM from operator new. Either way no name was read whole, so none is reported.
    const bool read_failed = std::cin.bad() && input_errno != ENOMEM;
    bool out_of_memory = std::cin.bad() && input_errno == ENOMEM;
    if (!std::cin.bad()) {
        try {
            std::string user_full_name;
            user_full_name.reserve(user_first_name.size() + 1 + user_last_name.size());
            user_full_name.append(user_first_name).append(1, ' ').append(user_last_name);
            std::cout << "\n\n\nYour name is: " << user_full_name << "\n";
        } catch (const std::bad_alloc&) {
            out_of_memory = true;
        }
    }

    // Flush before any diagnostic, so that on a shared terminal the output comes first. A write
    // that failed earlier left its bytes in the buffer, so this flush tries them again and
    // leaves the reason in errno.
    const bool write_failed = std::cout.rdbuf()->pubsync() != 0 || std::cout.bad();
    const int output_errno = errno;

    if (read_failed) {
        std::cerr << "quillmark: read error: " << std::strerror(input_errno) << '\n';
    }
    if (out_of_memory) {
        std::cerr << "quillmark: out of memory\n";
    }
    if (write_failed) {
        std::cerr << "quillmark: write error: " << std::strerror(output_errno) << '\n';
    }
    return read_failed || out_of_memory || write_failed ? 1 : 0;
}
