#pragma once

// Fonts by face name, their metrics, and text. A face name that is not installed resolves the
// way the desktop's font configuration says ("Arial" becomes Liberation Sans); a font keeps the
// name it was asked for. Glyphs come from the font's outlines, antialiased unless the font asks
// for NONANTIALIASED_QUALITY; advances are whole pixels and text is not kerned. Escapement and
// orientation are kept in the font's description but text is always drawn level.
//
// Text writes only the colour bytes of the pixels it touches; their alpha byte becomes 0.

#include "platform/export.h"
#include "platform/types.h"

constexpr int LF_FACESIZE = 32;
constexpr int LF_FULLFACESIZE = 64;

struct LOGFONTW {
    LONG lfHeight; // > 0: cell height (ascent + descent); < 0: character height; 0: a default
    LONG lfWidth;  // average character width; 0: the face's own proportions
    LONG lfEscapement;
    LONG lfOrientation;
    LONG lfWeight; // 100 to 900; 0: 400
    BYTE lfItalic;
    BYTE lfUnderline;
    BYTE lfStrikeOut;
    BYTE lfCharSet;
    BYTE lfOutPrecision;
    BYTE lfClipPrecision;
    BYTE lfQuality;
    BYTE lfPitchAndFamily;
    WCHAR lfFaceName[LF_FACESIZE];
};
using LPLOGFONTW = LOGFONTW*;

// The same with the face name as 8-bit text (each byte one character U+0000 to U+00FF).
struct LOGFONTA {
    LONG lfHeight;
    LONG lfWidth;
    LONG lfEscapement;
    LONG lfOrientation;
    LONG lfWeight;
    BYTE lfItalic;
    BYTE lfUnderline;
    BYTE lfStrikeOut;
    BYTE lfCharSet;
    BYTE lfOutPrecision;
    BYTE lfClipPrecision;
    BYTE lfQuality;
    BYTE lfPitchAndFamily;
    CHAR lfFaceName[LF_FACESIZE];
};

constexpr LONG FW_DONTCARE = 0;
constexpr LONG FW_THIN = 100;
constexpr LONG FW_LIGHT = 300;
constexpr LONG FW_NORMAL = 400;
constexpr LONG FW_MEDIUM = 500;
constexpr LONG FW_SEMIBOLD = 600;
constexpr LONG FW_BOLD = 700;
constexpr LONG FW_HEAVY = 900;

constexpr BYTE ANSI_CHARSET = 0;
constexpr BYTE DEFAULT_CHARSET = 1;
constexpr BYTE OUT_DEFAULT_PRECIS = 0;
constexpr BYTE OUT_TT_PRECIS = 4;
constexpr BYTE CLIP_DEFAULT_PRECIS = 0;
constexpr BYTE CLIP_LH_ANGLES = 0x10;
constexpr BYTE DEFAULT_QUALITY = 0;
constexpr BYTE DRAFT_QUALITY = 1;
constexpr BYTE PROOF_QUALITY = 2;
constexpr BYTE NONANTIALIASED_QUALITY = 3;
constexpr BYTE ANTIALIASED_QUALITY = 4;
constexpr BYTE CLEARTYPE_QUALITY = 5;
constexpr BYTE DEFAULT_PITCH = 0;
constexpr BYTE FIXED_PITCH = 1;
constexpr BYTE VARIABLE_PITCH = 2;
constexpr BYTE FF_DONTCARE = 0x00;
constexpr BYTE FF_SWISS = 0x20;

// Null when the description is missing or its face name is not terminated within LF_FACESIZE.
PLATFORM_API HFONT CreateFontIndirectW(const LOGFONTW* font);
PLATFORM_API HFONT CreateFontIndirectA(const LOGFONTA* font);
PLATFORM_API HFONT CreateFontW(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                               DWORD underline, DWORD strikeOut, DWORD charSet, DWORD outPrecision,
                               DWORD clipPrecision, DWORD quality, DWORD pitchAndFamily, LPCWSTR face);
