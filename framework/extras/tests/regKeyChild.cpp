// The second process of the registry tests, so a value crosses from one process to another:
//   set TEXT   stores TEXT as "connection" under Software\ZAV\Kelvo (creating the key)
//   get FILE   writes the stored value to FILE as UTF-8
// It ends with 0 on success and 1 when the registry refused.

#include "framework/core/str.h"
#include "framework/extras/regKey.h"
#include "platform/sys/osText.h"

#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
    if (argc != 3)
        return 2;
    vwin::regKey key;
    if (std::strcmp(argv[1], "set") == 0) {
        const std::u16string text = platform::fromOsText(argv[2]);
        return key.open(u"Software\\ZAV\\Kelvo", true) && key.setValue(text.c_str()) ? 0 : 1;
    }
    if (std::strcmp(argv[1], "get") == 0) {
        vcore::str text;
        if (!key.open(u"Software\\ZAV\\Kelvo", false) || !key.getValue(text))
            return 1;
        FILE* out = std::fopen(argv[2], "w");
        if (!out)
            return 1;
        std::fputs(platform::toOsText(text.getWCStr()).c_str(), out);
        return std::fclose(out) == 0 ? 0 : 1;
    }
    return 2;
}
