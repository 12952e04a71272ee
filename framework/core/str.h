#pragma once

#include "framework/core/export.h"
#include "framework/core/strtoken.h"
#include "platform/com/guid.h"
#include "platform/com/oleauto.h"

#include <cstdarg>
#include <cstdint>
#include <ctime>

namespace vcore {

// The string of the whole system: UTF-16 text with a capacity and a length in characters, and an
// 8-bit copy built when someone asks for it. A string is growable (the capacity doubles) or
// fixed; a fixed string clips what does not fit and keeps the first characters.
//
// The 8-bit form maps U+0000 to U+00FF to the byte of the same value and every other character to
// '?', so a line with one foreign letter still reaches the log. Bytes coming in become the
// characters of their values.
//
// A string is used by one thread at a time; even reading the 8-bit form builds it without a lock.
class V_EXPORT str {
public:
    // The flag bits.
    static constexpr uint32_t stale8 = 1;    // the 8-bit copy no longer matches the text
    static constexpr uint32_t growable = 2;  // the capacity grows to fit
    static constexpr uint32_t eager8 = 4;    // the 8-bit buffer exists from construction on

    // Capacity: the larger of what the text needs and `capacity`. The defaults are growable;
    // a null text gets room for 7 characters.
    str(const char16_t* text = nullptr, uint32_t capacity = 0, int flags = 2);
    // The bytes go unchanged into a current 8-bit copy; the text gets their characters.
    str(const char* text, uint32_t capacity = 0, int flags = 6);
    // An empty string; 0 means 64.
    explicit str(uint32_t capacity, int flags = 6);
    // Same capacity and flags, same text.
    str(const str& other);
    // Exactly the viewed characters, capacity length + 1, flags 7.
    str(const strtoken& view);
    // The registry form "{XXXXXXXX-...}", fixed, capacity 256.
    explicit str(const GUID& guid);
    virtual ~str();

    // Capacity × 2 bytes, × 3 while the 8-bit buffer exists.
    virtual uint32_t memSize() const;

    // Making room for a text of n characters before storing it; returns how many may be stored.
    // A growable string doubles its capacity until it exceeds n (a copy of the text is kept
    // unless `discard`); a fixed one answers capacity - 1. Also the growth of every operation.
    uint32_t allocBuffer(uint32_t n, bool discard) { return _checkLen(n, discard); }

    // Access.
    operator char16_t*() { return _wbuf; }
    operator const char16_t*() const { return _wbuf; }
    char16_t* getWStr() { return _wbuf; }
    const char16_t* getWCStr() const { return _wbuf; }
    char16_t* GetPointer() { return _wbuf; }
    uint32_t len() const { return _length; }
    uint32_t GetLength() const { return _length; }
    uint32_t bufferSize() const { return _capacity; }
    uint32_t flags() const { return _flags; }

    // The 8-bit form, valid until the string changes. Callers may write into it (up to
    // bufferSize() bytes) and then call updateStr.
    char* getStr();
    char* getS() { return getStr(); }
    char* getT() { return getStr(); }
    // Rebuilds the text from the 8-bit buffer: n characters, or up to its terminator when n is 0;
    // never beyond capacity - 1.
    void updateStr(uint32_t n);
    void updateT() { updateStr(0); }
    // After a caller wrote into the wide buffer: the terminated length, or n when larger; never
    // beyond capacity - 1.
    void updateWStr(uint32_t n);

    // A new BSTR copy; the caller frees it with SysFreeString.
    BSTR oleStr() const;
    // Copies the text with its terminator; `dest` must have room for len() + 1 units.
    void copyTo(char16_t* dest) const;
    void copyTo(char* dest);

    // Frees the 8-bit buffer and shrinks the capacity to length + 1.
    void compact();