PLATFORM_API HFONT CreateFontA(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                               DWORD underline, DWORD strikeOut, DWORD charSet, DWORD outPrecision,
                               DWORD clipPrecision, DWORD quality, DWORD pitchAndFamily, LPCSTR face);

constexpr BYTE TMPF_FIXED_PITCH = 0x01; // set for a face of variable pitch, as on the platform
constexpr BYTE TMPF_VECTOR = 0x02;
constexpr BYTE TMPF_TRUETYPE = 0x04;

// Lengths in logical units.
struct TEXTMETRICW {
    LONG tmHeight; // tmAscent + tmDescent
    LONG tmAscent;
    LONG tmDescent;
    LONG tmInternalLeading; // tmHeight less the character height
    LONG tmExternalLeading; // the face's advised gap between lines
    LONG tmAveCharWidth;
    LONG tmMaxCharWidth;
    LONG tmWeight;
    LONG tmOverhang;
    LONG tmDigitizedAspectX;
    LONG tmDigitizedAspectY;
    WCHAR tmFirstChar;
    WCHAR tmLastChar;
    WCHAR tmDefaultChar;
    WCHAR tmBreakChar;
    BYTE tmItalic;
    BYTE tmUnderlined;
    BYTE tmStruckOut;
    BYTE tmPitchAndFamily;
    BYTE tmCharSet;
};

struct TEXTMETRICA {
    LONG tmHeight;
    LONG tmAscent;
    LONG tmDescent;
    LONG tmInternalLeading;
    LONG tmExternalLeading;
    LONG tmAveCharWidth;
    LONG tmMaxCharWidth;
    LONG tmWeight;
    LONG tmOverhang;
    LONG tmDigitizedAspectX;
    LONG tmDigitizedAspectY;
    BYTE tmFirstChar;
    BYTE tmLastChar;
    BYTE tmDefaultChar;
    BYTE tmBreakChar;
    BYTE tmItalic;
    BYTE tmUnderlined;
    BYTE tmStruckOut;
    BYTE tmPitchAndFamily;
    BYTE tmCharSet;
};

PLATFORM_API BOOL GetTextMetricsW(HDC dc, TEXTMETRICW* metrics);
PLATFORM_API BOOL GetTextMetricsA(HDC dc, TEXTMETRICA* metrics);
// The selected font's face name, at most `size` characters with the terminator; answers the
// characters written without it, or the length with it when `buffer` is null.
PLATFORM_API int GetTextFaceW(HDC dc, int size, LPWSTR buffer);
PLATFORM_API int GetTextFaceA(HDC dc, int size, LPSTR buffer);

PLATFORM_API BOOL GetTextExtentPoint32W(HDC dc, LPCWSTR text, int count, SIZE* size);
// How many characters fit within `maxExtent` (when `fit` is given), the extent of each prefix
// (when `dx` is given, one entry per character) and of the whole text.
PLATFORM_API BOOL GetTextExtentExPointW(HDC dc, LPCWSTR text, int count, int maxExtent, int* fit, int* dx, SIZE* size);
PLATFORM_API BOOL GetCharWidth32W(HDC dc, UINT first, UINT last, int* widths);

// Where the reference point of TextOut lies on the text.
constexpr UINT TA_NOUPDATECP = 0;
constexpr UINT TA_UPDATECP = 1;
constexpr UINT TA_LEFT = 0;
constexpr UINT TA_RIGHT = 2;
constexpr UINT TA_CENTER = 6;
constexpr UINT TA_TOP = 0;
constexpr UINT TA_BOTTOM = 8;
constexpr UINT TA_BASELINE = 24;
constexpr UINT GDI_ERROR = 0xFFFFFFFF;
PLATFORM_API UINT SetTextAlign(HDC dc, UINT align); // the previous alignment; GDI_ERROR on failure
PLATFORM_API UINT GetTextAlign(HDC dc);

