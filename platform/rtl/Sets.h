/*
 * Membership lives in one 64-bit word with one bit per ordinal, so union (+), difference (-) and
 * intersection (*) are single bitwise operations on copies and also work in constant expressions.
 */
#pragma once
// A Pascal-style set over a small enumeration (ordinals 0..63).
#include <cstdint>
#include <initializer_list>

namespace Zavolant::Rtl {

template <typename E>
class TSet {
public:
    constexpr TSet() = default;
    constexpr TSet(std::initializer_list<E> items) {
        for (E e : items) FBits |= Bit(e);
    }

    constexpr bool Contains(E e) const { return (FBits & Bit(e)) != 0; }
    constexpr TSet& Include(E e) { FBits |= Bit(e); return *this; }
    constexpr TSet& Exclude(E e) { FBits &= ~Bit(e); return *this; }
    constexpr bool Empty() const { return FBits == 0; }
    constexpr std::uint64_t Bits() const { return FBits; }

    friend constexpr TSet operator+(TSet a, TSet b) { a.FBits |= b.FBits; return a; }
    friend constexpr TSet operator-(TSet a, TSet b) { a.FBits &= ~b.FBits; return a; }
    friend constexpr TSet operator*(TSet a, TSet b) { a.FBits &= b.FBits; return a; }
    friend constexpr bool operator==(TSet a, TSet b) { return a.FBits == b.FBits; }

private:
    // The one is 64 bits wide before the shift, so ordinals above 31 keep their own bit. Ordinal 3
    // gives 8.
    static constexpr std::uint64_t Bit(E e) { return std::uint64_t{1} << static_cast<unsigned>(e); }
    std::uint64_t FBits = 0;
};

}  // namespace Zavolant::Rtl
