// Storage written before it is read, so not zeroed when made: the buffers and blocks of rows are
// large, and zeroing them is most of what starting a run costs.
#pragma once

#include <memory>
#include <new>
#include <type_traits>
#include <vector>

namespace enh {

// Its vectors leave the elements that resizing adds unset; std::construct_at makes the rest.
template <class T> struct UnsetAllocator : std::allocator<T> {
    template <class U> struct rebind { using other = UnsetAllocator<U>; };
    UnsetAllocator() = default;
    template <class U> UnsetAllocator(const UnsetAllocator<U>&) noexcept {}
    template <class U> void construct(U* p) noexcept(std::is_nothrow_default_constructible_v<U>) {
        ::new (static_cast<void*>(p)) U;
    }
};

// Bytes of text: read or written a block at a time.
using Buffer = std::vector<char, UnsetAllocator<char>>;

// A T that its array's constructor leaves unset, where T's own would set it.
template <class T> union Unset {
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);
    Unset() noexcept {}
    Unset(const T& v) noexcept : value(v) {}
    T value;
};

} // namespace enh
