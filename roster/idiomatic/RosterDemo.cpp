// RosterDemo's script as you would write it in your own code; docs/walkthrough.md quotes it
// beside the program, and the tests hold it to the same text. Its "Step N" comments are the
// walkthrough's steps, as in the program.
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
    // Step 3: filling the entries
    std::vector<std::string> names{"alice", "bob", "john"};
    // Step 4: the first print, and a copy
    printStringVector(names);

    // Step 5: shrinking the list
    names.resize(2);
    // Step 6: the second print
    printStringVector(names);
    // Step 7: the size
    std::cout << names.size() << "\n";

    // Step 9: an insertion in the middle
    names.insert(names.begin() + 1, "anna");
    // Step 10: the last print
    printStringVector(names);

    // Step 11: the end
    return finishOutput();
}