    // Setting and editing. Every change of the text makes the 8-bit copy stale, except setStr
    // and updateStr, which know the bytes.
    void clear() { setWStr(nullptr, 0); }
    void Clear() { setWStr(nullptr, 0); }
    void setWStr(const char16_t* text, uint32_t n);
    str& operator=(const char16_t* text);
    str& operator=(const str& other);
    str& operator=(const strtoken& view);
    void setStr(const char* text, uint32_t n);
    str& operator=(const char* text);
    // UTF-16 in network byte order.
    void setWStrNet(const char16_t* text, uint32_t n);

    void append(const char16_t* text, uint32_t n);
    str& operator+=(const char16_t* text);
    void Append(const str& other);
    str& operator+=(const strtoken& view);
    void appendChar(char16_t c);
    str& operator+=(char16_t c);
    str& operator+=(char c);
    // A count byte followed by that many bytes.
    void appendPascal(const char* p);
    // Writes the count byte min(length, 255) and the 8-bit text; the terminator follows when the
    // count is below 255. `dest` needs room for 257 bytes.
    void toPascal(char* dest);

    // Inserts before `pos` (past the end appends). A fixed string keeps its first capacity - 1
    // characters of the result.
    void insert(int pos, const char16_t* text, uint32_t n = 0x3fffffff);
    // Removes the characters from pos to pos + n - 1 that lie inside the text.
    void remove(int pos, int n);
    // Removes everything up to and including the first occurrence of `text`.
    void removeTo(const char16_t* text);
    void fill(char16_t c, uint32_t n);
    void lower();
    void upper();
    void trimStr(const char16_t* set);
    void cleanStr(const char16_t* set);
    // Replaces the characters of `set` by `repl`, lower-casing the others when asked; n <= 0 or
    // n >= length means the whole text, otherwise only the first n characters.
    void cleanStr(const char16_t* set, char16_t repl, int n, bool lower);
    // The text before the first `sep`; this string keeps what follows it.
    str tok(char16_t sep);
    str operator+(const char16_t* text) const;

    // Views.
    strtoken left(uint32_t n) const;
    strtoken right(uint32_t n) const;
    strtoken mid(int pos, int n) const;

    // Searching: character indexes, -1 when not found.
    int findStr(const char16_t* text, int from = 0) const;
    int findChar(char16_t c, int from = 0) const;
    int findChar(const char16_t* set, int from = 0) const;
    int findRChar(char16_t c, int from = 0x3fffffff) const;
    int findRChar(const char16_t* set, int from = 0x3fffffff) const;
    int countChar(char16_t c, int from = 0) const;
    bool checkCharAtEnd(const char16_t* set) const;
    // Ignores the case of the ASCII letters.
    bool startsWith(const char16_t* text) const;
    // Case-sensitive.
    bool endsWith(const char16_t* text) const;

    // Comparing: the sign orders. Against a null text the result is the first unit of this text,
    // so only the empty text equals it.
    int compare(const char16_t* text) const;
    int CompareTo(const str& other) const { return compare(other._wbuf); }
    int compareI(const char16_t* text) const;
    int compare(const char16_t* text, uint32_t n) const;
    int compareI(const char16_t* text, uint32_t n) const;
    // A null text sorts before any other; two nulls are equal.
    static int compare(const char16_t* a, const char16_t* b);
    static int compareI(const char16_t* a, const char16_t* b);
    bool equal(const char16_t* text, bool caseSensitive = true) const;
    // True for two nulls, false for one.
    static bool equal(const char16_t* a, const char16_t* b, bool caseSensitive);

    bool operator==(const char16_t* text) const { return compare(text) == 0; }
    bool operator!=(const char16_t* text) const { return compare(text) != 0; }
    bool operator<(const char16_t* text) const { return compare(text) < 0; }
    bool operator<=(const char16_t* text) const { return compare(text) <= 0; }
    bool operator>(const char16_t* text) const { return compare(text) > 0; }
    bool operator>=(const char16_t* text) const { return compare(text) >= 0; }
    bool operator==(const str& other) const { return compare(other._wbuf) == 0; }
    bool operator!=(const str& other) const { return compare(other._wbuf) != 0; }
    bool operator==(const strtoken& view) const { return view.compare(_wbuf) == 0; }
    bool operator!=(const strtoken& view) const { return view.compare(_wbuf) != 0; }

