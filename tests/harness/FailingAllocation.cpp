// Test-only replacement for the global allocation functions, linked into test builds of the
// programs (never into the shipped ones). It counts the run's C++ allocations and makes
// chosen ones fail, so that tests can prove how a program ends when memory runs out.
//
// FAILING_ALLOCATION_AT=N   make allocation N (counted from 1) fail; unset or 0: none fails
// FAILING_ALLOCATION_ONWARD=1   make every allocation from N onward fail, not only N
// FAILING_ALLOCATION_REPORT=path   at exit, write the number of allocations there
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

bool nextAllocationFails()
{
    ++allocations;
    const Plan& p = plan();
    if (p.failAt == 0) {
        return false;
    }
    return p.onward ? allocations >= p.failAt : allocations == p.failAt;
}

void* allocate(std::size_t size, std::size_t alignment) noexcept
{
    if (nextAllocationFails()) {
        return nullptr;
    }
    if (size == 0) {
        size = 1;
    }
    if (alignment <= alignof(std::max_align_t)) {
        return std::malloc(size);
    }
    void* block = nullptr;
    return posix_memalign(&block, alignment, size) == 0 ? block : nullptr;
}

void* allocateOrThrow(std::size_t size, std::size_t alignment)
{
    void* block = allocate(size, alignment);
    if (block == nullptr) {
        throw std::bad_alloc();
    }
    return block;
}

// Writes the count at exit, with plain system calls only.
struct Report {
    Report(const Report&) = delete;
    Report& operator=(const Report&) = delete;
    Report() = default;
    ~Report()
    {
        const char* path = std::getenv("FAILING_ALLOCATION_REPORT");
        if (path == nullptr) {
            return;
        }
        char digits[24];
        std::size_t length = 0;
        unsigned long value = allocations;
        do {
            digits[sizeof digits - 1 - length++] = static_cast<char>('0' + value % 10);
            value /= 10;
        } while (value != 0 && length < sizeof digits);
        const int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd >= 0) {
            const ssize_t written = ::write(fd, digits + sizeof digits - length, length);
            static_cast<void>(written);
            ::close(fd);
        }
    }
} report;

constexpr std::size_t plain = alignof(std::max_align_t);

} // namespace

void* operator new(std::size_t size)
{
    return allocateOrThrow(size, plain);
}
void* operator new[](std::size_t size)
{
    return allocateOrThrow(size, plain);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    return allocate(size, plain);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    return allocate(size, plain);
}
void* operator new(std::size_t size, std::align_val_t alignment)
{
    return allocateOrThrow(size, static_cast<std::size_t>(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment)
{
    return allocateOrThrow(size, static_cast<std::size_t>(alignment));
}
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return allocate(size, static_cast<std::size_t>(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return allocate(size, static_cast<std::size_t>(alignment));
}

void operator delete(void* block) noexcept
{
    std::free(block);
}
void operator delete[](void* block) noexcept
{
    std::free(block);
}
void operator delete(void* block, const std::nothrow_t&) noexcept
{
    std::free(block);
}
void operator delete[](void* block, const std::nothrow_t&) noexcept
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
void operator delete(void* block, std::align_val_t) noexcept
{
    std::free(block);
}
void operator delete[](void* block, std::align_val_t) noexcept
{
    std::free(block);
}
void operator delete(void* block, std::size_t, std::align_val_t) noexcept
{
    std::free(block);
}
void operator delete[](void* block, std::size_t, std::align_val_t) noexcept
{
    std::free(block);
}
void operator delete(void* block, std::align_val_t, const std::nothrow_t&) noexcept
{
    std::free(block);
}
void operator delete[](void* block, std::align_val_t, const std::nothrow_t&) noexcept
{
    std::free(block);
}

// NOLINTEND(cppcoreguidelines-no-malloc)
