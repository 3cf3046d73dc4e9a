// The floor of the benchmark: read every byte of standard input into memory once, then write it
// all to standard output. No program that must see the whole input before its last write can do
// less, so quillmark's time is reported as a multiple of this one's.

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr std::size_t chunk_size = std::size_t{1} << 20;

// A count for read and write, which take an unsigned int on Windows: never more than a chunk.
unsigned int count(std::size_t bytes)
{
    return static_cast<unsigned int>(bytes);
}

struct Chunk {
    // Left uninitialised: the floor touches no memory but what it reads into. std::make_unique
    // would zero it, and libc++ 14 has no make_unique_for_overwrite.
    // NOLINTNEXTLINE(modernize-avoid-c-arrays, modernize-make-unique)
    std::unique_ptr<char[]> bytes{new char[chunk_size]};
    std::size_t used = 0;
};

}  // namespace

int main()
{
#ifdef _WIN32
    // Bytes as they are, as quillmark has them on a pipe.
    _setmode(STDIN_FILENO, _O_BINARY);
    _setmode(STDOUT_FILENO, _O_BINARY);
#endif
    std::vector<Chunk> chunks(1);
    for (;;) {
        if (chunks.back().used == chunk_size) {
            chunks.emplace_back();
        }
        Chunk& chunk = chunks.back();
        const ssize_t got =
            read(STDIN_FILENO, chunk.bytes.get() + chunk.used, count(chunk_size - chunk.used));
        if (got == 0) {
            break;
        }
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            std::perror("floor: read");
            return 1;
        }
        chunk.used += static_cast<std::size_t>(got);
    }
    for (const Chunk& chunk : chunks) {
        for (std::size_t done = 0; done < chunk.used;) {
            const ssize_t put =
                write(STDOUT_FILENO, chunk.bytes.get() + done, count(chunk.used - done));
            if (put < 0) {
                if (errno == EINTR) {
                    continue;
                }
                std::perror("floor: write");
                return 1;
            }
            done += static_cast<std::size_t>(put);
        }
    }
    return 0;
}
