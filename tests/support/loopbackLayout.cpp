/*
 * Reads a layout as plain text and edits it by string search, without an XML parser. Port
 * replacements run first, then network attributes are inserted into the elements that open a link.
 */
#include "tests/support/loopbackLayout.h"

#include "tests/support/programFolder.h"
#include "tests/support/tempDir.h"

namespace vtest {

namespace {

void replaceAll(std::string& text, const std::string& from, const std::string& to)
{
    // Goes on behind the inserted text, so a `to` that contains `from` is not replaced again.
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

// Adds the attributes to every element of that name.
void addToElements(std::string& text, const char* element, const std::string& attributes)
{
    // The blank after the name keeps "OxbelCore" from matching "<OxbelCore2 ", which gets its own
    // call.
    const std::string open = std::string("<") + element + " ";
    for (size_t at = text.find(open); at != std::string::npos; at = text.find(open, at + 1)) {
        const size_t end = text.find("/>", at);
        if (end == std::string::npos)
            return;
        text.insert(end, attributes + " ");
    }
}

} // namespace

std::string loopbackLayout(const std::string& name, const std::map<std::string, std::string>& ports)
{
    std::string text = readFile(programFolder() + "/" + name);
    if (text.empty())
        return text;
    // Replacements run in the map's key order, and a later one also sees the text an earlier one
    // put in.
    for (const auto& [from, to] : ports)
        replaceAll(text, from, to);
    const std::string network = " q7port=\"0\" q7broadcast=\"127.255.255.255\" q7source=\"127.0.0.1\" bindip=\"127.0.0.1\"";
    addToElements(text, "ZAVCommClient", network);
    addToElements(text, "ZAVCommMapper", network);
    // The host link listens on 127.0.0.1 whatever its port.
    addToElements(text, "OxbelCore", " port=\"0\"");
    addToElements(text, "OxbelCore2", " port=\"0\"");
    return text;
}

} // namespace vtest
