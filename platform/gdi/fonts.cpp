// Fonts: descriptions, the faces they resolve to, metrics and text extents.

#include "platform/gdi/text.h"

#include "platform/backend/backend.h"
#include "platform/gdi/internal/fonts.h"
#include "platform/gdi/internal/gdiState.h"
#include "platform/gdi/internal/mapping.h"
#include "platform/gdi/internal/screen.h"
#include "platform/gdi/internal/text8.h"
#include "platform/sys/errors.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <map>
#include <mutex>
#include <tuple>

using namespace platform::gdi;

namespace platform::gdi {

namespace {

// Faces, advances and glyph images are kept for the life of the process, under their own lock.
struct FontCaches {
    // Guards the three maps below. Text calls reach it while already holding gdiState().lock
    // (measureIn to sizedFont to faceOf), so the order is the state lock first, then this one;
    // taking them the other way round could deadlock.
    std::mutex lock;
    // Keyed by name, weight and italic. Size is not part of the key, so fonts that differ in
    // height or underline share one face.
    std::map<std::tuple<std::u16string, LONG, bool>, std::shared_ptr<const FontFace>> faces;
    // Advances are in the face's design units, so an entry serves text of any size;
    // SizedFont::advance does the scaling.
    std::map<std::pair<int, char32_t>, std::pair<uint32_t, double>> glyphs; // glyph and advance
    struct ImageKey {
        int face;
        uint32_t glyph;
        // Em size in 64ths of a pixel and, below, stretch in 1024ths. Whole numbers make nearly
        // equal sizes share an image: an em of 13.3 gives 851.2 and is stored as 851.
        long em64;
        long stretch1024;
        bool antialias;
        // Each field that changes the rendered image has to take part here; two keys differing in
        // a field left out would count as equal and share one picture.
        bool operator<(const ImageKey& o) const
        {
            return std::tie(face, glyph, em64, stretch1024, antialias) <
                   std::tie(o.face, o.glyph, o.em64, o.stretch1024, o.antialias);
        }
    };
    std::map<ImageKey, std::shared_ptr<const backend::GlyphImage>> images;
};

FontCaches& caches()
{
    // Allocated and never deleted, so the caches can still be used by code that runs while static
    // objects are destroyed at exit.
    static FontCaches* c = new FontCaches;
    return *c;
}

// Glyph images are dropped all at once when there are this many: a bounded memory for text of
// many sizes.
constexpr size_t kMaxImages = 8192;

std::u16string faceName(const LOGFONTW& log)
{
    std::u16string name;
    for (int i = 0; i < LF_FACESIZE && log.lfFaceName[i]; ++i)
        name += log.lfFaceName[i];
    // Without a name the desktop's sans-serif face stands in.
    return name.empty() ? u"Sans Serif" : name;
}

// A weight of zero or less means "not specified" and becomes FW_NORMAL; others are held to
// 1..1000. faceOf uses the result in its key, so 0 and FW_NORMAL find the same cached face.
LONG weightOf(const LOGFONTW& log)
{
    return log.lfWeight <= 0 ? FW_NORMAL : std::clamp<LONG>(log.lfWeight, 1, 1000);
}

// Looks up a character's glyph and advance, asking the backend on a miss. The lock is dropped
// around the backend calls, so two threads may both work out the same entry; the second store then
// overwrites the first for the same key.
std::pair<uint32_t, double> glyphEntry(int face, char32_t c)
{
    {
        std::lock_guard<std::mutex> guard(caches().lock);
        auto it = caches().glyphs.find({face, c});
        if (it != caches().glyphs.end())
            return it->second;
    }
    const uint32_t glyph = backend::glyphOf(face, c);
    const double advance = backend::glyphAdvance(face, glyph);
    std::lock_guard<std::mutex> guard(caches().lock);
    caches().glyphs[{face, c}] = {glyph, advance};
    return {glyph, advance};
}

} // namespace

namespace {

// Whether the backend can serve fonts; without it every face is empty and text draws nothing.
std::atomic<bool> backendReady{false};

} // namespace

// Asks the backend and records the answer in the flag that faceOf reads. The text calls run this
// before measuring; without it faceOf would go on handing out empty faces after the backend came
// up.
bool fontsReady()
{
    const bool ready = backend::applicationReady();
    backendReady = ready;
    return ready;
}

// Resolves a description to a shared face and does not return null. A face whose id is 0 stands
// for "nothing to draw", which SizedFont::advance and SizedFont::glyph check for before they use
// it.
std::shared_ptr<const FontFace> faceOf(const LOGFONTW& log)
{
    const std::u16string name = faceName(log);
    const LONG weight = weightOf(log);
    const bool italic = log.lfItalic != 0;
    const auto key = std::make_tuple(name, weight, italic);
    {
        std::lock_guard<std::mutex> guard(caches().lock);
        auto it = caches().faces.find(key);
        if (it != caches().faces.end())
            return it->second;
    }
    auto face = std::make_shared<FontFace>();
    if (!backendReady)
        return face; // not kept: a later call may find the backend ready
    face->id = backend::findFace(name, weight, italic, face->design);
    // A face without a positive em size counts as not found, because advance divides by
    // unitsPerEm. Unlike the early return above, this failure is cached and the search is not
    // repeated for the same key.
    if (face->id == 0 || face->design.unitsPerEm <= 0)
        face->id = 0;
    std::lock_guard<std::mutex> guard(caches().lock);
    // If another thread stored the same key meanwhile, emplace keeps that entry and it is
    // returned, so callers share one face for each key.
    return caches().faces.emplace(key, std::move(face)).first->second;
}

// Advance in whole device pixels: 1024 units in a 2048-unit em at 16 pixels with a stretch of 1
// give 8. Each character is rounded by itself, so a string's width is the sum of rounded advances.
LONG SizedFont::advance(char32_t c) const
{
    if (!face || face->id == 0)
        return 0;
    const double units = glyphEntry(face->id, c).second;
    return static_cast<LONG>(std::lround(units * em / face->design.unitsPerEm * stretch));
}

// Returns the rendered image from the cache, or null when the font has no usable face. Rendering
// happens outside the lock; a thread that loses the race returns its own image and the map keeps
// the first.
std::shared_ptr<const backend::GlyphImage> SizedFont::glyph(char32_t c) const
{
    if (!face || face->id == 0)
        return nullptr;
    const uint32_t g = glyphEntry(face->id, c).first;
    const FontCaches::ImageKey key{face->id, g, std::lround(em * 64), std::lround(stretch * 1024), antialias};
    {
        std::lock_guard<std::mutex> guard(caches().lock);
        auto it = caches().images.find(key);
        if (it != caches().images.end())
            return it->second;
    }
    auto image = std::make_shared<const backend::GlyphImage>(backend::renderGlyph(face->id, g, em, stretch, antialias));
    std::lock_guard<std::mutex> guard(caches().lock);
    // Images still held by callers outlive the clearing, since the map holds just one shared
    // reference to each.
    if (caches().images.size() >= kMaxImages)
        caches().images.clear();
    caches().images.emplace(key, image);
    return image;
}

// Turns the context's font description into device pixels at the given vertical scale. The caller
// keeps the context from changing meanwhile; measureIn's callers do so by holding the state lock,
// and enumerate uses a private context.
SizedFont sizedFont(DeviceContext& dc, double scaleY)
{
    Font& font = dc.state.fontValue;
    // The resolved face is stored in the context's font for later calls. An empty one is looked up
    // again each time, so a font first measured before the backend was ready recovers.
    if (!font.face || font.face->id == 0)
        font.face = faceOf(font.log);
    const LOGFONTW& log = font.log;
    SizedFont s;
    s.face = font.face;
    s.weight = weightOf(log);
    s.italic = log.lfItalic != 0;
    s.underline = log.lfUnderline != 0;
    s.strikeOut = log.lfStrikeOut != 0;
    s.antialias = log.lfQuality != NONANTIALIASED_QUALITY;
    const backend::FaceDesign& d = s.face->design;
    const double upem = d.unitsPerEm > 0 ? d.unitsPerEm : 2048;
    const double cellUnits = std::max(d.ascent + d.descent, 1.0);
    // 0 asks for a default: 12 points at 96 pixels per inch.
    const double requested = log.lfHeight == 0 ? -16.0 : log.lfHeight * std::fabs(scaleY);
    // A positive height is that of the whole cell, ascent plus descent; a negative one is the em
    // height. With 2048 units per em, ascent 1854 and descent 434, a height of 20 gives an em of
    // 20 * 2048 / 2288, about 17.9, while -20 gives an em of 20.
    const bool cell = requested > 0;
    const double height = std::clamp(std::fabs(requested), 1.0, 4096.0);
    s.em = cell ? height * upem / cellUnits : height;
    const double k = s.em / upem;
    // Ascent and descent are rounded up so that every glyph fits its cell; a cell height asked
    // for is kept exactly.
    s.ascent = static_cast<LONG>(std::ceil(d.ascent * k - 1.0 / 64));
    s.descent = cell ? std::max<LONG>(0, std::lround(height) - s.ascent)
                     : static_cast<LONG>(std::ceil(d.descent * k - 1.0 / 64));
    s.height = s.ascent + s.descent;
    s.internalLeading = std::max<LONG>(0, s.height - std::lround(s.em));
    s.externalLeading = std::max<LONG>(0, std::lround(d.lineGap * k));
    const double naturalWidth = d.averageWidth * k;
    // A requested width of 0 leaves the natural proportions. Otherwise the stretch is the ratio to
    // the natural average width, so 12 asked for over a natural 8 at scale 1 gives 1.5; the limits
    // keep extreme requests drawable.
    if (log.lfWidth != 0 && naturalWidth > 0)
        s.stretch = std::clamp(std::fabs(log.lfWidth * scaleY) / naturalWidth, 0.05, 20.0);
    s.averageWidth = std::lround(naturalWidth * s.stretch);
    s.maxWidth = std::lround(d.maxWidth * k * s.stretch);
    // Thickness and both line offsets are at least one pixel, so that lines do not vanish in small
    // sizes.
    s.lineThickness = std::max<LONG>(1, std::lround(d.lineThickness * k));
    s.underlineOffset = std::max<LONG>(1, std::lround(d.underlinePosition * k));
    s.strikeOffset = std::max<LONG>(1, std::lround(d.strikeOutPosition * k));
    return s;
}

// Decodes UTF-16 into code points; a surrogate without its partner becomes U+FFFD. The result may
// be shorter than the input, so indexes into the two do not correspond.
std::u32string codePoints(const char16_t* text, size_t length)
{
    std::u32string out;
    out.reserve(length);
    for (size_t i = 0; i < length; ++i) {
        const char16_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < length && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            // Each half carries ten bits: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
            // 0x1F600.
            out += static_cast<char32_t>(0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00));
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            out += U'\uFFFD';
        } else {
            out += c;
        }
    }
    return out;
}

} // namespace platform::gdi

