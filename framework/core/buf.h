#pragma once

#include "framework/core/export.h"
#include "framework/core/iostore.h"

#include <cstdint>

namespace vcore {

// The growable memory stream: resources are loaded into it and the programs collect data in
// it. The memory grows by doubling and is at least 32 bytes once allocated.
class V_EXPORT buf : public iostore {
public:
    // Allocates max(size, 32) bytes at once unless size is 0.
    buf(uint32_t size = 65536);
    // Copies hold bytes of their own.
    buf(const buf& other);
    buf& operator=(const buf& other);
    ~buf() override;

    // Fresh memory of the size asked last; the name is not stored.
    bool open(const char16_t* name) override;
    void close() override;
    // Up to what is left; true also when nothing was left.
    bool read(void* data, uint32_t n, uint32_t* done) override;
    // Grows to hold position + n bytes; false for 0 bytes or when memory is short.
    bool write(const void* data, uint32_t n, uint32_t* done) override;
    bool opened() override { return _data != nullptr; }
    bool unicode() override { return false; }
    // Clamped to the length; always true.
    bool seek(uint64_t position) override;

    // Records `size` as the size asked for and grows the memory to hold it.
    bool allocBuffer(uint32_t size);
    // Length and position 0; the memory stays.
    bool clear();
    // Removes n bytes at `at` (clipped); length and position move back by the bytes removed.
    bool remove(uint32_t at, uint32_t n);
    // Offset of the first byte c, -1 when none.
    int findChar(char c) const;

    char* buffer(uint32_t offset = 0) { return _data ? _data + offset : nullptr; }
    operator char*() { return _data; }
    uint32_t bufsize() const { return _capacity; }

private:
    void _free();

    uint32_t _capacity = 0;
    uint32_t _size = 0;
    char* _data = nullptr;
};

} // namespace vcore
