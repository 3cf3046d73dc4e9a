// Preloaded into the program (LD_PRELOAD) to fail one allocation as a system out of memory does:
// with QUILLMARK_FAIL_ALLOCATION=N the N-th call of malloc, calloc or realloc, counted from the
// start of the process, returns null with errno ENOMEM. With QUILLMARK_COUNT_ALLOCATIONS=PATH,
// a process that ends normally writes there how many calls it made. Everything else goes to
// glibc's own allocator, which it exports under these names. Nothing here allocates.

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>

// glibc's own names, reserved to the implementation.
// NOLINTBEGIN(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp)
extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* pointer, std::size_t size);
}
// NOLINTEND(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp)

namespace {

unsigned long calls = 0;
unsigned long failing = 0;  // read from the environment at the first call; 0 fails none
bool configured = false;

// Counts this call; true when it is the one to fail.
bool fails()
{
    if (!configured) {
        // getenv allocates nothing, and the environment is there before the first allocation.
        configured = true;
        const char* given = std::getenv("QUILLMARK_FAIL_ALLOCATION");
        failing = given == nullptr ? 0 : std::strtoul(given, nullptr, 10);
    }
    if (++calls != failing) {
        return false;
    }
    errno = ENOMEM;
    return true;
}

__attribute__((destructor)) void report_count()
{
    const char* path = std::getenv("QUILLMARK_COUNT_ALLOCATIONS");
    if (path == nullptr) {
        return;
    }
    std::array<char, 32> text{};
    const int length = std::snprintf(text.data(), text.size(), "%lu\n", calls);
    const int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd >= 0 && length > 0) {
        [[maybe_unused]] const ssize_t written =
            write(fd, text.data(), static_cast<std::size_t>(length));
    }
    if (fd >= 0) {
        close(fd);
    }
}

}  // namespace

extern "C" {

void* malloc(std::size_t size)
{
    return fails() ? nullptr : __libc_malloc(size);
}

// glibc's header names the parameters with reserved names.
// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name)
void* calloc(std::size_t count, std::size_t size)
{
    return fails() ? nullptr : __libc_calloc(count, size);
}

// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name)
void* realloc(void* pointer, std::size_t size)
{
    return fails() ? nullptr : __libc_realloc(pointer, size);
}

}  // extern "C"