namespace {

// Shared end of the four creation calls. The face is not resolved here but when the font is first
// measured, so fonts can be created before the backend is ready.
HFONT addFont(const LOGFONTW& log)
{
    Font f;
    f.log = log;
    // A face name fills at most 31 characters and is always terminated.
    f.log.lfFaceName[LF_FACESIZE - 1] = 0;
    std::lock_guard<std::mutex> guard(gdiState().lock);
    return static_cast<HFONT>(addObject(std::move(f)));
}

LOGFONTW describe(int height, int width, int escapement, int orientation, int weight, DWORD italic, DWORD underline,
                  DWORD strikeOut, DWORD charSet, DWORD outPrecision, DWORD clipPrecision, DWORD quality,
                  DWORD pitchAndFamily, const std::u16string& face)
{
    LOGFONTW log{};
    log.lfHeight = height;
    log.lfWidth = width;
    log.lfEscapement = escapement;
    log.lfOrientation = orientation;
    log.lfWeight = weight;
    log.lfItalic = italic ? 1 : 0;
    log.lfUnderline = underline ? 1 : 0;
    log.lfStrikeOut = strikeOut ? 1 : 0;
    log.lfCharSet = static_cast<BYTE>(charSet);
    log.lfOutPrecision = static_cast<BYTE>(outPrecision);
    log.lfClipPrecision = static_cast<BYTE>(clipPrecision);
    log.lfQuality = static_cast<BYTE>(quality);
    log.lfPitchAndFamily = static_cast<BYTE>(pitchAndFamily);
    // Copies at most LF_FACESIZE - 1 units; the structure starts zeroed, so the name stays
    // terminated even when it is cut short.
    for (size_t i = 0; i < face.size() && i < LF_FACESIZE - 1; ++i)
        log.lfFaceName[i] = face[i];
    return log;
}

// The context's font sized for it, with the mapping; nullopt with the last error set.
struct Measured {
    SizedFont font;
    Mapping map;
};

// The caller must hold gdiState().lock, since this finds the context and may store a face in its
// font. The result is a separate value and keeps its face alive through a shared pointer.
std::optional<Measured> measureIn(HDC hdc)
{
    DeviceContext* dc = findDC(hdc);
    if (!dc) {
        SetLastError(ERROR_INVALID_HANDLE);
        return std::nullopt;
    }
    Measured m;
    m.map = mappingOf(dc->state);
    m.font = sizedFont(*dc, m.map.sy);
    return m;
}

// Divides by the size of the scale, ignoring its sign, so mirrored axes still give positive
// measures: 20 pixels at a scale of -2 are 10 units. The scale must not be 0.
LONG toLogical(LONG device, double scale)
{
    return static_cast<LONG>(std::lround(device / std::fabs(scale)));
}

template <typename Metrics>
void fillMetrics(const Measured& m, Metrics& tm)
{
    const SizedFont& f = m.font;
    const double sy = m.map.sy;
    const double sx = m.map.sx;
    tm.tmAscent = toLogical(f.ascent, sy);
    tm.tmDescent = toLogical(f.descent, sy);
    // Summed from the converted parts so that ascent plus descent equals the height exactly. At
    // scale 2, 17 and 3 pixels become 9 and 2, a height of 11, where converting 20 directly would
    // give 10.
    tm.tmHeight = tm.tmAscent + tm.tmDescent;
    tm.tmInternalLeading = toLogical(f.internalLeading, sy);
    tm.tmExternalLeading = toLogical(f.externalLeading, sy);
    tm.tmAveCharWidth = toLogical(f.averageWidth, sx);
    tm.tmMaxCharWidth = toLogical(f.maxWidth, sx);
    tm.tmWeight = f.weight;
    tm.tmOverhang = 0;
    tm.tmDigitizedAspectX = kPixelsPerInch;
    tm.tmDigitizedAspectY = kPixelsPerInch;
    tm.tmFirstChar = 0x20;
    // The field's size tells the two structures apart: one byte in TEXTMETRICA, two in
    // TEXTMETRICW.
    tm.tmLastChar = sizeof(tm.tmLastChar) == 1 ? 0xFF : 0xFFFC;
    tm.tmDefaultChar = 0x1F;
    tm.tmBreakChar = 0x20;
    tm.tmItalic = f.italic ? 0xFF : 0;
    tm.tmUnderlined = f.underline ? 0xFF : 0;
    tm.tmStruckOut = f.strikeOut ? 0xFF : 0;
    // Despite its name, a set TMPF_FIXED_PITCH bit means variable pitch in the Windows interface.
    tm.tmPitchAndFamily = TMPF_FIXED_PITCH | TMPF_VECTOR | TMPF_TRUETYPE | FF_SWISS;
    tm.tmCharSet = ANSI_CHARSET;
}

// The selected font's metrics in the context's logical units, for either character width.
template <typename Metrics>
BOOL textMetricsOf(HDC hdc, Metrics* metrics)
{
    if (!metrics)
        return FALSE;
    fontsReady();
    std::lock_guard<std::mutex> guard(gdiState().lock);
    const std::optional<Measured> m = measureIn(hdc);
    if (!m)
        return FALSE;
    *metrics = Metrics{};
    fillMetrics(*m, *metrics);
    return TRUE;
}

} // namespace