    // Formatting with the framework's formats (wformat.h). A growable string grows until the
    // whole text fits; a fixed string keeps what fits its formatting room.
    void sprintf(const char16_t* format, ...);
    // Makes room for `capacity` characters, then formats into the whole buffer.
    void Format(uint32_t capacity, const char16_t* format, ...);
    // With `wide` false the 8-bit form of `format` is formatted as an 8-bit format.
    void sprintfArgs(const char16_t* format, va_list args, bool wide);
    // strftime in the "C" locale; the local time now when `tm` is null. At most 127 characters.
    void time(const char16_t* format, const struct tm* tm = nullptr);
    // "%d"; capacity 64, flags 7.
    static str toStr(int n);
    // "%.12Lf", then zeros cut while more than `decimals` decimals remain; a decimal point left
    // last goes too. Capacity 64, flags 7.
    static str toStr(double v, int decimals);

    // Sets the C runtime's locale of `category` (LC_ALL, LC_CTYPE, ... of <clocale>) to `name`
    // (setlocale); a null name only asks. Answers the name of the locale now in effect for the
    // category, empty when the runtime refused the name (nothing changed then). The framework's
    // own conversions, case folding and numbers never follow the process locale, whatever it is.
    static str locale(const char16_t* name, int category);

    // Numbers. A leading "0x" (lower-case x, first two characters) means hexadecimal.
    int32_t toLong(char16_t** end = nullptr) const;
    int64_t toInt64(char16_t** end = nullptr) const;
    // A comma reads as a decimal point (then `end` is not set).
    double toDouble(char16_t** end = nullptr) const;

    // Codecs and calculations (str_codecs.cpp, str_calculate.cpp).
    // The MD5 digest in 32 lower-case hexadecimal digits; of the 8-bit form when `data` is null.
    str md5(const unsigned char* data = nullptr, uint32_t n = 0) const;
    // Base64 of the low bytes of the characters of `source` (or of this text).
    const str& encodeBase64(const str* source = nullptr);
    // UTF-8 of `source` (or of this text), one character per byte, also as the current 8-bit copy.
    const str& encodeUTF8(const str* source = nullptr);
    // Decodes the 8-bit form of `source` (or of this text) as UTF-8.
    const str& decodeUTF8(const str* source = nullptr);
    // Three symbols of `alphabet` per character, lowest 3 bits first.
    str u4code(const char* alphabet) const;
    str u4decode(const char* alphabet) const;
    bool isU4Codec(const char* alphabet) const;
    // The text with its backslash escapes resolved.
    void setRegExpression(const char* text);
    str getRegExpression() const;
    // Similarity in 0 to 1, early characters weighing most.
    float match(const char16_t* text) const;
    // "*" and "?" stand for any run of characters.
    bool matchWildcard(const str& pattern) const;
    // Left-to-right arithmetic and comparisons, no precedence.
    double calculate() const;

private:
    void _init(uint32_t needed, uint32_t asked, uint32_t flags);
    uint32_t _checkLen(uint32_t n, bool discard);
    void _setUnits(const char16_t* text, uint32_t n);
    void _appendUnits(const char16_t* text, uint32_t n);
    void _ensure8();
    void _storeFormatted(const void* units, size_t size, bool bytes, uint32_t reserve,
                         uint32_t roomBelow, uint32_t roomFor);
    // How many units of formatted text _storeFormatted can keep with `reserve` held back.
    size_t _formatLimit(uint32_t reserve) const;
    bool _aliases(const void* text) const;

    char16_t* _wbuf = nullptr;
    char* _buf = nullptr;
    uint32_t _capacity = 0;
    uint32_t _length = 0;
    uint32_t _flags = 0;
};

} // namespace vcore
