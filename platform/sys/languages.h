#pragma once

// The user's and the system's default language as language ids: the primary language in the low
// ten bits, the sublanguage above them.
//
// The user's language is that of the locale named by LC_ALL, LC_MESSAGES or LANG (the first one
// set), the language the user reads messages in. The system's is LANG of the system's locale
// settings (/etc/default/locale, else /etc/locale.conf). The "C" and "POSIX" locales, and no
// setting at all, are US English; a language not known here is the neutral language. Regions are
// not told apart: the sublanguage is always the language's default one.

#include "platform/export.h"
#include "platform/types.h"

using LANGID = WORD;

constexpr WORD PRIMARYLANGID(LANGID id) { return static_cast<WORD>(id & 0x3FF); }
constexpr WORD SUBLANGID(LANGID id) { return static_cast<WORD>(id >> 10); }
constexpr LANGID MAKELANGID(WORD primary, WORD sub) { return static_cast<LANGID>((sub << 10) | primary); }

constexpr WORD LANG_NEUTRAL = 0x00;
constexpr WORD LANG_ENGLISH = 0x09;
constexpr WORD SUBLANG_DEFAULT = 0x01;

PLATFORM_API LANGID GetUserDefaultLangID();
PLATFORM_API LANGID GetSystemDefaultLangID();
