#pragma once

#include "framework/core/export.h"
#include "framework/core/str.h"
#include "framework/core/strtoken.h"

#include <cstdint>

namespace vcore {

// Splits the text of a string into views without copying characters. The views point into the
// split string: they stay valid while that string is unchanged and the tokenizer is alive.
// The base splits nothing; its kinds split by their own rules. Every split replaces the tokens
// of the last one.
class V_EXPORT strtokens {
public:
    strtokens();
    // Does not split.
    explicit strtokens(const str& text);
    strtokens(const strtokens& other);
    strtokens& operator=(const strtokens& other);
    virtual ~strtokens();

    // Forwards to splitStr(const str&), except where a kind changes the text it splits.
    virtual int splitStr(str& text);
    // Returns the number of tokens.
    virtual int splitStr(const str& text);

    uint32_t count() const { return static_cast<uint32_t>(_count); }
    // Views at or past the count are empty.
    const strtoken& operator[](int i) const;
    // Takes the last token out; an empty view when there is none.
    strtoken takeLast();
    // One more token at the end, for the caller to set.
    strtoken& newToken();
    // Count 0, every view empty.
    void clearAll();

protected:
    // The view from `first` to `end` (indexes into text) as a new token.
    void addToken(const str& text, uint32_t first, uint32_t end);

private:
    strtoken* _tokens = nullptr;
    int _count = 0;
    int _capacity = 32;
};

// At any character of a separator set; empty tokens too, so there is always one token more than
// separators found.
class V_EXPORT strtokens_var : public strtokens {
public:
    strtokens_var();
    // Up to 63 separators; a longer set is clipped.
    explicit strtokens_var(const char16_t* separators);
    void setSep(const char16_t* separators);

    using strtokens::splitStr;
    int splitStr(const str& text) override;

private:
    char16_t _sep[64];
};

// At separators outside double-quoted parts; a doubled quote inside quotes stands for one quote
// and is removed from the split string itself. A constant string gives no tokens.
class V_EXPORT strtokens_cpp : public strtokens {
public:
    explicit strtokens_cpp(const char16_t* separators = u" \t\n\r");
    // Splits `text` at blanks, tabs and line ends at once.
    explicit strtokens_cpp(str& text);

    using strtokens::splitStr;
    int splitStr(str& text) override;

private:
    str _sep;
};

// At runs of blanks, tabs and line ends; no empty tokens.
class V_EXPORT strtokens_line : public strtokens {
public:
    strtokens_line() = default;
    explicit strtokens_line(const str& text);

    using strtokens::splitStr;
    int splitStr(const str& text) override;
};

// Into lines ended by LF, without the LF and a CR right before it; empty lines count.
class V_EXPORT strtokens_lines : public strtokens {
public:
    strtokens_lines() = default;
    explicit strtokens_lines(const str& text);

    using strtokens::splitStr;
    int splitStr(const str& text) override;
};

// Into the parts of a path at backslashes and slashes; empty parts count, except after a
// trailing separator.
class V_EXPORT strtokens_path : public strtokens {
public:
    strtokens_path() = default;
    explicit strtokens_path(const str& text);

    using strtokens::splitStr;
    int splitStr(const str& text) override;
};

} // namespace vcore