HFONT CreateFontIndirectW(const LOGFONTW* font)
{
    if (!font) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return addFont(*font);
}

HFONT CreateFontIndirectA(const LOGFONTA* font)
{
    if (!font) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return addFont(wideLogFont(*font));
}

HFONT CreateFontW(int height, int width, int escapement, int orientation, int weight, DWORD italic, DWORD underline,
                  DWORD strikeOut, DWORD charSet, DWORD outPrecision, DWORD clipPrecision, DWORD quality,
                  DWORD pitchAndFamily, LPCWSTR face)
{
    return addFont(describe(height, width, escapement, orientation, weight, italic, underline, strikeOut, charSet,
                            outPrecision, clipPrecision, quality, pitchAndFamily, face ? std::u16string(face) : u""));
}

HFONT CreateFontA(int height, int width, int escapement, int orientation, int weight, DWORD italic, DWORD underline,
                  DWORD strikeOut, DWORD charSet, DWORD outPrecision, DWORD clipPrecision, DWORD quality,
                  DWORD pitchAndFamily, LPCSTR face)
{
    return addFont(describe(height, width, escapement, orientation, weight, italic, underline, strikeOut, charSet,
                            outPrecision, clipPrecision, quality, pitchAndFamily, widen8(face)));
}

BOOL GetTextMetricsW(HDC hdc, TEXTMETRICW* metrics)
{
    return textMetricsOf(hdc, metrics);
}

