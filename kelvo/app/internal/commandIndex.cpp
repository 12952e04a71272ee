#include "kelvo/app/internal/commandIndex.h"

#include "kelvo/app/uiCmd.h"
#include "kelvo/app/uiObject.h"

#include <atomic>

namespace kelvo::app {

namespace {

std::atomic<uint64_t> builds{0};

char16_t folded(char16_t c)
{
    return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c;
}

// FNV-1a over the folded characters.
uint64_t hashOf(const char16_t* name)
{
    uint64_t h = 14695981039346656037ull;
    for (const char16_t* p = name; *p; ++p) {
        h ^= folded(*p);
        h *= 1099511628211ull;
    }
    return h;
}

bool sameFolded(const std::u16string& foldedName, const char16_t* name)
{
    size_t i = 0;
    for (; name[i]; ++i)
        if (i >= foldedName.size() || foldedName[i] != folded(name[i]))
            return false;
    return i == foldedName.size();
}

// What every object does with these itself, whatever its class.
bool everyObjectTakes(const uiCmd& cmd)
{
    return cmd.is(u"raise") || cmd.is(u"hide") || cmd.is(u"show") || cmd.is(u"showgroup") || cmd.is(u"uiupdate");
}

} // namespace

commandIndex::commandIndex(uiObject* root) : _shape(xmlNode::shapeVersion()), _build(++builds)
{
    visit(root, 0);
}

bool commandIndex::current() const
{
    return _shape == xmlNode::shapeVersion();
}

void commandIndex::visit(uiObject* object, uint32_t slot)
{
    object->_indexPosition = static_cast<uint32_t>(_order.size());
    object->_indexSlot = slot;
    _order.push_back(object);
    _taken.push_back(object->commandsTaken());
    for (uint32_t i = 0; i < object->children.count(); ++i) {
        xmlNode* node = object->children[i];
        if (uiObject* child = node ? node->asObject() : nullptr)
            visit(child, i);
    }
    object->_indexEnd = static_cast<uint32_t>(_order.size());
}

const std::vector<uint32_t>* commandIndex::takers(const uiCmd& cmd)
{
    uiCmd::indexRoute& kept = cmd.route;
    if (kept.build == _build)
        return kept.takers;
    const std::vector<uint32_t>* found = everyObjectTakes(cmd) ? nullptr : &listFor(cmd.getWCStr());
    kept.build = _build;
    kept.takers = found;
    return found;
}

const std::vector<uint32_t>& commandIndex::listFor(const char16_t* name)
{
    std::vector<std::unique_ptr<byName>>& bucket = _names[hashOf(name)];
    for (const auto& entry : bucket)
        if (sameFolded(entry->name, name))
            return entry->takers;
    auto entry = std::make_unique<byName>();
    for (const char16_t* p = name; *p; ++p)
        entry->name.push_back(folded(*p));
    // The root is where offerings start, never one of the objects offered to.
    for (uint32_t position = 1; position < _order.size(); ++position) {
        const char16_t* const* names = _taken[position];
        bool takes = !names;
        for (; !takes && *names; ++names)
            takes = sameFolded(entry->name, *names);
        if (takes)
            entry->takers.push_back(position);
    }
    bucket.push_back(std::move(entry));
    return bucket.back()->takers;
}

} // namespace kelvo::app
