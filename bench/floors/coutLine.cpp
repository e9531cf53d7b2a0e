// The floor of every build: one line through std::cout and nothing else.
#include <iostream>

int main()
{
    std::cout << "one line\n";
    return 0;
}
