/*
 * Creates, shares and frees platform fonts together with their description, and matches loosely
 * written names to installed families. A held handle is replaced through take(), which deletes the
 * old font only when this object owns it. Copies borrow the handle, so the owner must outlive
 * their use of it; a move passes the ownership on.
 */
#include "framework/win/vFont.h"

#include "framework/win/vPainter.h"
#include "platform/gdi/objects.h"
#include "platform/gdi/text.h"
#include "platform/user/paint.h"

#include <algorithm>

namespace vwin {

namespace {

// Characters that loosely written font names add or leave out.
const char16_t* const kNoise = u" -()#*";

vcore::str withoutNoise(const char16_t* text)
{
    vcore::str s(text);
    s.cleanStr(kNoise);
    return s;
}

// Travels through the enumeration as its LPARAM. `best` starts at 0, so a family scoring 0 never
// replaces the initial result.
struct Search {
    vcore::str query;
    vcore::str result;
    float best = 0;
};

int scoreFamily(const LOGFONTW* font, const TEXTMETRICW*, DWORD, LPARAM lParam)
{
    auto& search = *reinterpret_cast<Search*>(lParam);
    const auto* family = reinterpret_cast<const ENUMLOGFONTEXW*>(font);
    // The full name first: on equal scores the earlier answer stays.
    for (const char16_t* name : {family->elfFullName, family->elfLogFont.lfFaceName}) {
        const float score = search.query.match(withoutNoise(name));
        if (score > search.best) {
            search.best = score;
            // The face name is stored even when the full name scored, since translate() returns a
            // family name.
            search.result = vcore::str(family->elfLogFont.lfFaceName);
        }
    }
    // A nonzero return keeps the enumeration going.
    return 1;
}

} // namespace

vFont::vFont(const char16_t* f, int h, int w, int s, int quality, int widthPercent)
{
    create(f, h, w, s, quality, widthPercent);
}

vFont::vFont(const vFont& other)
    : face(other.face), height(other.height), weight(other.weight), style(other.style), layout(other.layout),
      color(other.color), _font(other._font)
{
}

vFont::vFont(vFont&& other) noexcept
    : face(other.face), height(other.height), weight(other.weight), style(other.style), layout(other.layout),
      color(other.color), _font(other._font), _owns(other._owns)
{
    // The source still refers to the font but will no longer delete it.
    other._owns = false;
}

vFont& vFont::operator=(const vFont& other)
{
    if (this != &other) {
        take(other._font, false);
        face = other.face;
        height = other.height;
        weight = other.weight;
        style = other.style;
        layout = other.layout;
        color = other.color;
    }
    return *this;
}

vFont& vFont::operator=(vFont&& other) noexcept
{
    if (this != &other) {
        // Read before the copy assignment below, which always leaves this object as a borrower.
        const bool owns = other._owns;
        other._owns = false;
        *this = static_cast<const vFont&>(other);
        _owns = owns && _font;
    }
    return *this;
}

vFont::~vFont()
{
    done();
}

bool vFont::create(const char16_t* f, int h, int w, int s, int quality, int widthPercent)
{
    // Copied first: the face may be this font's own.
    const vcore::str newFace(f);
    done();
    face = newFace;
    height = h;
    weight = w;
    style = s;
    // Below 50 there is no smoothing, 50 to 99 is antialiased, and 100 upwards is ClearType.
    const int fontQuality = quality < 50 ? NONANTIALIASED_QUALITY : quality < 100 ? ANTIALIASED_QUALITY : CLEARTYPE_QUALITY;
    vcore::str eightBit(face);
    // Weight 0 to 100 maps to 100 to 900, so 50 gives 500. Height 20 at 100 percent gives width
    // 10; width 0 leaves the choice to the platform. Style bits 1, 2 and 4 are italic, underline
    // and strikeout.
    HFONT made = CreateFontA(h, h * widthPercent / 200, 0, 0, w * 8 + 100, (s & 1) != 0, (s & 2) != 0, (s & 4) != 0,
                             DEFAULT_CHARSET, OUT_TT_PRECIS, 32, fontQuality, 0, eightBit.getStr());
    take(made, true);
    return made != nullptr;
}

bool vFont::copy(const vFont& f, double scale)
{
    layout = f.layout;
    color = f.color;
    const vcore::str fromFace(f.face);
    // The scaled height is cut to an integer: 15 at 1.5 gives 22. Quality and width are not
    // carried over from `f`.
    return create(fromFace, static_cast<int>(f.height * scale), f.weight, f.style, 100, 0);
}

bool vFont::copy(const vPainter& p, double scale)
{
    color = p.color();
    const vcore::str fromFace = p.fontName();
    // The metrics give the platform's weight (100 to 900); ours runs from 0 to 100.
    const int w = std::clamp((p.fontWeight() - 100) / 8, 0, 100);
    // Weight 700 becomes 75 and returns exactly in create(); 400 becomes 37, which create() turns
    // into 396.
    return create(fromFace, static_cast<int>(p.fontHeight() * scale), w, p.fontFlags(), 100, 0);
}

vcore::str vFont::translate(const char16_t* name)
{
    Search search;
    search.query = withoutNoise(name);
    // The name as given is the answer when nothing matches.
    search.result = vcore::str(name);
    HDC screen = GetDC(nullptr);
    LOGFONTW all{};
    // With an empty face name and this character set, the enumeration covers the installed
    // families in all character sets.
    all.lfCharSet = DEFAULT_CHARSET;
    EnumFontFamiliesExW(screen, &all, &scoreFamily, reinterpret_cast<LPARAM>(&search), 0);
    ReleaseDC(nullptr, screen);
    return search.result;
}

void vFont::attach(HFONT h)
{
    if (h != _font)
        take(h, true);
    else
        _owns = h != nullptr;
}

void vFont::set(HFONT h)
{
    if (h != _font)
        take(h, false);
    else
        _owns = false;
}

HFONT vFont::detach()
{
    // The handle stays in `_font` for further use, but deleting it is now up to the caller.
    _owns = false;
    return _font;
}

void vFont::done()
{
    take(nullptr, false);
}

void vFont::take(HFONT h, bool owns)
{
    // Taking the handle already held must not delete it.
    if (_owns && _font && _font != h)
        DeleteObject(_font);
    _font = h;
    _owns = owns && h;
}

} // namespace vwin
