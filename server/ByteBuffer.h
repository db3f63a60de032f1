#pragma once
// A connection's buffer for body bytes: it grows without filling itself first (every byte of it
// is written before it is read), which for a small answer cost more than the answer itself.
#include <cstddef>
#include <memory>

namespace zumoserver {

class ByteBuffer {
public:
    char* data() { return data_.get(); }
    size_t size() const { return size_; }
    // At least `want` bytes; what was in it is gone when it grows.
    void reserve(size_t want) {
        if (size_ >= want)
            return;
        data_ = std::make_unique_for_overwrite<char[]>(want);
        size_ = want;
    }
    void release() {
        data_.reset();
        size_ = 0;
    }

private:
    std::unique_ptr<char[]> data_;
    size_t size_ = 0;
};

} // namespace zumoserver
