#pragma once
// TCellColumn: the values of one column held by slot number, in a vector of
// the one C++ type the column's kind needs (texts one after another in a
// single buffer). A columnar row holder (the client dataset's record store)
// keeps its rows this way, and a dataset that holds such columns publishes
// them with the slot of the record under its cursor (TCellCursor), so that
// a field reads its value with a few loads and no call into the dataset.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "db/FieldValueRef.h"
#include "rtl/Variant.h"

namespace Zavolant::Db {

struct TCellColumn {
    // Boolean, Int32 and Int64 live in Int; Double and DateTime in Float;
    // Text in Chars (TextAt, TextLength); Other in Other.
    TFieldValueRef::TKind Kind = TFieldValueRef::Other;
    // False while no slot of the column has ever been null: a read then
    // skips the null flags, one stream of memory less on a walk.
    bool MayBeNull = false;
    std::vector<std::uint8_t> Null;
    std::vector<std::int64_t> Int;
    std::vector<double> Float;
    // Texts are never changed in place (a new value is appended), so that a
    // walk over the column reads memory in order and versions of a record
    // can share a text.
    std::vector<std::uint64_t> TextAt;
    std::vector<std::uint32_t> TextLength;
    std::string Chars;
    std::vector<Rtl::Variant> Other;  // decimals, bytes, blobs, anything else

    std::string_view TextOf(std::uint32_t Slot) const { return {Chars.data() + TextAt[Slot], TextLength[Slot]}; }
    bool IsNull(std::uint32_t Slot) const { return MayBeNull && Null[Slot] != 0; }
    void SetNull(std::uint32_t Slot, bool Value) {
        Null[Slot] = Value ? 1 : 0;
        MayBeNull |= Value;
    }
    // The value in place.
    void Read(std::uint32_t Slot, TFieldValueRef& Ref) const {
        if (IsNull(Slot)) {
            Ref.Kind = TFieldValueRef::Null;
            return;
        }
        Ref.Kind = Kind;
        switch (Kind) {
            case TFieldValueRef::Int32: Ref.Int = static_cast<std::int32_t>(Int[Slot]); break;
            case TFieldValueRef::Boolean:
            case TFieldValueRef::Int64: Ref.Int = Int[Slot]; break;
            case TFieldValueRef::Double:
            case TFieldValueRef::DateTime: Ref.Float = Float[Slot]; break;
            case TFieldValueRef::Text: Ref.Str = TextOf(Slot); break;
            default: Ref.Var = &Other[Slot]; break;
        }
    }
};

// The record under a columnar holder's cursor, kept by the holder: Slot is
// the record's slot in Columns while SlotPos equals Pos; when they differ
// (the cursor moved, or the holder changed its rows) the holder is asked.
struct TCellCursor {
    const TCellColumn* Columns = nullptr;
    unsigned Count = 0;
    int Pos = -1;
    int SlotPos = -2;
    std::uint32_t Slot = 0;
    bool Current() const { return Pos == SlotPos; }
};

}  // namespace Zavolant::Db
