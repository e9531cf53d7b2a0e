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

// std::cout writes through C's stdout, whose error flag remembers a write that failed even
// when later ones got through, as on a terminal, which is written a line at a time.
bool outputIntact()
{
    return std::cout.good() && std::ferror(stdout) == 0;
}

// docs/walkthrough.md, "When the text cannot be written", explains these checks.
//
// The text may still sit in the stream's buffer here, and some file systems (NFS, a quota, FUSE)
// refuse a write only when the file is closed. A run that lost its text must not end in status
// 0, or a caller such as `RosterDemo > file && ...` would carry on without it.
//
// The errno read after a failed flush is the one the failing write(2) left: std::cout writes
// through C's stdout (it is synchronised with stdio), and the C library's flush returns as soon
// as that write fails. The C++ standard promises no errno here, hence the line without one.
int finishOutput()
{
    if (outputIntact()) {
        errno = 0; // an earlier failure keeps the errno it left; a fresh flush starts clean
        std::cout.flush();
    }
    if (outputIntact()) {
        // The buffer is empty now, so the runtime's flush at exit finds nothing to write and
        // never touches the closed descriptor.
        if (::close(STDOUT_FILENO) == 0) {
            return EXIT_SUCCESS;
        }
    }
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
