#include "server/FileCopy.h"

#include "common/UniqueFd.h"

#include <algorithm>
#include <cerrno>
#include <unistd.h>
#include <vector>

namespace zumoserver {

namespace {

// Where the next data at or after `pos` starts and ends (end exclusive), within `limit`: the
// whole rest when the file system cannot tell, {limit, limit} when only a hole is left.
std::pair<int64_t, int64_t> nextData(int fd, int64_t pos, int64_t limit) {
    const off_t data = ::lseek(fd, pos, SEEK_DATA);
    if (data < 0)
        return errno == ENXIO ? std::pair{limit, limit} : std::pair{pos, limit};
    if (data >= limit)
        return {limit, limit};
    const off_t hole = ::lseek(fd, data, SEEK_HOLE);
    return {data, hole > data ? std::min<int64_t>(hole, limit) : limit};
}

// One piece; the bytes moved, 0 at the end of `in`, -1 on an error.
ssize_t copyPiece(int in, int out, int64_t inOffset, int64_t outOffset, size_t size,
                  std::vector<char>& buffer) {
    loff_t from = inOffset, to = outOffset;
    ssize_t n;
    do
        n = ::copy_file_range(in, &from, out, &to, size, 0);
    while (n < 0 && errno == EINTR);
    if (n >= 0 || (errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP))
        return n;
    // File systems (or kernels) that cannot copy between these two files.
    buffer.resize(std::max(buffer.size(), size));
    do
        n = ::pread(in, buffer.data(), size, inOffset);
    while (n < 0 && errno == EINTR);
    if (n > 0 && !zumo::PWriteAll(out, buffer.data(), static_cast<size_t>(n), outOffset))
        return -1;
    return n;
}

} // namespace

bool copySpan(int in, int out, const CopySpan& span, size_t piece, bool skipHoles,
              const std::function<bool(int64_t)>& step) {
    std::vector<char> buffer;
    const int64_t end = span.inOffset + span.length;
    int64_t pos = span.inOffset;
    while (pos < end) {
        int64_t dataEnd = end;
        if (skipHoles) {
            const auto [data, stop] = nextData(in, pos, end);
            dataEnd = stop;
            if (data > pos) { // a hole: nothing to write
                pos = data;
                if (step && !step(pos - span.inOffset))
                    return false;
                continue;
            }
        }
        const auto size = static_cast<size_t>(std::min<int64_t>(piece, dataEnd - pos));
        const ssize_t n =
            copyPiece(in, out, pos, span.outOffset + (pos - span.inOffset), size, buffer);
        if (n <= 0) // an error, or the source is shorter than it said
            return false;
        pos += n;
        if (step && !step(pos - span.inOffset))
            return false;
    }
    return true;
}

} // namespace zumoserver
