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

// Each "Step N" comment begins that step of docs/walkthrough.md, in the words of its heading;
// the documents' check holds the two the same, and numbers each line of the run by it.
int main()
{
    // Step 1: an empty list
    std::vector<std::string> names;
    // Step 2: empty entries
    names.resize(3);
    // Step 3: filling the entries
    names[0] = "alice";
    names[1] = "bob";
    names[2] = "john";
    // Step 4: the first print, and a copy
    printStringVector(names);

    // Step 5: shrinking the list
    names.resize(2);
    // Step 6: the second print
    printStringVector(names);
    // Step 7: the size
    std::cout << names.size() << "\n";

    // Step 8: a place in the list
    // The type spelled out, to be seen; docs/walkthrough.md, RosterDemo's step 8.
    std::vector<std::string>::iterator position = names.begin();
    ++position;
    // Step 9: an insertion in the middle
    names.insert(position, std::string("anna"));
    // Step 10: the last print
    printStringVector(names);

    // Step 11: the end
    return finishOutput();
}
