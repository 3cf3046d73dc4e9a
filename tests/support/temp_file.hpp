// Files the tests hold open.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <string>
#include <string_view>
#include <system_error>

namespace quillmark_test {

// A descriptor of the test's own, closed when the test is done.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor()
    {
        if (fd_ >= 0) {
            close(fd_);
        }
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    [[nodiscard]] int fd() const { return fd_; }

    // A path by which another process opens the file anew, with an offset and flags of its own,
    // whatever the file's own path holds.
    [[nodiscard]] std::string path() const
    {
        return "/proc/" + std::to_string(getpid()) + "/fd/" + std::to_string(fd_);
    }

protected:
    int fd_ = -1;
};

// A file of given content, open for reading from its start, removed when the test is done.
class TempFile : public Descriptor {
public:
    explicit TempFile(std::string_view content) : Descriptor(-1)
    {
        const char* directory = std::getenv("TMPDIR");
        std::string path =
            std::string(directory != nullptr ? directory : "/tmp") + "/quillmark-test-XXXXXX";
        fd_ = mkostemp(path.data(), O_CLOEXEC);
        if (fd_ < 0) {
            throw std::system_error(errno, std::generic_category(), "mkostemp");
        }
        unlink(path.c_str());
        for (std::size_t done = 0; done < content.size();) {
            const ssize_t put = write(fd_, content.data() + done, content.size() - done);
            if (put < 0) {
                throw std::system_error(errno, std::generic_category(), "write");
            }
            done += static_cast<std::size_t>(put);
        }
        lseek(fd_, 0, SEEK_SET);
    }

    // What a next reader of the descriptor gets: everything from the current offset on.
    [[nodiscard]] std::string rest() const { return read_from(lseek(fd_, 0, SEEK_CUR)); }

    // Everything the file holds, wherever the offset stands.
    [[nodiscard]] std::string content() const { return read_from(0); }

private:
    [[nodiscard]] std::string read_from(off_t offset) const
    {
        std::string bytes;
        std::array<char, 1 << 16> chunk{};
        for (ssize_t got = 0; (got = pread(fd_, chunk.data(), chunk.size(), offset)) > 0;) {
            bytes.append(chunk.data(), static_cast<std::size_t>(got));
            offset += got;
        }
        return bytes;
    }
};

}  // namespace quillmark_test
