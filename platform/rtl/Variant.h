#pragma once
// A value of any kind a field, parameter or driver can hold, with three
// states kept apart: Unassigned (nothing was given), Null (a database null)
// and a value.
#include <concepts>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "rtl/Bcd.h"
#include "rtl/DateTime.h"

namespace Zavolant::Rtl {

using TBytes = std::vector<std::uint8_t>;

enum class TVarType { Empty, Null, Boolean, Integer, Int64, Double, Currency, Bcd, Date, String, Bytes, Array };

// Currency: a fixed-point number with four decimals, kept as value * 10,000.
struct TCurrency {
    std::int64_t Scaled = 0;
    static TCurrency FromDouble(double v);
    double ToDouble() const { return static_cast<double>(Scaled) / 10000.0; }
    friend bool operator==(TCurrency, TCurrency) = default;
};

class Variant {
public:
    Variant() = default;  // Unassigned
    static Variant Null();
    Variant(bool v) : FValue(v) {}
    template <std::integral T>
        requires(!std::same_as<T, bool>)
    Variant(T v) {
        if constexpr (std::is_signed_v<T> && sizeof(T) <= 4)
            FValue = static_cast<std::int32_t>(v);
        else if constexpr (!std::is_signed_v<T> && sizeof(T) < 4)
            FValue = static_cast<std::int32_t>(v);
        else
            FValue = static_cast<std::int64_t>(v);
    }
    Variant(double v) : FValue(v) {}
    Variant(const char* v) : FValue(std::string(v)) {}
    Variant(std::string v) : FValue(std::move(v)) {}
    Variant(TBcd v) : FValue(std::move(v)) {}
    Variant(TDateTime v) : FValue(v) {}
    Variant(TCurrency v) : FValue(v) {}
    // Bytes are shared between copies of a variant (they never change in
    // place): a blob passed from parameter to statement, or from record to
    // reader, is not copied on the way.
    Variant(TBytes v) : FValue(std::make_shared<const TBytes>(std::move(v))) {}
    static Variant Array(std::vector<Variant> Items);

    TVarType Type() const;
    bool IsEmpty() const { return std::holds_alternative<std::monostate>(FValue); }
    bool IsNull() const { return std::holds_alternative<NullTag>(FValue); }
    bool IsArray() const { return std::holds_alternative<ArrayPtr>(FValue); }

    // Conversions follow the platform's variant rules; Null and Unassigned
    // convert to zero, false, an empty text or an empty byte string, except
    // where the target cannot be empty (a Null read as a number raises
    // EVariantError "Could not convert variant of type (Null) into type (%s)").
    bool AsBoolean() const;
    std::int32_t AsInteger() const;  // EVariantError on overflow
    std::int64_t AsInt64() const;
    double AsDouble() const;
    TCurrency AsCurrency() const;
    TBcd AsBcd() const;
    TDateTime AsDateTime() const;
    std::string AsString() const;  // Null and Unassigned give ""
    // AsString, moving the text out of a String variant instead of copying it.
    std::string TakeString() && {
        if (auto* s = std::get_if<std::string>(&FValue)) return std::move(*s);
        return AsString();
    }
    TBytes AsBytes() const;
    // A String's characters or Bytes' bytes in place (false for other kinds):
    // valid while the variant lives unchanged.
    bool ContentView(std::string_view& Out) const {
        if (auto* s = std::get_if<std::string>(&FValue)) {
            Out = *s;
            return true;
        }
        if (auto* b = std::get_if<BytesPtr>(&FValue)) {
            Out = std::string_view(reinterpret_cast<const char*>((*b)->data()), (*b)->size());
            return true;
        }
        return false;
    }

    // Array access; EVariantError when this is not an array, EListError out of range.
    int ArrayCount() const;
    const Variant& Item(int Index) const;
    Variant& Item(int Index);

    // Exact equality: Unassigned equals only Unassigned, Null only Null, a
    // null and a value differ; numbers compare numerically across integer,
    // float, currency and decimal; texts case-sensitively; bytes by content;
    // arrays item by item.
    friend bool operator==(const Variant& A, const Variant& B);

    // Ordering for sorting and searching: Unassigned and Null first, then
    // numbers numerically, texts byte-wise (or ignoring ASCII case), dates
    // by value; -1, 0 or 1.
    static int Compare(const Variant& A, const Variant& B, bool CaseInsensitive = false);

    // Name of the type as the variant errors spell it: "Empty", "Null",
    // "Boolean", "Integer", "Int64", "Double", "Currency", "FMTBcd", "Date",
    // "String", "Bytes", "Array".
    std::string TypeName() const;

private:
    struct NullTag {
        friend bool operator==(NullTag, NullTag) { return true; }
    };
    using ArrayPtr = std::shared_ptr<std::vector<Variant>>;
    using BytesPtr = std::shared_ptr<const TBytes>;  // never null
    std::variant<std::monostate, NullTag, bool, std::int32_t, std::int64_t, double, TCurrency, TBcd, TDateTime,
                 std::string, BytesPtr, ArrayPtr>
        FValue;
};

inline bool VarIsNull(const Variant& V) { return V.IsNull(); }
inline bool VarIsEmpty(const Variant& V) { return V.IsEmpty(); }
inline bool VarIsClear(const Variant& V) { return V.IsEmpty(); }
// Null or Unassigned.
inline bool VarIsNullOrEmpty(const Variant& V) { return V.IsNull() || V.IsEmpty(); }
// The platform's variant-to-text: Null and Unassigned give "", numbers in
// their shortest exact form with '.', dates as DateTimeToStr, booleans
// "True"/"False", bytes as their raw characters.
inline std::string VarToStr(const Variant& V) { return V.AsString(); }
Variant VarArrayOf(std::vector<Variant> Items);

}  // namespace Zavolant::Rtl
