#pragma once

#include "ProgramRun.h"

#include <ostream>
#include <string>
#include <vector>

// What the build declares (TestSetup.cpp, which CMake writes from TestSetup.cpp.in, see
// tests/CMakeLists.txt): the programs, where each tool that some tests need was found and, where
// it is missing or cannot work, why (a path is empty exactly when its problem is not), and the
// emulator that runs the programs if they are built for another processor. Its paths are the
// build folder's own, so they sit in a source of their own: a build elsewhere, a copy of the
// tree, compiles only that one again.
namespace testSetup {

struct Program {
    std::string name;
    // The program whose text it prints: its own name, or the one it is a version of.
    std::string text;
    std::string textFile; // that text, as the program's declaration names it
    std::string path;
    std::string failingAllocationPath; // its test build, whose allocations can be made to fail
    unsigned long allocations = 0;     // C++ allocations in a clean run
    // The same with the answer of a walkthrough's exercise in place, which changes it on
    // purpose (the printer without the copy); allocations where no exercise changes it.
    unsigned long answerAllocations = 0;
};

// Names the program in test names and failure messages.
inline void PrintTo(const Program& program, std::ostream* os)
{
    *os << program.name;
}

// Every program of the build in the order they are declared, then the walkthrough's versions.
const std::vector<Program>& programs();

// The text each program must write, compared byte for byte.
inline std::string expectedText(const Program& program)
{
    return harness::readFile(program.textFile);
}

// Lets a std::bad_alloc leave main (harness/UncaughtBadAlloc.cpp), built as the programs are.
extern const char* const uncaughtBadAllocPath;

extern const char* const stracePath;
extern const char* const straceProblem;
extern const char* const valgrindPath;
extern const char* const valgrindProblem;

// Empty unless the programs are built for another processor.
const std::vector<std::string>& emulator();

// Every run of a program under test goes through here, so that one built for another
// processor runs under the emulator.
inline harness::Result runProgram(const std::string& path, harness::Launch launch)
{
    launch.emulator = emulator();
    return harness::run(path, launch);
}

} // namespace testSetup
