#pragma once
// The rows of a client dataset, column by column. Each column keeps its
// values in a vector of the one C++ type its field type needs, so that a
// million rows cost little more than a vector of structs and reading a value
// is an index into a vector. A slot is one version of a record: an edit
// writes a new slot and keeps the old one for the change log.
#include <cstdint>
#include <string>
#include <vector>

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

    bool IsNull(TSlot Slot, int Column) const { return FColumns[static_cast<std::size_t>(Column)].Null[Slot] != 0; }
    // The value as the field classes hold it (Null when null).
    Rtl::Variant Get(TSlot Slot, int Column) const;
    // Converts to the column's kind; Null and Unassigned store a null.
    void Set(TSlot Slot, int Column, const Rtl::Variant& Value);

    // Ordering of two stored values (nulls first), and of a stored value and
    // a variant already in the column's kind.
    int Compare(TSlot A, TSlot B, int Column, bool CaseInsensitive) const;
    int CompareValue(TSlot A, int Column, const Rtl::Variant& Value, bool CaseInsensitive) const;
    bool SameValue(TSlot A, TSlot B, int Column) const { return Compare(A, B, Column, false) == 0; }

    // Bytes held by the store (vectors and string buffers), for the benchmark.
    std::size_t MemoryUsage() const;

private:
    struct Column {
        TKind Kind = TKind::Other;
        std::vector<std::uint8_t> Null;
        std::vector<std::int64_t> Int;     // Boolean, Int32, Int64
        std::vector<double> Float;          // Double, DateTime
        std::vector<std::string> Text;      // String
        std::vector<Rtl::Variant> Other;    // decimals, bytes, blobs, anything else
    };
    std::vector<Column> FColumns;
    TSlot FCount = 0;
};

}  // namespace Zavolant::DataSnap
