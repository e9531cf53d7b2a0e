#include "MyRobot.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>

namespace {

// std::cout writes through C's stdout, whose error flag remembers a write that failed even
// when later ones got through, as on a terminal, which is written a line at a time.
bool outputIntact()
{
    return std::cout.good() && std::ferror(stdout) == 0;
}

// The text may still sit in the stream's buffer here. A run that lost it must not end in
// status 0, or a caller such as `RobotDemo > file && ...` would carry on without it.
int finishOutput()
{
    if (outputIntact()) {
        errno = 0; // an earlier failure keeps the errno it left; a fresh flush starts clean
        std::cout.flush();
    }
    if (outputIntact()) {
        return EXIT_SUCCESS;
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

    MyRobot* secondRobot = new MyRobot("R2D2");
    std::cout << "The second robot's name is " << secondRobot->getRobotName() << "\n";
    delete secondRobot;

    return finishOutput();
}
