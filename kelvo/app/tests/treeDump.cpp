/*
 * Turns a node tree into one line of text that tests can compare as a string. dumpTree walks the
 * tree depth first and passes tags, attribute names and values through shown, which escapes
 * control characters and converts the rest to the platform's narrow text.
 */
#include "kelvo/app/tests/treeDump.h"

#include "kelvo/app/xmlNode.h"
#include "platform/sys/osText.h"

#include <cstdio>

namespace vtest {

std::string shown(const char16_t* text, size_t length)
{
    std::u16string plain;
    std::string out;
    // Ordinary characters are converted a run at a time, so the two halves of a surrogate pair
    // stay together. For a, newline, b the runs are "a" and "b", with the escape between them.
    auto flush = [&] {
        out += platform::toOsText(plain);
        plain.clear();
    };
    for (size_t i = 0; i < length; ++i) {
        const char16_t c = text[i];
        if (c >= 0x20) {
            plain += c;
            continue;
        }
        flush();
        if (c == u'\r')
            out += "\\r";
        else if (c == u'\n')
            out += "\\n";
        else if (c == u'\t')
            out += "\\t";
        else {
            // Only values below 0x20 get here, so the escape is four characters, such as \x1F, and
            // its terminator fits.
            char code[8];
            std::snprintf(code, sizeof code, "\\x%02X", static_cast<unsigned>(c));
            out += code;
        }
    }
    flush();
    return out;
}

std::string dumpTree(const xmlNode* node)
{
    if (!node)
        return "(none)";
    std::string out = shown(node->tag.getWCStr(), node->tag.len());
    if (node->attributes.count()) {
        out += "(";
        for (uint32_t i = 0; i < node->attributes.count(); ++i) {
            xmlAttr* a = node->attributes[i];
            const char16_t* value = a->value.getS();
            if (i)
                out += ",";
            out += shown(a->name.getWCStr(), a->name.len()) + "=\"" +
                   shown(value, std::char_traits<char16_t>::length(value)) + "\"";
        }
        out += ")";
    }
    if (node->children.count()) {
        out += "{";
        for (uint32_t i = 0; i < node->children.count(); ++i) {
            if (i)
                out += ",";
            out += dumpTree(node->children[i]);
        }
        out += "}";
    }
    return out;
}

} // namespace vtest
