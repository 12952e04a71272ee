#include "kelvo/app/xmlParser.h"

#include "kelvo/app/xmlNode.h"

#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// What the scanner is collecting.
enum State { Text = 0, ElementName = 1, AttributeName = 2, AttributeValue = 3 };
// How the tag being read ends an element.
enum Closing { None = 0, EndTag = 1, SelfClosing = 2 };

// A parse that makes nothing: one reused node a level stands for each open element, so that the
// scanner can match end tags; attributes and text are let go.
class depthProbe : public xmlParser {
public:
    ~depthProbe() override
    {
        // The nodes know their parents only here, not from the parents' lists.
        for (auto& node : _levels)
            node->parent = nullptr;
    }
    xmlNode* startElement(xmlNode* parent, const vcore::str& name) override
    {
        if (_depth == _levels.size())
            _levels.push_back(std::make_unique<xmlNode>(nullptr, u""));
        xmlNode* node = _levels[_depth++].get();
        node->tag = name;
        node->parent = parent;
        return node;
    }
    xmlNode* endElement(xmlNode* node) override
    {
        if (!node)
            return nullptr;
        if (_depth > 0)
            --_depth;
        return node->parent;
    }
    bool attribute(xmlNode*, const vcore::str&, const vcore::str&) override { return true; }

private:
    std::vector<std::unique_ptr<xmlNode>> _levels;
    size_t _depth = 0;
};

} // namespace

bool xmlParser::load(const char16_t* fileName)
{
    _refused = refusal::none;
    std::string bytes;
    if (!readFile(fileName, bytes))
        return false;
    data = std::move(bytes);
    length = static_cast<uint32_t>(data.size());
    position = 0;
    // A layout nested too deep is refused whole, before any of its objects is made.
    if (!withinDepth()) {
        data.clear();
        data.shrink_to_fit();
        length = 0;
        return false;
    }
    return parse(vcore::str());
}

bool xmlParser::withinDepth()
{
    depthProbe probe;
    probe.data.swap(data);
    probe.length = length;
    probe.parse(vcore::str());
    data.swap(probe.data);
    if (probe.refused() != refusal::tooDeep)
        return true;
    _refused = refusal::tooDeep;
    return false;
}

// Opened read-only: a layout that is missing stays missing instead of becoming an empty file.
bool xmlParser::readFile(const char16_t* fileName, std::string& bytes)
{
    bytes.clear();
    _readError = 0;
    if (!fileName || !*fileName) {
        _readError = ENOENT;
        return false;
    }
    switch (platform::readBoundedFile(fileName, fileBounds, bytes, &_readError)) {
    case platform::FileFit::Within:
        break;
    case platform::FileFit::Unreadable:
        return false;
    case platform::FileFit::Larger:
        _refused = refusal::larger;
        return false;
    case platform::FileFit::LongerLine:
        _refused = refusal::longerLine;
        return false;
    case platform::FileFit::MoreLines:
        _refused = refusal::moreLines;
        return false;
    }
    // The file layer steps over a UTF-16 or UTF-8 byte-order mark; the rest is taken as it is.
    if (bytes.compare(0, 2, "\xFF\xFE") == 0)
        bytes.erase(0, 2);
    else if (bytes.compare(0, 3, "\xEF\xBB\xBF") == 0)
        bytes.erase(0, 3);
    return true;
}

bool xmlParser::parse(const vcore::str& text)
{
    if (text.len()) {
        vcore::str copy(text);
        data.assign(copy.getStr(), copy.len());
        length = static_cast<uint32_t>(data.size());
    }
    _refused = refusal::none;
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
    // Elements open now; the walks down the tree go no deeper than maxDepth.
    uint32_t depth = 0;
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
    auto open = [&] {
        if (depth == maxDepth) {
            _refused = refusal::tooDeep;
            ok = false;
            return;
        }
        current = startElement(current, texts[ElementName]);
        ++depth;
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
                open();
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
                    open();
                if (!ok)
                    break;
            }
            if (closing != None) {
                if (!current) {
                    ok = false;
                } else {
                    if (closing == EndTag &&
                        vcore::str::compareI(current->tag.getWCStr(), texts[ElementName].getWCStr()) != 0)
                        ok = false;
                    current = endElement(current);
                    if (depth > 0)
                        --depth;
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