constexpr UINT ETO_OPAQUE = 0x0002;  // fill the rectangle with the background colour first
constexpr UINT ETO_CLIPPED = 0x0004; // draw only inside the rectangle

// Draws one line; line feeds are not interpreted. In OPAQUE background mode the text's cell
// is filled with the background colour first.
PLATFORM_API BOOL TextOutW(HDC dc, int x, int y, LPCWSTR text, int count);
// `dx`, when given, holds the advance after each character.
PLATFORM_API BOOL ExtTextOutW(HDC dc, int x, int y, UINT options, const RECT* rect, LPCWSTR text, UINT count,
                              const INT* dx);

constexpr UINT DT_TOP = 0x00000000;
constexpr UINT DT_LEFT = 0x00000000;
constexpr UINT DT_CENTER = 0x00000001;
constexpr UINT DT_RIGHT = 0x00000002;
constexpr UINT DT_VCENTER = 0x00000004; // with DT_SINGLELINE only
constexpr UINT DT_BOTTOM = 0x00000008;  // with DT_SINGLELINE only
constexpr UINT DT_WORDBREAK = 0x00000010;
constexpr UINT DT_SINGLELINE = 0x00000020;
constexpr UINT DT_EXPANDTABS = 0x00000040; // tab stops every 8 average character widths
constexpr UINT DT_NOCLIP = 0x00000100;
constexpr UINT DT_EXTERNALLEADING = 0x00000200;
constexpr UINT DT_CALCRECT = 0x00000400;
constexpr UINT DT_NOPREFIX = 0x00000800;

// Lays the text out in the rectangle: lines end at CR, LF or CR LF (unless DT_SINGLELINE) and,
// with DT_WORDBREAK, at the last blank before a word that would cross the right edge (a word
// wider than the rectangle stays whole); each line is aligned on its own. Without DT_NOPREFIX
// "&x" draws x underlined and "&&" draws "&". Drawing is clipped to the rectangle unless
// DT_NOCLIP. With DT_CALCRECT nothing is drawn: the rectangle's right and bottom are moved to
// bound the text. `count` -1 means up to the terminator. Answers the text's height (from the
// rectangle's top to the text's bottom with DT_VCENTER or DT_BOTTOM), 0 on failure.
PLATFORM_API int DrawTextW(HDC dc, LPCWSTR text, int count, LPRECT rect, UINT format);

struct ENUMLOGFONTW {
    LOGFONTW elfLogFont;
    WCHAR elfFullName[LF_FULLFACESIZE];
    WCHAR elfStyle[LF_FACESIZE];
};
struct ENUMLOGFONTEXW {
    LOGFONTW elfLogFont;
    WCHAR elfFullName[LF_FULLFACESIZE];
    WCHAR elfStyle[LF_FACESIZE];
    WCHAR elfScript[LF_FACESIZE];
};
constexpr DWORD RASTER_FONTTYPE = 0x0001;
constexpr DWORD DEVICE_FONTTYPE = 0x0002;
constexpr DWORD TRUETYPE_FONTTYPE = 0x0004;

// Called once per family; `font` points to an ENUMLOGFONTEXW (ENUMLOGFONTW for EnumFontFamiliesW)
// with the family's regular face; return 0 to stop.
using FONTENUMPROCW = int (*)(const LOGFONTW* font, const TEXTMETRICW* metrics, DWORD type, LPARAM lParam);
// The installed families in alphabetical order, or only the family named (by the font's face
// name, or by `family`); answers the last callback's result (1 when there was none).
PLATFORM_API int EnumFontFamiliesExW(HDC dc, LOGFONTW* font, FONTENUMPROCW callback, LPARAM lParam, DWORD flags);
PLATFORM_API int EnumFontFamiliesW(HDC dc, LPCWSTR family, FONTENUMPROCW callback, LPARAM lParam);
