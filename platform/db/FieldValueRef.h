#pragma once
// TFieldValueRef: one value of a current row read in place, without making a
// variant. The drivers hand their rows out as arrays of these (Dbx::TCellRef
// is the same type) and the datasets hand them to their fields, so a value
// crosses from the client library's buffer to the caller with no copy and no
// translation in between.
#include <cstdint>
#include <string>
#include <string_view>

#include "rtl/DateTime.h"
#include "rtl/Variant.h"

namespace Zavolant::Db {

// Text and Other point into storage of whoever filled the value (a driver's
// row buffer, a dataset's record store); they stay valid until that row or
// cursor moves. Absent says the holder has no cell for this value (a decimal
// or a blob, say): it must be read the slow way (a driver's Value, a
// dataset's GetFieldData). The typed accessors convert exactly as the
// variant of the same value would.
struct TFieldValueRef {
    enum TKind : std::uint8_t { Null, Boolean, Int32, Int64, Double, DateTime, Text, Other, Absent };
    TKind Kind = Null;
    std::int64_t Int = 0;              // Boolean, Int32, Int64
    double Float = 0;                  // Double, DateTime (its TDateTime value)
    std::string_view Str;              // Text
    const Rtl::Variant* Var = nullptr; // Other

    bool IsNull() const { return Kind == Null; }
    Rtl::Variant ToVariant() const;
    std::int64_t AsInt64() const { return Kind == Int32 || Kind == Int64 ? Int : Convert(&Rtl::Variant::AsInt64); }
    std::int32_t AsInteger() const {
        return Kind == Int32 ? static_cast<std::int32_t>(Int) : Convert(&Rtl::Variant::AsInteger);
    }
    double AsDouble() const { return Kind == Double ? Float : Convert(&Rtl::Variant::AsDouble); }
    Rtl::TDateTime AsDateTime() const {
        return Kind == DateTime ? Rtl::TDateTime(Float) : Convert(&Rtl::Variant::AsDateTime);
    }
    bool AsBoolean() const { return Kind == Boolean ? Int != 0 : Convert(&Rtl::Variant::AsBoolean); }
    std::string AsString() const { return Kind == Text ? std::string(Str) : Convert(&Rtl::Variant::AsString); }

private:
    // Any other pair of value and target goes through the variant rules.
    template <typename R>
    R Convert(R (Rtl::Variant::*As)() const) const {
        return Kind == Other ? (Var->*As)() : (ToVariant().*As)();
    }
};

}  // namespace Zavolant::Db
