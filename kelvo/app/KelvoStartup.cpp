#include "kelvo/app/KelvoStartup.h"

#include "framework/win/app.h"
#include "kelvo/app/internal/fileExists.h"
#include "kelvo/app/internal/fileInAnyCase.h"
#include "kelvo/app/uiClasses.h"
#include "kelvo/app/uiFonts.h"
#include "platform/gdi/gdiplus.h"

KelvoStartup::KelvoStartup()
{
    if (!vwin::gdiplusToken) {
        GdiplusStartupInput input;
        GdiplusStartup(&vwin::gdiplusToken, &input, nullptr);
    }
    uiRegisterStartupClasses();
    uiInitFonts(u"Arial", 80, 75, 100);
}

KelvoStartup::~KelvoStartup()
{
    uiDoneFonts();
}

vcore::str kelvoLayoutName(const char16_t* argument)
{
    const char16_t first = argument ? argument[0] : u'\0';
    switch (first) {
    case u'\0':
    case u'j':
    case u'J':
        return vcore::str(u"ZAVJudgeGUI.xml");
    case u't':
    case u'T':
        return vcore::str(u"test.xml");
    case u'd':
    case u'D':
        return vcore::str(u"ZAVJudgeGUI_dist.xml");
    case u'e':
    case u'E':
        return vcore::str(u"ZAVExpertGUI.xml");
    case u'n':
    case u'N':
        return vcore::str(u"ZAVJudgeGUI_5.xml");
    default:
        return vcore::str(argument);
    }
}

vcore::str kelvoLayoutFile(const vcore::str& name)
{
    if (kelvo::app::fileExists(name.getWCStr()))
        return name;
    if (std::optional<vcore::str> found = kelvo::app::fileInAnyCase(name))
        return *found;
    return name;
}