BOOL GetTextMetricsA(HDC hdc, TEXTMETRICA* metrics)
{
    return textMetricsOf(hdc, metrics);
}

namespace {

// The selected font's face name: the one it was asked for, else the one it resolved to.
std::optional<std::u16string> selectedFaceName(HDC hdc)
{
    fontsReady();
    std::lock_guard<std::mutex> guard(gdiState().lock);
    DeviceContext* dc = findDC(hdc);
    if (!dc) {
        SetLastError(ERROR_INVALID_HANDLE);
        return std::nullopt;
    }
    Font& font = dc->state.fontValue;
    std::u16string name;
    for (int i = 0; i < LF_FACESIZE && font.log.lfFaceName[i]; ++i)
        name += font.log.lfFaceName[i];
    if (name.empty()) {
        if (!font.face)
            font.face = faceOf(font.log);
        name = font.face->design.family.substr(0, LF_FACESIZE - 1);
    }
    return name;
}

// A null buffer asks for the size needed, terminator included; a copy returns the count without
// it. For "Arial" the first gives 6, and a buffer of 4 receives "Ari" and gives 3.
template <typename Char, typename Convert>
int copyFaceName(HDC hdc, int size, Char* buffer, Convert&& convert)
{
    const std::optional<std::u16string> name = selectedFaceName(hdc);
    if (!name)
        return 0;
    if (!buffer)
        return static_cast<int>(name->size()) + 1;
    if (size <= 0)
        return 0;
    const size_t n = std::min(name->size(), static_cast<size_t>(size - 1));
    for (size_t i = 0; i < n; ++i)
        buffer[i] = convert((*name)[i]);
    buffer[n] = 0;
    return static_cast<int>(n);
}

} // namespace

