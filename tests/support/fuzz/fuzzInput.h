#pragma once

// One fuzz input cut into the parts a target needs: small numbers that choose what to do, and
// byte strings. Every read succeeds; past the end numbers are 0 and strings empty, so any input
// is a valid script.

#include <cstddef>
#include <cstdint>
#include <string>

namespace vtest {

class FuzzInput {
public:
    FuzzInput(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    bool empty() const { return at_ >= size_; }
    size_t left() const { return size_ - at_; }

    uint8_t byte() { return empty() ? 0 : data_[at_++]; }
    // Little-endian, from as many bytes as there are.
    uint32_t u16()
    {
        const uint32_t low = byte();
        return low | (uint32_t{byte()} << 8);
    }
    uint32_t u32()
    {
        const uint32_t low = u16();
        return low | (u16() << 16);
    }
    // A number in 0 .. n - 1 (n > 0).
    uint32_t below(uint32_t n) { return n <= 256 ? byte() % n : u32() % n; }

    // The next `n` bytes, or what is left.
    std::string take(size_t n)
    {
        n = n < left() ? n : left();
        std::string s(reinterpret_cast<const char*>(data_ + at_), n);
        at_ += n;
        return s;
    }
    // A string of up to 65,535 bytes behind its two-byte length.
    std::string sized() { return take(u16()); }
    // The bytes up to `end` (not included, and skipped), or the rest.
    std::string until(char end)
    {
        const size_t from = at_;
        while (at_ < size_ && data_[at_] != static_cast<uint8_t>(end))
            ++at_;
        std::string s(reinterpret_cast<const char*>(data_ + from), at_ - from);
        if (at_ < size_)
            ++at_;
        return s;
    }
    std::string rest() { return take(left()); }

private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};

} // namespace vtest
