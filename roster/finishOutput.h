#pragma once

// Included only by RosterDemo.cpp and by its idiomatic version, each the one translation unit that
// calls it: so it is defined here, inline, where the release can inline it.

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>

#include <unistd.h>

// docs/walkthrough.md, "When the text cannot be written", says why each check is here.

// std::cout writes through C's stdout (libstdc++ and libc++ alike), whose error flag also
// remembers a line that failed on a terminal, where each line is written as it ends.
inline bool outputIntact()
{
    return std::cout.good() && std::ferror(stdout) == 0;
}

// Flushes standard output, closes it and reports a failure of any write or of the close, with
// one line on standard error. Returns the exit status for main: EXIT_SUCCESS only when the
// whole text was written.
inline int finishOutput()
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
