#pragma once

#include <cstdint>
#include <new>

namespace vcore {

// The framework's one container: pointers to T in an array that grows by doubling and never
// shrinks. Entries may be null and may repeat; the list never copies an element. With autoDelete
// set the list owns its elements and deletes them when del or clearAll takes them out and when it
// is destroyed; pop, remove and takeList hand an element back to the caller.
//
// A list cannot be copied: two copies of an owning list would delete the same elements. Elements
// move between lists with takeList and operator<<.
template <typename T>
class alist {
public:
    alist() : alist(256, true) {}
    alist(uint32_t capacity, bool autoDelete) : _autoDelete(autoDelete) { allocArray(capacity); }
    alist(const alist&) = delete;
    alist& operator=(const alist&) = delete;
    ~alist()
    {
        clearAll();
        delete[] _array;
        _array = nullptr;
        _capacity = 0;
        _count = 0;
    }

    // Makes the capacity at least n; true when an array exists afterwards.
    bool allocArray(uint32_t n)
    {
        if (_capacity >= n)
            return _array != nullptr;
        uint64_t capacity = _capacity ? _capacity : 16;
        while (capacity < n)
            capacity *= 2;
        if (capacity > UINT32_MAX)
            return false;
        T** array = new (std::nothrow) T*[capacity]();
        if (!array)
            return false;
        for (uint32_t i = 0; i < _count; ++i)
            array[i] = _array[i];
        delete[] _array;
        _array = array;
        _capacity = static_cast<uint32_t>(capacity);
        return true;
    }

    bool add(T* p) { return insert(p, _count); }
    bool push(T* p) { return insert(p, _count); }
    // Before slot pos; at or past the count appends.
    bool insert(T* p, uint32_t pos)
    {
        if (_count == UINT32_MAX || !allocArray(_count + 1))
            return false;
        if (pos > _count)
            pos = _count;
        for (uint32_t i = _count; i > pos; --i)
            _array[i] = _array[i - 1];
        _array[pos] = p;
        ++_count;
        return true;
    }

    T* operator[](uint32_t i) const { return object(i); }
    T* operator[](int i) const { return i < 0 ? nullptr : object(static_cast<uint32_t>(i)); }
    T* object(uint32_t i) const { return i < _count ? _array[i] : nullptr; }
    uint32_t count() const { return _count; }
    uint32_t size() const { return _capacity; }

    T* top() const { return _count ? _array[_count - 1] : nullptr; }
    T* last() const { return top(); }
    // Takes the last entry out; it is never deleted.
    T* pop()
    {
        if (!_count)
            return nullptr;
        T* p = _array[--_count];
        _array[_count] = nullptr;
        return p;
    }

    // -1 when none.
    int32_t pos(T* p) const
    {
        for (uint32_t i = 0; i < _count; ++i)
            if (_array[i] == p)
                return static_cast<int32_t>(i);
        return -1;
    }
    bool member(T* p) const { return pos(p) >= 0; }

    void swap(uint32_t i, uint32_t j)
    {
        if (i >= _count || j >= _count)
            return;
        T* p = _array[i];
        _array[i] = _array[j];
        _array[j] = p;
    }

    // Takes every entry equal to p out, deleting nothing.
    bool remove(T* p) { return takeOut(p); }
    // Takes entry i out without deleting it.
    bool remove(uint32_t i) { return takeOut(i); }
    bool remove(int i) { return i >= 0 && remove(static_cast<uint32_t>(i)); }

    // Takes entry i out and deletes it when the list owns its elements.
    bool del(uint32_t i)
    {
        if (i >= _count)
            return false;
        T* p = _array[i];
        takeOut(i);
        if (_autoDelete)
            destroy(p);
        return true;
    }
    bool del(int i) { return i >= 0 && del(static_cast<uint32_t>(i)); }
    // Takes every entry equal to p out and deletes p once when the list owns its elements.
    bool del(T* p)
    {
        if (!takeOut(p))
            return false;
        if (_autoDelete)
            destroy(p);
        return true;
    }

    // Deletes the elements in slot order when the list owns them; empties the list.
    void clearAll()
    {
        for (uint32_t i = 0; i < _count; ++i) {
            T* p = _array[i];
            _array[i] = nullptr;
            if (_autoDelete)
                destroy(p);
        }
        _count = 0;
    }

    // Moves other's entries from index i on to the end of this list, stopping at a null entry.
    void takeList(alist& other, uint32_t i)
    {
        while (i < other._count && other._array[i]) {
            if (!add(other._array[i]))
                return;
            other.takeOut(i);
        }
    }

    // Moves all of other's entries here; other keeps nothing and deletes nothing from now on.
    alist& operator<<(alist& other)
    {
        if (&other == this)
            return *this;
        if (other._count && !allocArray(_count + other._count))
            return *this;
        other._autoDelete = false;
        for (uint32_t i = 0; i < other._count; ++i) {
            _array[_count++] = other._array[i];
            other._array[i] = nullptr;
        }
        other._count = 0;
        return *this;
    }

    bool autoDelete() const { return _autoDelete; }
    void setAutoDelete(bool on) { _autoDelete = on; }

private:
    // A failing destructor must not stop the others from running.
    static void destroy(T* p)
    {
        try {
            delete p;
        } catch (...) {
        }
    }

    bool takeOut(uint32_t i)
    {
        if (i >= _count)
            return false;
        for (uint32_t k = i + 1; k < _count; ++k)
            _array[k - 1] = _array[k];
        _array[--_count] = nullptr;
        return true;
    }

    bool takeOut(T* p)
    {
        uint32_t kept = 0;
        for (uint32_t i = 0; i < _count; ++i)
            if (_array[i] != p)
                _array[kept++] = _array[i];
        const bool found = kept != _count;
        for (uint32_t i = kept; i < _count; ++i)
            _array[i] = nullptr;
        _count = kept;
        return found;
    }

    uint32_t _capacity = 0;
    uint32_t _count = 0;
    T** _array = nullptr;
    bool _autoDelete = true;
};

} // namespace vcore
