// RosterDemo's script as you would write it in your own code; docs/walkthrough.md quotes it
// beside the program, and the tests hold it to the same text.
#include "../finishOutput.h"

#include <iostream>
#include <string>
#include <vector>

void printStringVector(const std::vector<std::string>& strings)
{
    std::cout << "[";
    const char* separator = "";
    for (const std::string& entry : strings) {
        std::cout << separator << entry;
        separator = ",";
    }
    std::cout << "]\n";
}

int main()
{
    std::vector<std::string> names{"alice", "bob", "john"};
    printStringVector(names);

    names.resize(2);
    printStringVector(names);
    std::cout << names.size() << "\n";

    names.insert(names.begin() + 1, "anna");
    printStringVector(names);

    return finishOutput();
}
