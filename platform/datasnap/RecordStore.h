#pragma once
// The rows of a client dataset, column by column. Each column keeps its
// values in a vector of the one C++ type its field type needs (texts one
// after another in a single buffer), so that a million rows cost little more
// than a vector of structs and reading a value is an index into a vector. A
// slot is one version of a record: an edit writes a new slot and keeps the
// old one for the change log.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "db/Field.h"
#include "db/FieldTypes.h"
#include "rtl/Variant.h"

namespace Zavolant::DataSnap {

using TSlot = std::uint32_t;
constexpr TSlot NoSlot = 0xFFFFFFFFu;

class TRecordStore {
public:
    enum class TKind : std::uint8_t { Boolean, Int32, Int64, Double, DateTime, String, Other };
    static TKind KindOf(Db::TFieldType Type);

    // Drops every slot and sets the columns.
    void Reset(const std::vector<Db::TFieldType>& Types);
    void Clear();  // drops the slots, keeps the columns
    int ColumnCount() const { return static_cast<int>(FColumns.size()); }
    TSlot SlotCount() const { return FCount; }
    void Reserve(std::size_t Slots);

    // A new slot of nulls.
    TSlot NewSlot();
    TSlot CopySlot(TSlot From);
    // A new slot holding Values (one per column, converted as Set does); the
    // values may be moved from.
    TSlot AppendSlot(std::span<Rtl::Variant> Values);

    bool IsNull(TSlot Slot, int Column) const { return FColumns[static_cast<std::size_t>(Column)].Null[Slot] != 0; }
    // The value as the field classes hold it (Null when null).
    Rtl::Variant Get(TSlot Slot, int Column) const;
    // The value in place, of the kind Get would give.
    void GetRef(TSlot Slot, int Column, Db::TFieldValueRef& Ref) const;
    // Converts to the column's kind; Null and Unassigned store a null.
    void Set(TSlot Slot, int Column, const Rtl::Variant& Value);
    // As Set; the value may be moved from.
    void Set(TSlot Slot, int Column, Rtl::Variant&& Value);

    // Ordering of two stored values (nulls first), and of a stored value and
    // a variant already in the column's kind.
    int Compare(TSlot A, TSlot B, int Column, bool CaseInsensitive) const;
    int CompareValue(TSlot A, int Column, const Rtl::Variant& Value, bool CaseInsensitive) const;
    bool SameValue(TSlot A, TSlot B, int Column) const { return Compare(A, B, Column, false) == 0; }

    // Bytes held by the store (vectors and string buffers), for the benchmark.
    std::size_t MemoryUsage() const;

private:
    struct Column;
    static void SetText(Column& C, TSlot Slot, std::string_view Text);

    struct Column {
        std::string_view TextOf(TSlot Slot) const { return {Chars.data() + TextAt[Slot], TextLength[Slot]}; }
        TKind Kind = TKind::Other;
        std::vector<std::uint8_t> Null;
        std::vector<std::int64_t> Int;     // Boolean, Int32, Int64
        std::vector<double> Float;          // Double, DateTime
        // String: the texts one after another in Chars, never changed in
        // place (a new value is appended), so that a walk over the column
        // reads memory in order and versions of a record can share a text.
        std::vector<std::uint64_t> TextAt;
        std::vector<std::uint32_t> TextLength;
        std::string Chars;
        std::vector<Rtl::Variant> Other;    // decimals, bytes, blobs, anything else
    };
    std::vector<Column> FColumns;
    TSlot FCount = 0;
};

// Inline: the walk over a client dataset reads every value through here.
inline void TRecordStore::GetRef(TSlot Slot, int ColumnIndex, Db::TFieldValueRef& Ref) const {
    const Column& c = FColumns[static_cast<std::size_t>(ColumnIndex)];
    if (c.Null[Slot]) {
        Ref.Kind = Db::TFieldValueRef::Null;
        return;
    }
    switch (c.Kind) {
        case TKind::Boolean: Ref.Kind = Db::TFieldValueRef::Boolean; Ref.Int = c.Int[Slot]; break;
        case TKind::Int32:
            Ref.Kind = Db::TFieldValueRef::Int32;
            Ref.Int = static_cast<std::int32_t>(c.Int[Slot]);
            break;
        case TKind::Int64: Ref.Kind = Db::TFieldValueRef::Int64; Ref.Int = c.Int[Slot]; break;
        case TKind::Double: Ref.Kind = Db::TFieldValueRef::Double; Ref.Float = c.Float[Slot]; break;
        case TKind::DateTime: Ref.Kind = Db::TFieldValueRef::DateTime; Ref.Float = c.Float[Slot]; break;
        case TKind::String:
            Ref.Kind = Db::TFieldValueRef::Text;
            Ref.Str = c.TextOf(Slot);
            break;
        case TKind::Other: Ref.Kind = Db::TFieldValueRef::Other; Ref.Var = &c.Other[Slot]; break;
    }
}

}  // namespace Zavolant::DataSnap