int GetTextFaceW(HDC dc, int size, LPWSTR buffer)
{
    return copyFaceName(dc, size, buffer, [](char16_t c) { return c; });
}

int GetTextFaceA(HDC dc, int size, LPSTR buffer)
{
    return copyFaceName(dc, size, buffer, [](char16_t c) { return narrow8(c); });
}

BOOL GetTextExtentExPointW(HDC hdc, LPCWSTR text, int count, int maxExtent, int* fit, int* dx, SIZE* size)
{
    if ((!text && count > 0) || count < 0 || !size) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    fontsReady();
    std::lock_guard<std::mutex> guard(gdiState().lock);
    const std::optional<Measured> m = measureIn(hdc);
    if (!m)
        return FALSE;
    // Extents are counted per UTF-16 unit: the second half of a pair adds nothing.
    LONG x = 0;
    int fits = 0;
    for (int i = 0; i < count; ++i) {
        const char16_t c = text[i];
        if (c >= 0xDC00 && c <= 0xDFFF && i > 0 && text[i - 1] >= 0xD800 && text[i - 1] <= 0xDBFF) {
            // the second half of a pair
        } else {
            // Two units are passed when a high surrogate has a successor. If that is no low
            // surrogate, the first code point is U+FFFD and the other unit is measured on its own
            // turn.
            const std::u32string cp = codePoints(text + i, (c >= 0xD800 && c <= 0xDBFF && i + 1 < count) ? 2 : 1);
            x += m->font.advance(cp[0]);
        }
        // Device pixels are summed and each running total is converted, so rounding does not build
        // up: three advances of 5 at scale 2 give 3, 5 and 8, not 9.
        const LONG logical = toLogical(x, m->map.sx);
        if (dx)
            dx[i] = logical;
        // Requiring fits == i ends the count at the first unit that goes over. Both halves of a
        // pair have the same total, so they fit together or not at all.
        if (logical <= maxExtent && fits == i)
            fits = i + 1;
    }
    if (fit)
        *fit = fits;
    size->cx = toLogical(x, m->map.sx);
    size->cy = toLogical(m->font.height, m->map.sy);
    return TRUE;
}

