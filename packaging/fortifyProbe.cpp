// Built only by packaging/check-release.sh, compiled as the programs are, to see what their
// flags do to code they do not hold:
// - a copy whose length the compiler cannot know into a buffer whose size it does, which
//   _FORTIFY_SOURCE turns into the C library's checked call, __memcpy_chk;
// - a copy into a member of an object of unknown size, which only level 2 or more checks (it
//   takes the size of the member, level 1 that of the whole object): __strcpy_chk;
// - a function whose only array holds ints, which -fstack-protector leaves alone and only
//   -fstack-protector-strong (or -all) protects.
// C names, so that the check finds each function by its name.
#include <cstddef>
#include <cstring>

extern "C" {

char probeBuffer[16];

void fortifyProbe(const char* text, std::size_t length)
{
    std::memcpy(probeBuffer, text, length);
}

struct ProbeNames {
    char first[8];
    char rest[8];
};

void fortifyLevelProbe(ProbeNames* names, const char* text)
{
    std::strcpy(names->first, text);
}

void probeUse(int* values);

int strongProtectorProbe()
{
    int values[4] = {};
    probeUse(values);
    return values[0];
}
}
