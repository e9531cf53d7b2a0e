#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include <unistd.h>

// The list by value (a copy each call), an int position and at() inside a bounded loop are
// there to be seen; docs/walkthrough.md, step 4, shows what to write instead.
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

namespace {

// std::cout writes through C's stdout (libstdc++ and libc++ alike), whose error flag also
// remembers a line that failed on a terminal, where each line is written as it ends.
bool outputIntact()
{
    return std::cout.good() && std::ferror(stdout) == 0;
}

// Flushes the text, closes standard output and reports a failure of any write or of the
// close; docs/walkthrough.md, "When the text cannot be written", says why each check is here.
int finishOutput()
{
    if (outputIntact()) {
        errno = 0; // an earlier failure keeps the errno it left; a fresh flush starts clean
        std::cout.flush();
    }
    if (outputIntact()) {
        // The descriptor, not the FILE: the runtime flushes std::cout, and with it stdout, at
        // exit, and fclose(stdout) would leave that flush working on a closed stream. The
        // buffer is empty now, so that flush has nothing to write.
        if (::close(STDOUT_FILENO) == 0) {
            return EXIT_SUCCESS;
        }
    }
    // glibc's flush returns at the write(2) that failed, so errno is that write's; the C++
    // standard promises none, hence the line without one.
    const int error = errno;
    // If standard error fails as well, nothing is left to tell; the exit status still does.
    if (error != 0) {
        static_cast<void>(
            std::fprintf(stderr, "RosterDemo: write error: %s\n", std::strerror(error)));
    } else {
        static_cast<void>(std::fputs("RosterDemo: write error\n", stderr));
    }
    return EXIT_FAILURE;
}

} // namespace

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

    // The type spelled out, to be seen; docs/walkthrough.md, steps 8 and 9.
    std::vector<std::string>::iterator position = names.begin();
    ++position;
    names.insert(position, std::string("anna"));
    printStringVector(names);

    return finishOutput();
}
