#include "kelvo/app/uiFonts.h"

#include "framework/win/vFont.h"
#include "framework/win/vPainter.h"
#include "kelvo/app/internal/textMetrics.h"

namespace {

class platformMetrics : public uiTextMetrics {
public:
    vwin::vRect textRect(const vwin::vPainter& painter, const vwin::vRect& r, uint32_t format,
                         const char16_t* text) override
    {
        return painter.textRect(r, format, text);
    }
};

platformMetrics& platformMetricsObject()
{
    static platformMetrics metrics;
    return metrics;
}

uiTextMetrics* installedMetrics = nullptr;

// Never destroyed: the fonts are deleted by uiDoneFonts, and a table still built at exit stays
// reachable rather than reaching into the platform's tables after they are gone.
vwin::vFont* fonts[uiFontCount] = {};
int heights[uiFontCount] = {};

bool inTable(int index)
{
    return index >= 0 && index < uiFontCount;
}

} // namespace

uiTextMetrics* uiSetTextMetrics(uiTextMetrics* metrics)
{
    uiTextMetrics* previous = installedMetrics ? installedMetrics : &platformMetricsObject();
    installedMetrics = metrics == &platformMetricsObject() ? nullptr : metrics;
    return previous;
}

namespace kelvo::app {

uiTextMetrics& textMetrics()
{
    return installedMetrics ? *installedMetrics : platformMetricsObject();
}

} // namespace kelvo::app

int uiFontSize(int index)
{
    if (index < 0 || index >= uiFontCount)
        return 0;
    if (index < 10)
        return 5 + index;
    if (index < 20)
        return 15 + 2 * (index - 10);
    return 35 + 4 * (index - 20);
}

HFONT uiFont(int index)
{
    return inTable(index) && fonts[index] ? fonts[index]->get() : nullptr;
}

int uiFontHeight(int index)
{
    return inTable(index) ? heights[index] : 0;
}

void uiInitFonts(const char16_t* face, int weight, int width, int quality)
{
    vwin::vPainter measuring;
    for (int i = 0; i < uiFontCount; ++i) {
        delete fonts[i];
        fonts[i] = new vwin::vFont(face, uiFontSize(i), weight, 0, quality, width);
        measuring.setFont(fonts[i]->get());
        heights[i] = kelvo::app::textMetrics().textRect(measuring, vwin::vRect(0, 0, 1024, 1024), 0, u"ygMW").height();
    }
}

void uiDoneFonts()
{
    for (int i = 0; i < uiFontCount; ++i) {
        delete fonts[i];
        fonts[i] = nullptr;
        heights[i] = 0;
    }
}

int uiFontIndex(int pixelHeight)
{
    if (pixelHeight < 1)
        return -1;
    int found = 0;
    for (int i = 0; i < uiFontCount; ++i)
        if (heights[i] <= pixelHeight)
            found = i;
    return found;
}
