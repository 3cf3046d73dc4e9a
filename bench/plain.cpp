// The reference of the benchmark: the dialogue on the standard streams exactly as they come,
// synchronised with C stdio, with no tuning and no checks.

#include <iostream>
#include <string>

int main()
{
    std::string user_first_name;
    std::string user_last_name;
    std::cout << "Welcome to Quillmark Part 1!\n\n";
    std::cout << "Please enter your first name: ";
    std::cin >> user_first_name;
    std::cin.ignore(1, std::char_traits<char>::eof());
    std::cout << "Please enter your last name: ";
    std::cin >> user_last_name;
    std::cin.ignore(1, std::char_traits<char>::eof());
    const std::string user_full_name = user_first_name + " " + user_last_name;
    std::cout << "\n\n\nYour name is: " << user_full_name << "\n";
    return 0;
}
