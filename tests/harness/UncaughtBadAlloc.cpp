// Lets a std::bad_alloc leave main, as a program does whose memory runs out. Built as the
// programs are, against the same C++ library, so that the tests take that library's own
// message for it from a run of this, rather than from one library's words written down.
#include <new>

// Escaping is its whole point.
int main() // NOLINT(bugprone-exception-escape)
{
    // cppcheck-suppress throwInEntryPoint
    throw std::bad_alloc();
}
