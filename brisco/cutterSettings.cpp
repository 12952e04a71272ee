/*
 * Reads the cutter's settings from an ini file into a struct that is returned by value. The
 * struct's initial values double as the defaults: each helper passes the field's present value to
 * the lookup as the fallback and stores the answer in the same field.
 */
#include "brisco/cutterSettings.h"

#include "framework/core/iniFile.h"
#include "framework/core/var.h"

cutterSettings cutterSettings::read(const char16_t* path)
{
    cutterSettings s;
    vcore::iniFile ini(path);
    const auto number = [&](const char16_t* key, int& value) { value = ini.get(key, vcore::var(value)).getI(); };
    // The fallback travels as 1 or 0, and getB() turns the answer back into a bool.
    const auto flag = [&](const char16_t* key, bool& value) { value = ini.get(key, vcore::var(value ? 1 : 0)).getB(); };
    const auto text = [&](const char16_t* key, vcore::str& value) { value = ini.getS(key, value.getWCStr()); };
    flag(u"gui.netinfo", s.netInfo);
    flag(u"gui.logging", s.logging);
    flag(u"gui.onesetbutton", s.oneSetButton);
    flag(u"gui.fullscreen", s.fullScreen);
    flag(u"gui.widevideo", s.wideVideo);
    text(u"zav.ip", s.zavIp);
    number(u"zav.port", s.zavPort);
    number(u"zav.udp", s.zavUdp);
    text(u"zav.udpaddr", s.zavUdpAddr);
    number(u"dv.recframes", s.recFrames);
    number(u"dv.playframes", s.playFrames);
    number(u"dv.playdelay", s.playDelay);
    number(u"dv.maxfilesize", s.maxFileSize);
    text(u"dv.file", s.dvFile);
    number(u"dv.deinterlace", s.deinterlace);
    number(u"dv.input", s.input);
    return s;
}
