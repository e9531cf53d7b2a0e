// Test-only replacement for the global allocation functions, linked into test builds of the
// programs (never into the shipped ones). It counts the run's C++ allocations and makes
// chosen ones fail, so that tests can prove how a program ends when memory runs out.
//
// FAILING_ALLOCATION_AT=N   make allocation N (counted from 1) fail; unset or 0: none fails
// FAILING_ALLOCATION_ONWARD=1   make every allocation from N onward fail, not only N
// FAILING_ALLOCATION_REPORT=path   at exit, write the number of allocations there
// FAILING_ALLOCATION_REFUSALS=path   append the number of each refused allocation there, a
//                                    line each, as it is refused: a test's proof that its
//                                    fault fired, even where the run then aborts
//
// Nothing here may allocate through operator new itself.

#include <cstddef>
#include <cstdlib>
#include <new>

#include <fcntl.h>
#include <unistd.h>

// This allocator stands in for the C++ one, so it is built on malloc and free.
// NOLINTBEGIN(cppcoreguidelines-no-malloc)

namespace {

struct Plan {
    unsigned long failAt = 0;
    bool onward = false;
};

unsigned long allocations = 0;

unsigned long numberFrom(const char* name)
{
    const char* text = std::getenv(name);
    return text != nullptr ? std::strtoul(text, nullptr, 10) : 0;
}

// Read on first use: allocations can come before this file's static objects are set up.
const Plan& plan()
{
    static const Plan read{numberFrom("FAILING_ALLOCATION_AT"),
                           numberFrom("FAILING_ALLOCATION_ONWARD") != 0};
    return read;
}

// Writes the number and a line end to the file, opened with those flags, with plain system
// calls only.
void writeNumber(const char* path, unsigned long value, int flags)
{
    char digits[24];
    std::size_t length = 1; // the line end, then the digits, from the end; 0 too has one
    digits[sizeof digits - 1] = '\n';
    for (; (length == 1 || value != 0) && length < sizeof digits; value /= 10) {
        digits[sizeof digits - 1 - length++] = static_cast<char>('0' + (value % 10));
    }
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_CLOEXEC | flags, 0600);
    if (fd >= 0) {
        const ssize_t written = ::write(fd, digits + sizeof digits - length, length);
        static_cast<void>(written);
        ::close(fd);
    }
}

bool nextAllocationFails()
{
    ++allocations;
    const Plan& p = plan();
    if (p.failAt == 0) {
        return false;
    }
    return p.onward ? allocations >= p.failAt : allocations == p.failAt;
}

void* allocate(std::size_t size)
{
    // Handed out as writable memory, whatever a newer clang-tidy says of its pointee.
    // NOLINTNEXTLINE(misc-const-correctness)
    void* block = nextAllocationFails() ? nullptr : std::malloc(size != 0 ? size : 1);
    if (block == nullptr) {
        // Noted where the failure is thrown, so that only a throw counts as one.
        const char* refusals = std::getenv("FAILING_ALLOCATION_REFUSALS");
        if (refusals != nullptr) {
            writeNumber(refusals, allocations, O_APPEND);
        }
        throw std::bad_alloc();
    }
    return block;
}

// Writes the count at exit.
struct Report {
    Report(const Report&) = delete;
    Report& operator=(const Report&) = delete;
    Report() = default;
    ~Report()
    {
        const char* path = std::getenv("FAILING_ALLOCATION_REPORT");
        if (path != nullptr) {
            writeNumber(path, allocations, O_TRUNC);
        }
    }
} report;

} // namespace

// Only the forms that must be replaced for every allocation of the programs to pass through
// here. The C++ libraries derive the nothrow forms from these; the aligned forms serve only
// over-aligned types, which neither program has. AddressSanitizer brings its own of every
// form, so each form the programs reach stands here, the sized deletes that the containers
// call among them: the sanitizer's own would free this allocator's blocks and report a
// mismatch.
void* operator new(std::size_t size)
{
    return allocate(size);
}
void* operator new[](std::size_t size)
{
    return allocate(size);
}
void operator delete(void* block) noexcept
{
    std::free(block);
}
void operator delete[](void* block) noexcept
{
    std::free(block);
}
void operator delete(void* block, std::size_t) noexcept
{
    std::free(block);
}
void operator delete[](void* block, std::size_t) noexcept
{
    std::free(block);
}

// NOLINTEND(cppcoreguidelines-no-malloc)
