// Prints what the project's code is built as, for the documents' figures (tools/documents):
// keys and values, separated by tabs. The build for another processor runs it under its
// emulator, so that each word size and C++ library tells its own.
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include <unistd.h>

int main()
{
#ifdef _LIBCPP_VERSION
    // LLVM numbers its library 14000 for release 14, and 190100 for release 19.1.
    const char* library = "libc++";
    const long version =
        _LIBCPP_VERSION >= 100000 ? _LIBCPP_VERSION / 10000 : _LIBCPP_VERSION / 1000;
#else
    const char* library = "libstdc++";
    const long version = _GLIBCXX_RELEASE;
#endif
#ifdef __clang__
    const char* compiler = "clang";
    const long compilerVersion = __clang_major__;
#else
    const char* compiler = "GNU";
    const long compilerVersion = __GNUC__;
#endif
    // The C library's version, where it is glibc, which says it in its headers.
#ifdef __GLIBC__
    const std::string libc = "glibc version\t" + std::to_string(__GLIBC__) + "." +
                             std::to_string(__GLIBC_MINOR__) + "\t";
#else
    const std::string libc;
#endif
    std::cout << "compiler\t" << compiler << "\tcompiler version\t" << compilerVersion
              << "\tC++ standard\t" << __cplusplus / 100 % 100 << "\t" << libc << "SIGPIPE\t"
              << SIGPIPE << "\tSIGABRT\t" << SIGABRT << "\tSIGSEGV\t" << SIGSEGV
              << "\tSTDOUT_FILENO\t" << STDOUT_FILENO << "\t";
    std::cout << "library\t" << library << "\tlibrary version\t" << version << "\tbits\t"
              << sizeof(void*) * CHAR_BIT << "\tsizeof std::string\t" << sizeof(std::string)
              << "\tinline capacity\t" << std::string().capacity() << "\tlargest int\t" << INT_MAX
              << "\tEXIT_SUCCESS\t" << EXIT_SUCCESS << "\tEXIT_FAILURE\t" << EXIT_FAILURE
              << "\tpointers in std::vector\t" << sizeof(std::vector<std::string>) / sizeof(void*)
              << "\tBUFSIZ\t" << BUFSIZ << "\n";
}
