#pragma once

#include "framework/core/str.h"
#include "kelvo/app/forward.h"
#include "platform/sys/fileBounds.h"

#include <cstdint>
#include <string>

// The one-pass reader of the layout files: a small XML dialect without entities, escapes,
// namespaces or character references, taken as 8-bit text. It reports elements, attributes and
// ends through three callbacks, in document order; the defaults build a tree of plain nodes.
//
// The parser does not own the nodes it makes: whoever parses owns `root` and every other node
// made without a parent.
class xmlParser {
public:
    // Far beyond any layout of the stations (a few dozen kilobytes, lines of a few hundred
    // characters, elements a few levels deep), and well within what the reader, the object tree
    // and their walks down it handle on the main thread's stack.
    static constexpr platform::FileBounds fileBounds{4 * 1024 * 1024, 65536, 262144};
    static constexpr uint32_t maxDepth = 256;

    // Why a layout was refused before anything was made of it.
    enum class refusal { none, larger, longerLine, moreLines, tooDeep };

    xmlParser() = default;
    xmlParser(const xmlParser&) = delete;
    xmlParser& operator=(const xmlParser&) = delete;
    virtual ~xmlParser() = default;

    // Reads the named file (as given, relative to the working directory) and parses it from the
    // start. The file is only read: a missing layout stays missing. False when it cannot be read,
    // is empty or does not parse; false too, with nothing made and nothing read into the buffer,
    // for a file beyond `fileBounds` or one whose elements nest deeper than `maxDepth`.
    bool load(const char16_t* fileName);
    // Why the last load could not read its file: the system's error number; 0 when it was read.
    int readError() const { return _readError; }
    // Why the last load or parse refused its layout.
    refusal refused() const { return _refused; }
    // With a non-empty text, its 8-bit form becomes the buffer; then the buffer is parsed from
    // the current position. False for an empty buffer, a mismatched end tag, an end without an
    // open element and an unfinished declaration; a document that ends inside an element is true.
    // An element deeper than `maxDepth` ends the parse with false before it is made.
    bool parse(const vcore::str& text);

    // A new plain node under `parent` (null for a top-level one; the first becomes the root).
    virtual xmlNode* startElement(xmlNode* parent, const vcore::str& name);
    // The node's parent; null for a null node.
    virtual xmlNode* endElement(xmlNode* node);
    // Appends the attribute to the node; false for a null node. The name is empty for the text
    // between tags.
    virtual bool attribute(xmlNode* node, const vcore::str& name, const vcore::str& value);

    // The first top-level node made during a parse, or null.
    xmlNode* root = nullptr;
    // The document's bytes, their count, and the index of the next byte to read.
    std::string data;
    uint32_t length = 0;
    uint32_t position = 0;

private:
    // The file's bytes behind a byte-order mark, if it has one. False when it cannot be read,
    // with the reason in _readError, or is beyond its bounds, with the reason in _refused.
    bool readFile(const char16_t* fileName, std::string& bytes);
    // Whether no element of the buffer nests deeper than maxDepth, found by a parse that makes
    // no object.
    bool withinDepth();
    // Steps over an XML declaration at the very start of the document; false when it never ends.
    bool skipDeclaration();
    bool scan();

    int _readError = 0;
    refusal _refused = refusal::none;
};
