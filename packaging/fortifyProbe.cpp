// Built only by packaging/check-release.sh, compiled as the programs are, to see what their
// flags do to code they do not hold:
// - a copy whose length the compiler cannot know into a buffer whose size it does, which
//   _FORTIFY_SOURCE turns into the C library's checked call, __memcpy_chk;
// - a print into a member of an object of unknown size, which level 1 leaves unchecked and
//   level 2 checks: __snprintf_chk;
// - prints of printf's family with a format that is not a literal, which level 2 checks;
// - a function whose only array holds ints, which -fstack-protector leaves alone and only
//   -fstack-protector-strong (or -all) protects.
// It is built a second time unfortified, as the reference: what each function calls there and
// no longer calls here is what fortify replaced, under the names this toolchain and C library
// give those calls (glibc renames them for some long double formats).
// C names, so that the check finds each function by its name.
#include <cstdarg>
#include <cstddef>
#include <cstdio>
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

int fortifyLevelProbe(ProbeNames* names, int number)
{
    return std::snprintf(names->first, sizeof names->rest, "%d", number) + names->rest[0];
}

int fortifyPrintProbe(std::FILE* stream, const char* format, std::va_list arguments)
{
    return std::printf(format, 1) + std::fprintf(stream, format, 2) +
           std::vfprintf(stream, format, arguments) + ::dprintf(1, format, 3);
}

void probeUse(int* values);

int strongProtectorProbe()
{
    int values[4] = {};
    probeUse(values);
    return values[0];
}
}
