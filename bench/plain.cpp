// The reference of the benchmark: the dialogue on the standard streams exactly as they come,
// synchronised with C stdio, with no tuning and no checks (on Windows, in binary mode).

#include <iostream>
#include <string>

#include "texts.hpp"

#ifdef _WIN32
#include <cstdio>

#include <fcntl.h>
#include <io.h>
#endif

int main()
{
#ifdef _WIN32
    // Bytes as they are, as quillmark has them on a pipe, so that the two write the same.
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
#endif
    std::string user_first_name;
    std::string user_last_name;
    namespace text = quillmark_test::text;
    std::cout << text::banner;
    std::cout << text::first_prompt;
    std::cin >> user_first_name;
    std::cin.ignore(1, std::char_traits<char>::eof());
    std::cout << text::last_prompt;
    std::cin >> user_last_name;
    std::cin.ignore(1, std::char_traits<char>::eof());
    const std::string user_full_name = user_first_name + " " + user_last_name;
    std::cout << text::report << user_full_name << "\n";
    return 0;
}