BOOL GetTextExtentPoint32W(HDC dc, LPCWSTR text, int count, SIZE* size)
{
    // With no fit pointer the limit of 0 has no effect; the size covers the whole text in either
    // case.
    return GetTextExtentExPointW(dc, text, count, 0, nullptr, nullptr, size);
}

// The caller's array needs last - first + 1 entries, so 'A' to 'C' fills three. Values are taken
// as code points, without pairing surrogates.
BOOL GetCharWidth32W(HDC hdc, UINT first, UINT last, int* widths)
{
    if (!widths || last < first || last - first > 0x10FFFF) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    fontsReady();
    std::lock_guard<std::mutex> guard(gdiState().lock);
    const std::optional<Measured> m = measureIn(hdc);
    if (!m)
        return FALSE;
    for (UINT c = first; c <= last; ++c)
        widths[c - first] = toLogical(m->font.advance(static_cast<char32_t>(c)), m->map.sx);
    return TRUE;
}

namespace {

// Both description forms begin with the same fields, so one walk serves both calls.
int enumerate(const std::u16string& only, FONTENUMPROCW callback, LPARAM lParam)
{
    if (!callback || !fontsReady())
        return 1;
    int result = 1;
    for (const std::u16string& family : platform::backend::fontFamilies()) {
        if (!only.empty() && family != only)
            continue;
        ENUMLOGFONTEXW e{};
        const std::u16string name = family.substr(0, LF_FACESIZE - 1);
        e.elfLogFont = describe(-16, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, OUT_TT_PRECIS, CLIP_DEFAULT_PRECIS,
                                DEFAULT_QUALITY, VARIABLE_PITCH | FF_SWISS, name);
        const std::u16string full = family.substr(0, LF_FULLFACESIZE - 1);
        std::copy(full.begin(), full.end(), e.elfFullName);
        const std::u16string style = u"Regular";
        std::copy(style.begin(), style.end(), e.elfStyle);
        TEXTMETRICW tm{};
        // A context of its own lets sizedFont measure the family without touching the caller's
        // context or taking the state lock.
        DeviceContext scratch;
        scratch.state.fontValue.log = e.elfLogFont;
        Measured m;
        m.font = sizedFont(scratch, 1);
        fillMetrics(m, tm);
        result = callback(&e.elfLogFont, &tm, TRUETYPE_FONTTYPE, lParam);
        if (result == 0)
            break;
    }
    return result;
}

} // namespace

int EnumFontFamiliesExW(HDC dc, LOGFONTW* font, FONTENUMPROCW callback, LPARAM lParam, DWORD)
{
    {
        // The lock covers just the handle check. It is not recursive, so holding it during the
        // enumeration would deadlock a callback that creates a font or asks for metrics.
        std::lock_guard<std::mutex> guard(gdiState().lock);
        if (!findDC(dc)) {
            SetLastError(ERROR_INVALID_HANDLE);
            return 0;
        }
    }
    std::u16string only;
    if (font)
        for (int i = 0; i < LF_FACESIZE && font->lfFaceName[i]; ++i)
            only += font->lfFaceName[i];
    return enumerate(only, callback, lParam);
}

int EnumFontFamiliesW(HDC dc, LPCWSTR family, FONTENUMPROCW callback, LPARAM lParam)
{
    {
        std::lock_guard<std::mutex> guard(gdiState().lock);
        if (!findDC(dc)) {
            SetLastError(ERROR_INVALID_HANDLE);
            return 0;
        }
    }
    return enumerate(family ? std::u16string(family) : std::u16string(), callback, lParam);
}
