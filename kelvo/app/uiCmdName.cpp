#include "kelvo/app/uiCmdName.h"

#include <atomic>
#include <mutex>

namespace {

// FNV-1a over the folded characters.
uint64_t hashOf(const char16_t* text)
{
    uint64_t h = 14695981039346656037ull;
    for (const char16_t* p = text; *p; ++p) {
        h ^= uiCmdName::folded(*p);
        h *= 1099511628211ull;
    }
    return h;
}

bool sameFolded(const char16_t* a, const char16_t* b)
{
    for (;; ++a, ++b) {
        const char16_t c = uiCmdName::folded(*a);
        if (c != uiCmdName::folded(*b))
            return false;
        if (!c)
            return true;
    }
}

// Every name made, by the hash of its folded text: open addressing over a table kept at most half
// full, so that a look-up makes nothing and mostly reads one slot.
class registry {
public:
    uint32_t make(const char16_t* text)
    {
        std::lock_guard<std::mutex> guard(_lock);
        const uint64_t h = hashOf(text);
        if (const uint32_t id = findLocked(text, h))
            return id;
        if ((_count + 1) * 2 > _slots.size())
            grow();
        const uint32_t id = _count.load() + 1;
        place(slot{h, text, id});
        _texts.push_back(text);
        _count = id;
        return id;
    }

    uint32_t find(const char16_t* text)
    {
        std::lock_guard<std::mutex> guard(_lock);
        return findLocked(text, hashOf(text));
    }

    uint32_t made() const { return _count.load(); }

    const char16_t* textOf(uint32_t id)
    {
        std::lock_guard<std::mutex> guard(_lock);
        return id >= 1 && id <= _texts.size() ? _texts[id - 1] : nullptr;
    }

private:
    struct slot {
        uint64_t hash = 0;
        const char16_t* text = nullptr; // null: free
        uint32_t id = 0;
    };

    uint32_t findLocked(const char16_t* text, uint64_t h) const
    {
        if (_slots.empty())
            return 0;
        const size_t mask = _slots.size() - 1;
        for (size_t i = h & mask;; i = (i + 1) & mask) {
            const slot& s = _slots[i];
            if (!s.text)
                return 0;
            if (s.hash == h && sameFolded(s.text, text))
                return s.id;
        }
    }

    void place(const slot& entry)
    {
        const size_t mask = _slots.size() - 1;
        size_t i = entry.hash & mask;
        while (_slots[i].text)
            i = (i + 1) & mask;
        _slots[i] = entry;
    }

    void grow()
    {
        std::vector<slot> old;
        old.swap(_slots);
        _slots.resize(old.empty() ? 256 : old.size() * 2);
        for (const slot& s : old)
            if (s.text)
                place(s);
    }

    std::mutex _lock;
    std::vector<slot> _slots;
    std::vector<const char16_t*> _texts; // by number, from 1
    // Written under the lock, read without it.
    std::atomic<uint32_t> _count{0};
};

// Never destroyed: names are made by static objects of other files, in no fixed order, and
// commands may be looked up while the process ends.
registry& names()
{
    static auto* r = new registry;
    return *r;
}

} // namespace

uiCmdName::uiCmdName(const char16_t* text) : _id(names().make(text ? text : u"")), _text(text ? text : u"") {}

uint32_t uiCmdName::find(const char16_t* text)
{
    return text ? names().find(text) : 0;
}

uint32_t uiCmdName::made()
{
    return names().made();
}

const char16_t* uiCmdName::textOf(uint32_t id)
{
    return names().textOf(id);
}

uiCmdList::uiCmdList(std::initializer_list<uiCmdTaken> rows) : _rows(rows) {}

uiCmdList::uiCmdList(std::initializer_list<const uiCmdList*> lists, std::initializer_list<uiCmdTaken> rows)
{
    for (const uiCmdList* list : lists)
        if (list)
            _rows.insert(_rows.end(), list->rows().begin(), list->rows().end());
    _rows.insert(_rows.end(), rows.begin(), rows.end());
}
