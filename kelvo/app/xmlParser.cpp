#include "kelvo/app/xmlParser.h"

#include "kelvo/app/xmlNode.h"

#include <cstring>

namespace {

// What the scanner is collecting.
enum State { Text = 0, ElementName = 1, AttributeName = 2, AttributeValue = 3 };
// How the tag being read ends an element.
enum Closing { None = 0, EndTag = 1, SelfClosing = 2 };

} // namespace

bool xmlParser::load(const char16_t* fileName)
{
    std::string bytes;
    if (!readFile(fileName, bytes))
        return false;
    data = std::move(bytes);
    length = static_cast<uint32_t>(data.size());
    position = 0;
    return parse(vcore::str());
}

bool xmlParser::parse(const vcore::str& text)
{
    if (text.len()) {
        vcore::str copy(text);
        data.assign(copy.getStr(), copy.len());
        length = static_cast<uint32_t>(data.size());
    }
    if (!length)
        return false;
    if (position == 0 && !skipDeclaration())
        return false;
    return scan();
}

xmlNode* xmlParser::startElement(xmlNode* parent, const vcore::str& name)
{
    auto* node = new xmlNode(parent, name.getWCStr());
    if (!parent && !root)
        root = node;
    return node;
}

xmlNode* xmlParser::endElement(xmlNode* node)
{
    return node ? node->parent : nullptr;
}

bool xmlParser::attribute(xmlNode* node, const vcore::str& name, const vcore::str& value)
{
    return node ? node->addAttr(name, value.getWCStr()) : false;
}

// Layouts carry no declaration, but an editor may write one; it describes nothing the reader
// needs, so it is stepped over instead of being taken for an end tag.
bool xmlParser::skipDeclaration()
{
    uint32_t p = 0;
    while (p < length && static_cast<unsigned char>(data[p]) <= 0x20)
        ++p;
    if (data.compare(p, 5, "<?xml") != 0)
        return true;
    const size_t end = data.find("?>", p + 5);
    if (end == std::string::npos || end + 2 > length)
        return false;
    position = static_cast<uint32_t>(end + 2);
    return true;
}

bool xmlParser::scan()
{
    vcore::str texts[4];
    int state = Text;
    int closing = None;
    bool inQuotes = false;
    bool hasValue = false;
    bool declaration = false;
    xmlNode* current = nullptr;
    bool ok = true;

    auto byteAt = [this](uint32_t i) { return static_cast<unsigned char>(data[i]); };
    auto nextIs = [&](char c) { return position < length && data[position] == c; };
    // Bytes below 21 hex start no name, value or text; inside one they are kept.
    auto append = [&](unsigned char c) {
        vcore::str& t = texts[state];
        if (c == 0 || (c <= 0x20 && !t.len()))
            return;
        t.appendChar(c);
    };
    auto reportAttribute = [&] {
        vcore::str value;
        value.decodeUTF8(&texts[AttributeValue]);
        attribute(current, texts[AttributeName], value);
        texts[AttributeName].clear();
        texts[AttributeValue].clear();
        hasValue = false;
    };

    while (position < length && ok) {
        const unsigned char c = byteAt(position++);
        if (inQuotes) {
            if (c == '"')
                inQuotes = false;
            else
                append(c);
            continue;
        }
        switch (c) {
        case ' ':
        case '\t':
            if (closing != None)
                break;
            if (state == ElementName) {
                current = startElement(current, texts[ElementName]);
                state = AttributeName;
            } else if (state == AttributeValue && hasValue) {
                reportAttribute();
                state = AttributeName;
            } else {
                append(c);
            }
            break;
        case '!':
        case '/':
        case '?':
            if (state == ElementName && !texts[ElementName].len()) {
                declaration = declaration || c == '?';
                closing = EndTag;
            } else if (nextIs('>')) {
                closing = SelfClosing;
            } else {
                append(c);
            }
            break;
        case '"':
            inQuotes = true;
            hasValue = true;
            break;
        case '<':
            if (length - position >= 3 && data.compare(position, 3, "!--") == 0) {
                // The search starts behind "<!--x" so that the opening hyphens never close it;
                // the closing ">" is then read as any ">".
                uint32_t p = position + 5;
                while (p < length && !(data[p - 2] == '-' && data[p - 1] == '-' && data[p] == '>'))
                    ++p;
                position = p < length ? p : length;
            } else if (nextIs('!')) {
                // Any other "<!" construct is read as text up to its ">", which drops it.
            } else {
                if (current && texts[Text].len())
                    attribute(current, vcore::str(), texts[Text]);
                texts[Text].clear();
                state = ElementName;
                closing = None;
            }
            break;
        case '=':
            if (state == AttributeName)
                state = AttributeValue;
            break;
        case '>':
            if (!declaration) {
                if (state == AttributeValue && hasValue)
                    reportAttribute();
                if (state == ElementName && closing != EndTag)
                    current = startElement(current, texts[ElementName]);
            }
            if (closing != None) {
                if (!current) {
                    ok = false;
                } else {
                    if (closing == EndTag &&
                        vcore::str::compareI(current->tag.getWCStr(), texts[ElementName].getWCStr()) != 0)
                        ok = false;
                    current = endElement(current);
                }
            }
            state = Text;
            closing = None;
            inQuotes = hasValue = declaration = false;
            for (vcore::str& t : texts)
                t.clear();
            break;
        default:
            append(c);
            break;
        }
    }
    return ok;
}
