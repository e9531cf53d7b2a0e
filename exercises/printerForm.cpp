// The reader's printer as roster/RosterDemo.cpp declares it: the program's source itself, its
// main renamed (exercises/CMakeLists.txt), so that the checker can ask the form of its
// parameter.
#include "../roster/RosterDemo.cpp" // NOLINT(bugprone-suspicious-include)

#include "printerForm.h"

#include <string>
#include <type_traits>
#include <vector>

std::string printerForm()
{
    using Printer = decltype(&printStringVector);
    using List = std::vector<std::string>;
    if (std::is_same_v<Printer, void (*)(const List&)>) {
        return "by reference to const";
    }
    if (std::is_same_v<Printer, void (*)(List&)>) {
        return "by reference";
    }
    if (std::is_same_v<Printer, void (*)(List)>) {
        return "by value";
    }
    return "in another form";
}
