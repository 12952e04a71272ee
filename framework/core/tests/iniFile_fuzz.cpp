// The settings file reader under the fuzzer: any bytes as a settings file, its values read the
// ways the programs read them, and what it saves read back. A saved file that does not read
// back to itself is a failure, as is any crash or sanitizer report.
#include "framework/core/iniFile.h"
#include "framework/core/str.h"
#include "framework/core/var.h"
#include "tests/support/tempDir.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Keys of the seeds, so the typed readers see values the fuzzer grew there.
const char16_t* const kKeys[] = {u"a", u"s.a", u"zav.ip", u"zav.port", u"gui.fullscreen", u"dv.file",
                                 u"rtsp.fps", u"video.osd"};

void readValues(vcore::iniFile& ini)
{
    for (const char16_t* key : kKeys) {
        const vcore::var& value = ini.get(key);
        (void)value.getI();
        (void)value.getI64();
        (void)value.getF();
        (void)value.getB();
        (void)ini.getS(key);
        (void)ini.defined(key);
    }
    for (uint32_t i = 0; i < ini.sectionCount(); ++i)
        (void)ini.section(i).len();
}

// Every line's value as the programs' numbers read it: through the expression evaluator.
void calculateLines(const std::string& bytes)
{
    size_t start = 0;
    for (int lines = 0; start < bytes.size() && lines < 64; ++lines) {
        size_t end = bytes.find('\n', start);
        if (end == std::string::npos)
            end = bytes.size();
        const size_t eq = bytes.find('=', start);
        const size_t from = eq < end ? eq + 1 : start;
        vcore::str text;
        text.setStr(bytes.data() + from, static_cast<uint32_t>(end - from));
        (void)text.calculate();
        start = end + 1;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    if (!vtest::writeFile("settings.ini", bytes))
        std::abort();
    {
        vcore::iniFile ini;
        if (!ini.load(u"settings.ini"))
            std::abort();
        readValues(ini);
        if (!ini.save(u"saved.ini"))
            std::abort();
    }
    calculateLines(bytes);

    vcore::iniFile back;
    if (!back.load(u"saved.ini") || !back.save(u"again.ini"))
        std::abort();
    if (vtest::readFile("again.ini") != vtest::readFile("saved.ini")) {
        std::fprintf(stderr, "a saved settings file does not read back to itself\n");
        std::abort();
    }
    return 0;
}
