#pragma once
// A file descriptor that closes itself, and read and write loops that go on after interruptions
// and short counts. Plain POSIX without Qt, so that the local service uses it too.
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <sys/types.h>
#include <unistd.h>

namespace zumo {

// Owns one descriptor; moves, never copies (a copy would close it twice).
class TUniqueFd {
public:
    TUniqueFd() = default;
    explicit TUniqueFd(int AFd) : FFd(AFd) {}
    TUniqueFd(TUniqueFd&& AOther) noexcept : FFd(AOther.Release()) {}
    TUniqueFd& operator=(TUniqueFd&& AOther) noexcept {
        if (this != &AOther)
            Reset(AOther.Release());
        return *this;
    }
    TUniqueFd(const TUniqueFd&) = delete;
    TUniqueFd& operator=(const TUniqueFd&) = delete;
    ~TUniqueFd() { Reset(); }

    int Get() const { return FFd; }
    bool IsOpen() const { return FFd >= 0; }
    // Closes the descriptor held (if any) and holds AFd.
    void Reset(int AFd = -1) {
        if (FFd >= 0)
            ::close(FFd);
        FFd = AFd;
    }
    // Gives the descriptor up without closing it.
    int Release() {
        const int fd = FFd;
        FFd = -1;
        return fd;
    }
    // Closes now; false when the close reported an error (a write that did not reach the disk).
    bool Close() {
        const int fd = Release();
        return fd < 0 || ::close(fd) == 0;
    }

private:
    int FFd = -1;
};

// Writes every byte; false on an error.
inline bool WriteAll(int AFd, const void* AData, size_t ASize) {
    const char* data = static_cast<const char*>(AData);
    while (ASize > 0) {
        const ssize_t n = ::write(AFd, data, ASize);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        ASize -= size_t(n);
    }
    return true;
}

// Writes every byte at AOffset (the descriptor's position stays); false on an error.
inline bool PWriteAll(int AFd, const void* AData, size_t ASize, int64_t AOffset) {
    const char* data = static_cast<const char*>(AData);
    while (ASize > 0) {
        const ssize_t n = ::pwrite(AFd, data, ASize, off_t(AOffset));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        ASize -= size_t(n);
        AOffset += n;
    }
    return true;
}

// Reads up to ASize bytes, fewer only at the end of the file; -1 on an error.
inline ssize_t ReadFull(int AFd, void* ABuffer, size_t ASize) {
    char* buffer = static_cast<char*>(ABuffer);
    size_t done = 0;
    while (done < ASize) {
        const ssize_t n = ::read(AFd, buffer + done, ASize - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return -1;
        if (n == 0)
            break;
        done += size_t(n);
    }
    return ssize_t(done);
}

} // namespace zumo
