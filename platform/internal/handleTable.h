#pragma once

// Handle values shared by every area of the stand-in: windows, kernel objects, device contexts
// and drawing objects are found through 32-bit values in tables whose slots carry a generation,
// so a handle kept after its object was freed is recognised as stale instead of reaching
// whatever took the slot next.
//
// A value is laid out as: bits 0-15 slot index, bits 16-27 generation (1..4095), bits 28-31 the
// table's tag (1..14). The tag keeps the value away from 0 and tells the tables apart, so a
// window handle handed to a kernel call is refused rather than misread.
//
// The table does no locking: each area guards its table with its own lock.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <utility>

namespace platform::internal {

enum class HandleTag : uint32_t {
    Kernel = 1,
    Window = 2,
    DeviceContext = 3,
    GdiObject = 4,
    Class = 5,
    Cursor = 6,
    GlobalMemory = 7,
    RegistryKey = 8,
};

template <typename T>
class HandleTable {
public:
    static constexpr uint32_t kMaxSlots = 0x10000;

    explicit HandleTable(HandleTag tag) : tag_(static_cast<uint32_t>(tag) << 28) {}

    // The value of a new entry, or 0 when all slots are taken.
    uint32_t add(T value)
    {
        uint32_t index;
        if (!free_.empty()) {
            // Oldest freed slot first: a stale value stays unused as long as possible.
            index = free_.front();
            free_.pop_front();
        } else if (slots_.size() < kMaxSlots) {
            index = static_cast<uint32_t>(slots_.size());
            slots_.push_back(Slot{});
        } else {
            return 0;
        }
        Slot& slot = slots_[index];
        slot.value.emplace(std::move(value));
        ++count_;
        return tag_ | (static_cast<uint32_t>(slot.generation) << 16) | index;
    }

    // The entry of a live value; null for 0, a value of another table, or a stale value.
    T* find(uint32_t handle)
    {
        Slot* slot = slotOf(handle);
        return slot ? &*slot->value : nullptr;
    }
    const T* find(uint32_t handle) const { return const_cast<HandleTable*>(this)->find(handle); }

    bool contains(uint32_t handle) const { return find(handle) != nullptr; }

    // Frees the entry and hands it back; the value is stale from now on.
    std::optional<T> remove(uint32_t handle)
    {
        Slot* slot = slotOf(handle);
        if (!slot)
            return std::nullopt;
        std::optional<T> out = std::move(slot->value);
        slot->value.reset();
        slot->generation = slot->generation == kMaxGeneration ? 1 : slot->generation + 1;
        free_.push_back(handle & 0xFFFF);
        --count_;
        return out;
    }

    // Calls f(value, entry) for every live entry, in slot order. f must not add or remove.
    template <typename F>
    void forEach(F&& f)
    {
        for (size_t i = 0; i < slots_.size(); ++i) {
            Slot& slot = slots_[i];
            if (slot.value)
                f(tag_ | (static_cast<uint32_t>(slot.generation) << 16) | static_cast<uint32_t>(i),
                  *slot.value);
        }
    }

    size_t size() const { return count_; }

private:
    static constexpr uint16_t kMaxGeneration = 0xFFF;

    struct Slot {
        uint16_t generation = 1;
        std::optional<T> value;
    };

    Slot* slotOf(uint32_t handle)
    {
        if ((handle & 0xF0000000u) != tag_)
            return nullptr;
        const uint32_t index = handle & 0xFFFF;
        if (index >= slots_.size())
            return nullptr;
        Slot& slot = slots_[index];
        if (!slot.value || slot.generation != ((handle >> 16) & kMaxGeneration))
            return nullptr;
        return &slot;
    }

    uint32_t tag_;
    std::deque<Slot> slots_; // a deque, so entries found earlier stay put when the table grows
    std::deque<uint32_t> free_;
    size_t count_ = 0;
};

// The 32-bit table value inside a pointer-sized handle; 0 for anything that cannot be one.
template <typename H>
inline uint32_t handleValue(H handle)
{
    const auto v = reinterpret_cast<uintptr_t>(handle);
    return v > 0xFFFFFFFFu ? 0 : static_cast<uint32_t>(v);
}

template <typename H>
inline H fromHandleValue(uint32_t value)
{
    return reinterpret_cast<H>(static_cast<uintptr_t>(value));
}

} // namespace platform::internal
