#include "MyRobot.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>

#include <unistd.h>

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
// 0, or a caller such as `RobotDemo > file && ...` would carry on without it.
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
            std::fprintf(stderr, "RobotDemo: write error: %s\n", std::strerror(error)));
    } else {
        static_cast<void>(std::fputs("RobotDemo: write error\n", stderr));
    }
    return EXIT_FAILURE;
}

} // namespace

int main()
{
    MyRobot firstRobot("HAL9000");
    std::cout << "The robot's name is " << firstRobot.getRobotName() << "\n";

    // new and delete through a plain pointer, to be seen; docs/walkthrough.md, step 5, shows
    // what to use instead.
    MyRobot* secondRobot = new MyRobot("R2D2");
    std::cout << "The second robot's name is " << secondRobot->getRobotName() << "\n";
    delete secondRobot;

    return finishOutput();
}
