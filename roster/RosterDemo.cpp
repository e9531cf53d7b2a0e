#include "finishOutput.h"

#include <iostream>
#include <string>
#include <vector>

// The list by value (a copy each call), an int position and at() inside a bounded loop are
// there to be seen; docs/walkthrough.md, RosterDemo's step 4, says what each costs and what
// to write instead.
void printStringVector(std::vector<std::string> strings)
{
    std::cout << "[";
    if (strings.empty()) {
        // Still a whole line, so every print is one line of its own.
        std::cout << "]\n";
        return;
    }
    for (int position = 0; static_cast<std::size_t>(position) < strings.size(); ++position) {
        std::cout << strings.at(static_cast<std::size_t>(position));
        if (static_cast<std::size_t>(position) + 1 < strings.size()) {
            std::cout << ",";
        } else {
            std::cout << "]\n";
        }
    }
}

int main()
{
    std::vector<std::string> names;
    names.resize(3);
    names[0] = "alice";
    names[1] = "bob";
    names[2] = "john";
    printStringVector(names);

    names.resize(2);
    printStringVector(names);
    std::cout << names.size() << "\n";

    // The type spelled out, to be seen; docs/walkthrough.md, RosterDemo's step 8.
    std::vector<std::string>::iterator position = names.begin();
    ++position;
    names.insert(position, std::string("anna"));
    printStringVector(names);

    return finishOutput();
}
