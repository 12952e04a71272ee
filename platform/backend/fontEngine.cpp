// Fonts through QtGui: faces by family name (the font configuration resolves names that are not
// installed), their design metrics, and glyph coverage drawn from their outlines.

#include "platform/backend/fonts.h"

#include <QFont>
#include <QFontDatabase>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QRawFont>

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <tuple>

namespace platform::backend {

namespace {

struct Request {
    std::u16string family;
    int weight;
    bool italic;
    bool operator<(const Request& o) const
    {
        return std::tie(family, weight, italic) < std::tie(o.family, o.weight, o.italic);
    }
};

struct Faces {
    std::mutex lock;
    std::map<Request, int> ids;
    std::vector<Request> requests;     // by id - 1
    std::vector<FaceDesign> designs;   // by id - 1
};

Faces& faces()
{
    // Never destroyed: other threads may still draw text while the process ends.
    static Faces* f = new Faces;
    return *f;
}

QString qstring(const std::u16string& s)
{
    return QString::fromUtf16(s.data(), static_cast<int>(s.size()));
}

std::u16string u16(const QString& s)
{
    return std::u16string(reinterpret_cast<const char16_t*>(s.utf16()), static_cast<size_t>(s.size()));
}

// Qt's weights run from 0 to 99 with 50 normal and 75 bold.
int qtWeight(int weight)
{
    struct Point {
        int css;
        int qt;
    };
    static const Point points[] = {{100, 0}, {200, 12}, {300, 25}, {400, 50}, {500, 57},
                                   {600, 63}, {700, 75}, {800, 81}, {900, 87}};
    if (weight <= 100)
        return 0;
    for (size_t i = 1; i < std::size(points); ++i) {
        if (weight <= points[i].css) {
            const Point& a = points[i - 1];
            const Point& b = points[i];
            return a.qt + (weight - a.css) * (b.qt - a.qt) / (b.css - a.css);
        }
    }
    return 99;
}

int cssWeight(int qt)
{
    if (qt < 6)
        return 100;
    if (qt < 19)
        return 200;
    if (qt < 38)
        return 300;
    if (qt < 54)
        return 400;
    if (qt < 60)
        return 500;
    if (qt < 69)
        return 600;
    if (qt < 78)
        return 700;
    if (qt < 84)
        return 800;
    return 900;
}

QRawFont load(const Request& r)
{
    QFont font(qstring(r.family));
    font.setWeight(qtWeight(r.weight));
    font.setItalic(r.italic);
    font.setPixelSize(64);
    font.setHintingPreference(QFont::PreferNoHinting);
    QRawFont raw = QRawFont::fromFont(font);
    if (raw.isValid())
        raw.setPixelSize(raw.unitsPerEm()); // lengths in font units
    return raw;
}

// This thread's copy of a face, loaded at its design size.
QRawFont& rawFace(int id)
{
    thread_local std::map<int, QRawFont> mine;
    auto it = mine.find(id);
    if (it != mine.end())
        return it->second;
    Request r;
    {
        std::lock_guard<std::mutex> guard(faces().lock);
        r = faces().requests.at(static_cast<size_t>(id - 1));
    }
    return mine.emplace(id, load(r)).first->second;
}

// This thread's outlines of the glyphs it has drawn, in font units: a glyph drawn at several
// sizes is read from the face once. Dropped all at once when there are this many.
const QPainterPath& outline(int face, uint32_t glyph)
{
    constexpr size_t kMaxOutlines = 4096;
    thread_local std::map<std::pair<int, uint32_t>, QPainterPath> mine;
    const auto key = std::make_pair(face, glyph);
    auto it = mine.find(key);
    if (it != mine.end())
        return it->second;
    if (mine.size() >= kMaxOutlines)
        mine.clear();
    return mine.emplace(key, rawFace(face).pathForGlyph(glyph)).first->second;
}

bool validFace(int id)
{
    std::lock_guard<std::mutex> guard(faces().lock);
    return id >= 1 && static_cast<size_t>(id) <= faces().requests.size();
}

} // namespace

void loadFontConfiguration()
{
    // Qt's font database starts from the same configuration, loaded once per process.
    FcInit();
}

int findFace(const std::u16string& family, int weight, bool italic, FaceDesign& design)
{
    const Request request{family, weight, italic};
    {
        std::lock_guard<std::mutex> guard(faces().lock);
        auto it = faces().ids.find(request);
        if (it != faces().ids.end()) {
            design = faces().designs[static_cast<size_t>(it->second - 1)];
            return it->second;
        }
    }
    const QRawFont raw = load(request);
    if (!raw.isValid())
        return 0;
    FaceDesign d;
    d.family = u16(raw.familyName());
    d.unitsPerEm = raw.unitsPerEm();
    d.ascent = raw.ascent();
    d.descent = raw.descent();
    d.lineGap = raw.leading();
    d.averageWidth = raw.averageCharWidth();
    d.maxWidth = raw.maxCharWidth();
    d.underlinePosition = raw.underlinePosition();
    d.lineThickness = raw.lineThickness();
    d.strikeOutPosition = raw.xHeight() / 2;
    d.weight = cssWeight(raw.weight());
    d.italic = raw.style() != QFont::StyleNormal;
    std::lock_guard<std::mutex> guard(faces().lock);
    auto [it, added] = faces().ids.emplace(request, static_cast<int>(faces().requests.size() + 1));
    if (added) {
        faces().requests.push_back(request);
        faces().designs.push_back(d);
    }
    design = faces().designs[static_cast<size_t>(it->second - 1)];
    return it->second;
}

uint32_t glyphOf(int face, char32_t character)
{
    if (!validFace(face))
        return 0;
    QRawFont& raw = rawFace(face);
    const char32_t text[] = {character};
    const QVector<quint32> glyphs = raw.glyphIndexesForString(QString::fromUcs4(text, 1));
    return glyphs.isEmpty() ? 0 : glyphs.first();
}

double glyphAdvance(int face, uint32_t glyph)
{
    if (!validFace(face))
        return 0;
    QRawFont& raw = rawFace(face);
    const QVector<quint32> glyphs{glyph};
    const QVector<QPointF> advances = raw.advancesForGlyphIndexes(glyphs, QRawFont::UseDesignMetrics);
    return advances.isEmpty() ? 0 : advances.first().x();
}

GlyphImage renderGlyph(int face, uint32_t glyph, double pixelsPerEm, double stretch, bool antialias)
{
    GlyphImage out;
    if (!validFace(face) || !(pixelsPerEm > 0) || !(stretch > 0))
        return out;
    const double scale = pixelsPerEm / rawFace(face).unitsPerEm();
    QTransform t;
    t.scale(scale * stretch, scale);
    const QPainterPath path = t.map(outline(face, glyph));
    const QRectF bounds = path.boundingRect();
    if (path.isEmpty() || bounds.isEmpty())
        return out;
    out.left = static_cast<int>(std::floor(bounds.left()));
    out.top = static_cast<int>(std::floor(bounds.top()));
    out.width = static_cast<int>(std::ceil(bounds.right())) - out.left;
    out.height = static_cast<int>(std::ceil(bounds.bottom())) - out.top;
    // A glyph larger than any screen is not drawn: its size comes from a font asked for.
    constexpr int kMaxSide = 4096;
    if (out.width <= 0 || out.height <= 0 || out.width > kMaxSide || out.height > kMaxSide)
        return GlyphImage{};
    QImage image(out.width, out.height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing, antialias);
        p.translate(-out.left, -out.top);
        p.fillPath(path, Qt::white);
    }
    out.coverage.resize(static_cast<size_t>(out.width) * static_cast<size_t>(out.height));
    for (int y = 0; y < out.height; ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < out.width; ++x)
            out.coverage[static_cast<size_t>(y) * out.width + x] = static_cast<uint8_t>(qAlpha(row[x]));
    }
    return out;
}

std::vector<std::u16string> fontFamilies()
{
    // Qt names a family that several foundries provide once per foundry, as "Nimbus Sans [urw]".
    // A family is known by its name alone: each is listed once, and a font asked for by that name
    // is found (the font configuration picks the foundry).
    QStringList families;
    for (QString f : QFontDatabase().families()) {
        const int bracket = f.lastIndexOf(QLatin1String(" ["));
        if (bracket > 0 && f.endsWith(QLatin1Char(']')))
            f.truncate(bracket);
        families.append(f);
    }
    families.removeDuplicates();
    std::vector<std::u16string> out;
    for (const QString& f : families)
        out.push_back(u16(f));
    // Case is that of the ASCII letters, as everywhere in the window system.
    auto fold = [](char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; };
    std::sort(out.begin(), out.end(), [&](const std::u16string& a, const std::u16string& b) {
        for (size_t i = 0; i < a.size() && i < b.size(); ++i)
            if (fold(a[i]) != fold(b[i]))
                return fold(a[i]) < fold(b[i]);
        return a.size() != b.size() ? a.size() < b.size() : a < b;
    });
    return out;
}

} // namespace platform::backend
