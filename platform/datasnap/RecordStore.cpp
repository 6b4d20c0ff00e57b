/*
 * Keeps records as parallel vectors, one set per column, with the slot number as index. A column's
 * kind, set in Reset, picks the vectors that hold its values, and all the switches over the kind
 * must agree on that choice. NewSlot, AppendSlot and CopySlot give every column one more entry and
 * raise FCount, so vectors and count have to stay in step. Set overwrites numbers and variants in
 * place, while new text goes to the end of the column's character buffer.
 */
#include "datasnap/RecordStore.h"

#include <algorithm>

#include "db/DBError.h"
#include "db/FieldTypeFacts.h"
#include "rtl/SysUtils.h"
#include "datasnap/DataSnapConsts.h"

namespace Zavolant::DataSnap {

using namespace Db;
using Rtl::Variant;

TRecordStore::TKind TRecordStore::KindOf(TFieldType Type) {
    switch (FieldTypeFacts(Type).Storage) {
        case TFieldStorage::Boolean: return TKind::Boolean;
        case TFieldStorage::Int32: return TKind::Int32;
        case TFieldStorage::Int64: return TKind::Int64;
        case TFieldStorage::Double: return TKind::Double;
        case TFieldStorage::DateTime: return TKind::DateTime;
        case TFieldStorage::String: return TKind::Text;
        case TFieldStorage::Other: break;
    }
    return TKind::Other;
}

void TRecordStore::Reset(const std::vector<TFieldType>& Types) {
    FColumns.clear();
    // The list is emptied first so that resize builds new columns; columns kept from before would
    // bring along their old values and null flags.
    FColumns.resize(Types.size());
    for (std::size_t i = 0; i < Types.size(); ++i) FColumns[i].Kind = KindOf(Types[i]);
    FCount = 0;
}

void TRecordStore::Clear() {
    for (Column& c : FColumns) {
        c.Null.clear();
        c.Int.clear();
        c.Float.clear();
        c.TextAt.clear();
        c.TextLength.clear();
        c.Chars.clear();
        c.Other.clear();
        // Without slots there are no nulls, so reads can skip the flags until the next null is
        // stored.
        c.MayBeNull = false;
    }
    FCount = 0;
}

void TRecordStore::Reserve(std::size_t Slots) {
    // Growing by half at least keeps many small reserves (one per packet) linear.
    for (Column& c : FColumns) {
        if (Slots <= c.Null.capacity()) continue;
        // With a capacity of 1000, a request for 1001 slots reserves 1500, and later requests up
        // to 1500 end at the check above. Chars is not reserved, because a slot count says nothing
        // about the length of the texts.
        const std::size_t n = std::max(Slots, c.Null.capacity() + c.Null.capacity() / 2);
        c.Null.reserve(n);
        switch (c.Kind) {
            case TKind::Boolean: case TKind::Int32: case TKind::Int64: c.Int.reserve(n); break;
            case TKind::Double: case TKind::DateTime: c.Float.reserve(n); break;
            case TKind::Text:
                c.TextAt.reserve(n);
                c.TextLength.reserve(n);
                break;
            case TKind::Other:
            default: c.Other.reserve(n); break;
        }
    }
}

void TRecordStore::SetText(Column& C, TSlot Slot, std::string_view Text) {
    // Lengths are kept in 32 bits, so the cast below would cut a longer text. Offsets have 64
    // bits, so the buffer as a whole may grow past that limit.
    if (Text.size() > UINT32_MAX) Db::DatabaseError("Text too long for a client dataset");
    // The offset must be read before the append: with 10 bytes in Chars, storing abc gives offset
    // 10 and length 3. An earlier text of this slot stays in the buffer, where another slot may
    // still point to it.
    C.TextAt[Slot] = C.Chars.size();
    C.TextLength[Slot] = static_cast<std::uint32_t>(Text.size());
    C.Chars.append(Text);
}

TSlot TRecordStore::NewSlot() {
    // NoSlot must not be given out as a real slot: a count of 0xFFFFFFFE is refused, which makes
    // 0xFFFFFFFD the highest slot.
    if (FCount == NoSlot - 1) Db::DatabaseError(STooManyRecordVersions);
    for (Column& c : FColumns) {
        c.Null.push_back(1);
        c.MayBeNull = true;
        switch (c.Kind) {
            case TKind::Boolean: case TKind::Int32: case TKind::Int64: c.Int.push_back(0); break;
            case TKind::Double: case TKind::DateTime: c.Float.push_back(0.0); break;
            case TKind::Text:
                c.TextAt.push_back(0);
                c.TextLength.push_back(0);
                break;
            case TKind::Other:
            default: c.Other.emplace_back(Variant::Null()); break;
        }
    }
    return FCount++;
}

// Fills the slot in one pass rather than by NewSlot and Set, so MayBeNull stays false in a column
// that has received no null.
TSlot TRecordStore::AppendSlot(std::span<Variant> Values) {
    if (Values.size() != FColumns.size()) Db::DatabaseError("A record needs one value per column");
    if (FCount == NoSlot - 1) Db::DatabaseError(STooManyRecordVersions);
    for (std::size_t i = 0; i < FColumns.size(); ++i) {
        Column& c = FColumns[i];
        Variant& v = Values[i];
        const bool null = v.IsNull() || v.IsEmpty();
        c.Null.push_back(null ? 1 : 0);
        c.MayBeNull |= null;
        switch (c.Kind) {
            case TKind::Boolean: c.Int.push_back(null ? 0 : (v.AsBoolean() ? 1 : 0)); break;
            case TKind::Int32:
            case TKind::Int64: c.Int.push_back(null ? 0 : v.AsInt64()); break;
            case TKind::Double: c.Float.push_back(null ? 0.0 : v.AsDouble()); break;
            case TKind::DateTime: c.Float.push_back(null ? 0.0 : v.AsDateTime().Value); break;
            case TKind::Text:
                c.TextAt.push_back(0);
                c.TextLength.push_back(0);
                // FCount is still the old count here, so it indexes the two entries pushed just
                // above.
                if (!null) SetText(c, FCount, std::move(v).TakeString());
                break;
            case TKind::Other:
            default: c.Other.push_back(null ? Variant::Null() : std::move(v)); break;
        }
    }
    return FCount++;
}

TSlot TRecordStore::CopySlot(TSlot From) {
    TSlot s = NewSlot();
    for (Column& c : FColumns) {
        c.SetNull(s, c.IsNull(From));
        switch (c.Kind) {
            case TKind::Boolean: case TKind::Int32: case TKind::Int64: c.Int[s] = c.Int[From]; break;
            case TKind::Double: case TKind::DateTime: c.Float[s] = c.Float[From]; break;
            case TKind::Text:
                // Only offset and length are copied, so both slots share the same characters. A
                // later Set on one slot appends its text and moves that slot's offset, leaving the
                // other's text alone.
                c.TextAt[s] = c.TextAt[From];
                c.TextLength[s] = c.TextLength[From];
                break;
            case TKind::Other:
            default: c.Other[s] = c.Other[From]; break;
        }
    }
    return s;
}

Variant TRecordStore::Get(TSlot Slot, int ColumnIndex) const {
    const Column& c = FColumns[static_cast<std::size_t>(ColumnIndex)];
    // Behind a set flag the vector holds a placeholder or an older value, so the flag has to be
    // tested first.
    if (c.IsNull(Slot)) return Variant::Null();
    switch (c.Kind) {
        case TKind::Boolean: return Variant(c.Int[Slot] != 0);
        case TKind::Int32: return Variant(static_cast<std::int32_t>(c.Int[Slot]));
        case TKind::Int64: return Variant(c.Int[Slot]);
        case TKind::Double: return Variant(c.Float[Slot]);
        case TKind::DateTime: return Variant(Rtl::TDateTime(c.Float[Slot]));
        case TKind::Text: return Variant(std::string(c.TextOf(Slot)));
        case TKind::Other:
        default: return c.Other[Slot];
    }
    return Variant::Null();
}

// A string for a text column and a non-null value for an Other column take the moving path; the
// rest, nulls included, goes to the const overload, which converts.
void TRecordStore::Set(TSlot Slot, int ColumnIndex, Variant&& Value) {
    Column& c = FColumns[static_cast<std::size_t>(ColumnIndex)];
    if (c.Kind == TKind::Text && Value.Type() == Rtl::TVarType::String) {
        SetText(c, Slot, std::move(Value).TakeString());
        c.SetNull(Slot, false);
    } else if (c.Kind == TKind::Other && !Value.IsNull() && !Value.IsEmpty()) {
        c.Other[Slot] = std::move(Value);
        c.SetNull(Slot, false);
    } else {
        Set(Slot, ColumnIndex, static_cast<const Variant&>(Value));
    }
}

void TRecordStore::Set(TSlot Slot, int ColumnIndex, const Variant& Value) {
    Column& c = FColumns[static_cast<std::size_t>(ColumnIndex)];
    if (Value.IsNull() || Value.IsEmpty()) {
        c.SetNull(Slot, true);
        switch (c.Kind) {
            case TKind::Text: c.TextLength[Slot] = 0; break;
            case TKind::Other: c.Other[Slot] = Variant::Null(); break;
            default: break;
        }
        return;
    }
    switch (c.Kind) {
        case TKind::Boolean: c.Int[Slot] = Value.AsBoolean() ? 1 : 0; break;
        case TKind::Int32:
        case TKind::Int64: c.Int[Slot] = Value.AsInt64(); break;
        case TKind::Double: c.Float[Slot] = Value.AsDouble(); break;
        case TKind::DateTime: c.Float[Slot] = Value.AsDateTime().Value; break;
        case TKind::Text: SetText(c, Slot, Value.AsString()); break;
        case TKind::Other:
        default: c.Other[Slot] = Value; break;
    }
    // The flag is cleared last, so a conversion that throws above leaves the slot with its old
    // value and null state.
    c.SetNull(Slot, false);
}

namespace {
template <typename T>
int Cmp(const T& A, const T& B) {
    return A < B ? -1 : (B < A ? 1 : 0);
}
int CmpText(std::string_view A, std::string_view B, bool CaseInsensitive) {
    int r = CaseInsensitive ? Rtl::CompareText(A, B) : A.compare(B);
    return r < 0 ? -1 : (r > 0 ? 1 : 0);
}
}  // namespace

int TRecordStore::Compare(TSlot A, TSlot B, int ColumnIndex, bool CaseInsensitive) const {
    const Column& c = FColumns[static_cast<std::size_t>(ColumnIndex)];
    bool na = c.IsNull(A), nb = c.IsNull(B);
    // Null against 5 gives -1, 5 against null gives 1, and two nulls give 0.
    if (na || nb) return na == nb ? 0 : (na ? -1 : 1);
    switch (c.Kind) {
        case TKind::Boolean:
        case TKind::Int32:
        case TKind::Int64: return Cmp(c.Int[A], c.Int[B]);
        case TKind::Double:
        case TKind::DateTime: return Cmp(c.Float[A], c.Float[B]);
        case TKind::Text: return CmpText(c.TextOf(A), c.TextOf(B), CaseInsensitive);
        case TKind::Other:
        default: return Variant::Compare(c.Other[A], c.Other[B], CaseInsensitive);
    }
    return 0;
}

// When the variant's type suits the column, the stored value is compared directly, without
// building a Variant. Other pairs leave the switch and are compared as Variants at the end.
int TRecordStore::CompareValue(TSlot A, int ColumnIndex, const Variant& Value, bool CaseInsensitive) const {
    const Column& c = FColumns[static_cast<std::size_t>(ColumnIndex)];
    bool na = c.IsNull(A), nb = Value.IsNull() || Value.IsEmpty();
    if (na || nb) return na == nb ? 0 : (na ? -1 : 1);
    switch (c.Kind) {
        case TKind::Int32:
        case TKind::Int64:
            // A double such as 2.5 must not go through AsInt64, which has no room for the
            // fraction, so just the integer types are compared here.
            if (Value.Type() == Rtl::TVarType::Integer || Value.Type() == Rtl::TVarType::Int64)
                return Cmp(c.Int[A], Value.AsInt64());
            break;
        case TKind::Double:
        case TKind::DateTime:
            if (Value.Type() == Rtl::TVarType::Double || Value.Type() == Rtl::TVarType::Date)
                return Cmp(c.Float[A], Value.Type() == Rtl::TVarType::Date ? Value.AsDateTime().Value : Value.AsDouble());
            break;
        case TKind::Text:
            if (Value.Type() == Rtl::TVarType::String)
                return CmpText(c.TextOf(A), Value.AsString(), CaseInsensitive);
            break;
        default: break;
    }
    return Variant::Compare(Get(A, ColumnIndex), Value, CaseInsensitive);
}

// Adds up capacities, not sizes, so reserved but unused room counts too.
std::size_t TRecordStore::MemoryUsage() const {
    std::size_t n = 0;
    for (const Column& c : FColumns)
        n += c.Null.capacity() + c.Int.capacity() * sizeof(std::int64_t) + c.Float.capacity() * sizeof(double) +
             c.TextAt.capacity() * sizeof(std::uint64_t) + c.TextLength.capacity() * sizeof(std::uint32_t) +
             c.Chars.capacity() + c.Other.capacity() * sizeof(Variant);
    return n;
}

}  // namespace Zavolant::DataSnap
