/*
 * Narrows down which objects of a tree a command has to be offered to. Building the index numbers
 * the objects depth first and notes what each one takes; takers() then answers with ascending
 * positions in that order, making the list for a name, or for a set of matching subjects, when
 * first asked and keeping it. An index describes the tree as it was when built, so current() must
 * be true before its positions are used.
 */
#include "kelvo/app/internal/commandIndex.h"

#include "kelvo/app/uiCmd.h"
#include "kelvo/app/uiCmdName.h"
#include "kelvo/app/uiCmdNames.h"
#include "kelvo/app/uiObject.h"

#include <algorithm>
#include <atomic>

namespace kelvo::app {

namespace {

std::atomic<bool> indexUsed{true};

// A mask has a bit for each of this many subjects of a name; the subjects past them count as
// taking the name whole, so their objects are asked more often, never less.
constexpr size_t kMaskedSubjects = 64;

// `text` begins with the folded `subject`, without regard to case.
bool beginsWith(const char16_t* text, const std::u16string& subject)
{
    // An empty subject matches every text.
    for (const char16_t s : subject) {
        if (uiCmdName::folded(*text) != s)
            return false;
        ++text;
    }
    return true;
}

// What every object does with these itself, whatever its class.
bool everyObjectTakes(uint32_t id)
{
    return id && (id == uiCmds::raise.id() || id == uiCmds::hide.id() || id == uiCmds::show.id() ||
                  id == uiCmds::showgroup.id() || id == uiCmds::uiupdate.id());
}

void sortUnique(std::vector<uint32_t>& positions)
{
    std::sort(positions.begin(), positions.end());
    positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
}

void addSorted(std::vector<uint32_t>& to, const std::vector<uint32_t>& from)
{
    to.insert(to.end(), from.begin(), from.end());
    sortUnique(to);
}

} // namespace

void commandIndex::use(bool on)
{
    indexUsed = on;
}

bool commandIndex::used()
{
    // Relaxed order is enough, as the flag guards no other data.
    return indexUsed.load(std::memory_order_relaxed);
}

commandIndex::commandIndex(uiObject* root) : _shape(xmlNode::shapeVersion())
{
    visit(root, 0);
    // The root is where offerings start, never one of the objects offered to.
    for (uint32_t position = 1; position < _order.size(); ++position)
        if (!_taken[position])
            _anyTakers.push_back(position);
}

bool commandIndex::current() const
{
    return _shape == xmlNode::shapeVersion();
}

void commandIndex::visit(uiObject* object, uint32_t slot)
{
    // An object's subtree is the range from its position up to, but not including, its end. If the
    // root has children A and C, and A has a child B, then A is 1 to 3, B 2 to 3 and C 3 to 4. The
    // slot counts all child nodes, also those that are no layout objects.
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
    const uint32_t id = cmd.nameId();
    // Null tells the caller that the command cannot be narrowed down, unlike an empty list, which
    // means that no object takes it.
    if (everyObjectTakes(id))
        return nullptr;
    if (!id)
        return &_anyTakers;
    byName& entry = entryFor(id);
    if (entry.subjects.empty())
        return &entry.whole;
    return &bySubject(entry, cmd);
}

commandIndex::byName& commandIndex::entryFor(uint32_t nameId)
{
    // Entries are held by pointer, so references to them stay valid when this table grows.
    if (nameId >= _names.size())
        _names.resize(nameId + 1);
    if (_names[nameId])
        return *_names[nameId];
    auto entry = std::make_unique<byName>();
    for (uint32_t position = 1; position < _order.size(); ++position) {
        const uiCmdList* list = _taken[position];
        if (!list) {
            entry->whole.push_back(position);
            continue;
        }
        for (const uiCmdTaken& row : list->rows()) {
            if (!row.name || row.name->id() != nameId)
                continue;
            if (!row.subject) {
                entry->whole.push_back(position);
                continue;
            }
            std::u16string subject;
            // Folded once here, because the comparison folds only the command's text.
            for (const char16_t* p = row.subject; *p; ++p)
                subject.push_back(uiCmdName::folded(*p));
            auto same = std::find_if(entry->subjects.begin(), entry->subjects.end(),
                                     [&](const subjectTakers& s) { return s.subject == subject; });
            if (same == entry->subjects.end()) {
                entry->subjects.push_back(subjectTakers{std::move(subject), {}});
                // Adding to the vector may move its elements, so the iterator is taken anew.
                same = entry->subjects.end() - 1;
            }
            same->positions.push_back(position);
        }
    }
    // An object may name the name whole and by subject, or a subject twice: each is asked once.
    sortUnique(entry->whole);
    // Subjects past the first 64 have no bit in the mask. Their objects join the whole-name list
    // before the subjects are cut off, so none is missed.
    for (size_t i = kMaskedSubjects; i < entry->subjects.size(); ++i)
        addSorted(entry->whole, entry->subjects[i].positions);
    if (entry->subjects.size() > kMaskedSubjects)
        entry->subjects.resize(kMaskedSubjects);
    _names[nameId] = std::move(entry);
    return *_names[nameId];
}

const std::vector<uint32_t>& commandIndex::bySubject(byName& entry, const uiCmd& cmd)
{
    const char16_t* first = cmd.argCount() ? cmd.arg(0).getWCStr() : u"";
    uint64_t mask = 0;
    for (size_t i = 0; i < entry.subjects.size(); ++i)
        if (beginsWith(first, entry.subjects[i].subject))
            mask |= uint64_t{1} << i;
    // With no subject matched, only the objects taking the whole name remain.
    if (!mask)
        return entry.whole;
    // The mask identifies the merged list: commands matching subjects 0 and 2 share the one under
    // mask 5.
    for (const auto& [seen, list] : entry.merged)
        if (seen == mask)
            return *list;
    auto list = std::make_unique<std::vector<uint32_t>>(entry.whole);
    for (size_t i = 0; i < entry.subjects.size(); ++i)
        if (mask & (uint64_t{1} << i))
            addSorted(*list, entry.subjects[i].positions);
    // The list is held by pointer, so a reference returned earlier survives growth of this vector.
    entry.merged.emplace_back(mask, std::move(list));
    return *entry.merged.back().second;
}

} // namespace kelvo::app
