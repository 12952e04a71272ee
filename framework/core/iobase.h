#pragma once

#include "framework/core/daytime.h"
#include "framework/core/export.h"
#include "framework/core/str.h"
#include "framework/core/vObject.h"

#include <cstdint>

namespace vcore {

// The stream every byte source and sink of the framework is: files, memory buffers and ports.
// Typed helpers read and write characters, integers, reals, texts and lines on top of the
// virtual read and write. Texts are UTF-16 (2 bytes a character) when unicode() says so,
// otherwise 8-bit, one byte a character.
class V_EXPORT iobase : public virtual vObject {
public:
    iobase(const char16_t* name = nullptr, bool bigEndian = false);
    virtual ~iobase();

    // Closes the stream and stores `name` when given; true.
    virtual bool open(const char16_t* name);
    virtual void close() = 0;
    // `done` (when not null) receives the bytes moved.
    virtual bool read(void* data, uint32_t n, uint32_t* done) = 0;
    virtual bool write(const void* data, uint32_t n, uint32_t* done) = 0;
    virtual uint64_t remain() = 0;
    virtual bool opened() = 0;
    virtual bool unicode() = 0;
    virtual bool truncate();
    // Copies everything that can still be read, in blocks of up to 64 KiB; false only when a
    // write failed.
    virtual bool copyTo(iobase& target);

    bool bigEndian() const { return _bigEndian; }
    // When set, the 16-, 32- and 64-bit helpers swap the byte order; reals never.
    void setBigEndian(bool on) { _bigEndian = on; }
    str& addr() { return _name; }
    // When this object was made (local time).
    bool getCreationTime(daytime& out) const;

    bool readChar(char& c);
    bool readChar(unsigned char& c);
    bool writeChar(char c);
    // One character: 2 bytes when unicode(), else 1 byte as the low byte; true when at least one
    // byte came.
    bool readChar(char16_t& c);
    bool readChar(short& c);

    bool readShort(short& v);
    bool writeShort(short v);
    bool readLong(int32_t& v);
    bool writeLong(int32_t v);
    bool readInt64(int64_t& v);
    bool writeInt64(int64_t v);
    bool readDouble(double& v);
    bool writeDouble(double v);

    // 8-bit text. term > 0: up to and including the first byte `term`, or all of it without
    // the terminator when there is none; term 0: with the terminator; term < 0: without it.
    bool writeStr(const char* text, int32_t term);
    // The text as UTF-16 when unicode(), else its 8-bit form. term > 0: up to and including the
    // first `term` and nothing when there is none; term 0: with the terminator; term < 0:
    // without it. True when every byte was written.
    bool writeStr(const str& text, int32_t term);
    // Up to `term` (not stored), every CR dropped. True when `term` was met or, at the end of
    // the data, when any character was read.
    bool readLine(str& line, char16_t term);
    // Up to `term`, or as many characters as remain() gave bytes when it started, or a failed
    // read. False when nothing remained or a read failed (the text keeps what came).
    bool readStr(str& text, char16_t term);

protected:
    str _name;

private:
    template <typename T>
    bool _readSwapped(T& v);
    template <typename T>
    bool _writeSwapped(T v);
    bool _writeAll(const void* data, uint32_t n);

    bool _bigEndian;
    daytime _created;
};

} // namespace vcore
