// Linked into the exercises' builds of the programs, never into the programs themselves: it
// counts each C++ allocation of a run (operator new), with its size, and the blocks still held
// when the run ends, for the exercises' checks (checkExercise.cpp) to read.
//
// EXERCISE_ALLOCATIONS_REPORT=path   at exit, write there, a line each:
//     allocations N        how many blocks operator new gave
//     sizes A B ...        the size asked for of each, in order (the first 64)
//     left N BYTES         the blocks not given back yet, and their bytes
//
// Nothing here may allocate through operator new itself.

#include <array>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>

#include <fcntl.h>
#include <unistd.h>

// This allocator stands in for the C++ one, so it is built on malloc and free.
// NOLINTBEGIN(cppcoreguidelines-no-malloc,cppcoreguidelines-pro-bounds-pointer-arithmetic)

namespace {

constexpr std::size_t keptSizes = 64;

struct Counts {
    unsigned long allocations = 0;
    unsigned long left = 0;
    unsigned long leftBytes = 0;
    std::array<std::size_t, keptSizes> sizes{};
};

Counts counts;

// Each block starts with its size, so that a delete knows what it gives back; the header is as
// large as the strictest alignment, so that the block after it keeps malloc's alignment.
constexpr std::size_t header = alignof(std::max_align_t);

void* allocate(std::size_t size)
{
    // Handed out as writable memory, whatever a newer clang-tidy says of its pointee.
    // NOLINTNEXTLINE(misc-const-correctness)
    char* block = static_cast<char*>(std::malloc(header + size));
    if (block == nullptr) {
        throw std::bad_alloc();
    }
    std::memcpy(block, &size, sizeof size);
    if (counts.allocations < keptSizes) {
        counts.sizes.at(counts.allocations) = size;
    }
    ++counts.allocations;
    ++counts.left;
    counts.leftBytes += size;
    return block + header;
}

void release(void* pointer) noexcept
{
    if (pointer == nullptr) {
        return;
    }
    char* block = static_cast<char*>(pointer) - header;
    std::size_t size = 0;
    std::memcpy(&size, block, sizeof size);
    --counts.left;
    counts.leftBytes -= size;
    std::free(block);
}

// Appends the number in decimal to the text, with no allocation.
void append(char*& end, unsigned long value)
{
    std::array<char, 24> digits{};
    std::size_t length = 0;
    // At least one digit, for 0.
    while (length == 0 || value != 0) {
        digits.at(length++) = static_cast<char>('0' + (value % 10));
        value /= 10;
    }
    while (length != 0) {
        *end++ = digits.at(--length);
    }
}

void appendWord(char*& end, const char* word)
{
    while (*word != '\0') {
        *end++ = *word++;
    }
}

// Writes the counts at exit, after main's objects, a std::unique_ptr among them, are gone.
struct Report {
    Report(const Report&) = delete;
    Report& operator=(const Report&) = delete;
    Report() = default;
    ~Report()
    {
        const char* path = std::getenv("EXERCISE_ALLOCATIONS_REPORT");
        if (path == nullptr) {
            return;
        }
        char text[64 + (keptSizes * 24)];
        // Later clang-tidy takes the writes through append's reference to it for none.
        // NOLINTNEXTLINE(misc-const-correctness)
        char* end = text;
        appendWord(end, "allocations ");
        append(end, counts.allocations);
        appendWord(end, "\nsizes");
        for (std::size_t i = 0; i < keptSizes && i < counts.allocations; ++i) {
            appendWord(end, " ");
            append(end, counts.sizes.at(i));
        }
        appendWord(end, "\nleft ");
        append(end, counts.left);
        appendWord(end, " ");
        append(end, counts.leftBytes);
        appendWord(end, "\n");
        const int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd >= 0) {
            const ssize_t written = ::write(fd, text, static_cast<std::size_t>(end - text));
            static_cast<void>(written);
            ::close(fd);
        }
    }
} report;

} // namespace

// The forms that every allocation of the programs passes through, the sized deletes that the
// containers call among them.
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
    release(block);
}
void operator delete[](void* block) noexcept
{
    release(block);
}
void operator delete(void* block, std::size_t) noexcept
{
    release(block);
}
void operator delete[](void* block, std::size_t) noexcept
{
    release(block);
}

// NOLINTEND(cppcoreguidelines-no-malloc,cppcoreguidelines-pro-bounds-pointer-arithmetic)
