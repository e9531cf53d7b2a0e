// Built only by packaging/check-release.sh, compiled as the programs are: a copy whose length
// the compiler cannot know into a buffer whose size it does, which _FORTIFY_SOURCE turns into
// the C library's checked call, __memcpy_chk, whatever C library calls the programs make.
#include <cstddef>
#include <cstring>

char probeBuffer[16];

void fortifyProbe(const char* text, std::size_t length)
{
    std::memcpy(probeBuffer, text, length);
}
