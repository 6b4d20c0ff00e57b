#include "db/WhereMatch.h"

#include "db/FieldTypeFacts.h"

namespace Zavolant::Db {

bool MatchesMillisecond(TFieldType Type) { return FieldTypeFacts(Type).SqlKind == TFieldSqlKind::TimeStamp; }

std::string WhereMatch(TFieldType Type, const std::string& Column, const std::string& Marker,
                       const std::string& UpperMarker) {
    if (!MatchesMillisecond(Type)) return Column + " = " + Marker;
    return Column + " >= " + Marker + " and " + Column + " < " + UpperMarker;
}

Rtl::Variant NextMillisecond(const Rtl::Variant& Value) {
    if (Value.IsNull() || Value.IsEmpty()) return Value;
    // Stepped in whole milliseconds, where one step is one millisecond on
    // any day (a date-time before 1899-12-30 keeps its time of day apart).
    return Rtl::MSecsSince1899ToDateTime(Rtl::DateTimeToMSecsSince1899(Value.AsDateTime()) + 1);
}

}  // namespace Zavolant::Db
