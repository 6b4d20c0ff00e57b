#pragma once
// The rows of a client dataset, column by column. Each column keeps its
// values in a vector of the one C++ type its field type needs (texts one
// after another in a single buffer), so that a million rows cost little more
// than a vector of structs and reading a value is an index into a vector. A
// slot is one version of a record: an edit writes a new slot and keeps the
// old one for the change log.
//
// The columns are Db::TCellColumn, whose read is inline: a walk over a
// client dataset reads every value through it, and the dataset's fields read
// the columns themselves (through the client rows' cursor) with no call.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "db/CellColumn.h"
#include "db/Field.h"
#include "db/FieldTypes.h"
#include "rtl/Variant.h"

namespace Zavolant::DataSnap {

using TSlot = std::uint32_t;
constexpr TSlot NoSlot = 0xFFFFFFFFu;

class TRecordStore {
public:
    // The column kinds are the cell kinds a column hands out: Boolean,
    // Int32, Int64, Double, DateTime, Text or Other.
    using TKind = Db::TFieldValueRef::TKind;
    static TKind KindOf(Db::TFieldType Type);

    // Drops every slot and sets the columns.
    void Reset(const std::vector<Db::TFieldType>& Types);
    void Clear();  // drops the slots, keeps the columns
    int ColumnCount() const { return static_cast<int>(FColumns.size()); }
    TSlot SlotCount() const { return FCount; }
    void Reserve(std::size_t Slots);
    // The columns themselves, for a cursor that reads them in place; they
    // stay where they are until the next Reset.
    const std::vector<Db::TCellColumn>& Columns() const { return FColumns; }

    // A new slot of nulls.
    TSlot NewSlot();
    TSlot CopySlot(TSlot From);
    // A new slot holding Values (one per column, converted as Set does); the
    // values may be moved from.
    TSlot AppendSlot(std::span<Rtl::Variant> Values);

    bool IsNull(TSlot Slot, int Column) const { return FColumns[static_cast<std::size_t>(Column)].IsNull(Slot); }
    // The value as the field classes hold it (Null when null).
    Rtl::Variant Get(TSlot Slot, int Column) const;
    // The value in place, of the kind Get would give.
    void GetRef(TSlot Slot, int Column, Db::TFieldValueRef& Ref) const {
        FColumns[static_cast<std::size_t>(Column)].Read(Slot, Ref);
    }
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
    using Column = Db::TCellColumn;
    static void SetText(Column& C, TSlot Slot, std::string_view Text);

    std::vector<Column> FColumns;
    TSlot FCount = 0;
};

}  // namespace Zavolant::DataSnap
