#pragma once
// What the drivers share: the date-time text that text-storing servers keep
// (the calendar arithmetic itself is the runtime's) and the column
// bookkeeping every statement does the same way.
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "dbx/Driver.h"
#include "rtl/DateTime.h"

namespace Zavolant::Dbx::DriverUtil {

using Rtl::TDateTimeParts;

// "yyyy-mm-dd", "hh:nn:ss.zzz", "yyyy-mm-dd hh:nn:ss.zzz".
std::string FormatIsoDate(const TDateTimeParts& Parts);
std::string FormatIsoTime(const TDateTimeParts& Parts);
std::string FormatIsoTimeStamp(const TDateTimeParts& Parts);
// The form Type asks for (Date, Time, else a time stamp) written into Out,
// reusing its storage: binding a date-time allocates nothing once Out has
// held one.
void AssignIsoDateTime(std::string& Out, const TDateTimeParts& Parts, TColumnType Type);

// Prepares Sql on Connection, binds Args in order and executes it (schema
// queries: their names and patterns are always parameters).
std::unique_ptr<TDriverStatement> ExecuteWith(TDriverConnection& Connection, const std::string& Sql,
                                              std::initializer_list<Rtl::Variant> Args);

// A statement's described columns, the row count of its last Execute, and
// the texts its ValueRef hands out. DriverName starts the index error text.
class TColumnsStatement : public TDriverStatement {
public:
    std::int64_t RowsAffected() const override { return FRowsAffected; }
    int ColumnCount() const override { return static_cast<int>(FColumns.size()); }
    const TColumnDesc& Column(int Index) const override;  // EDriverError when out of range

protected:
    explicit TColumnsStatement(std::string DriverName) : FDriverName(std::move(DriverName)) {}
    // Where a text cell of column Index is kept until the next read of that
    // column: per column, so after the first rows the copy needs no allocation.
    std::string& KeptText(int Index) const;

    std::vector<TColumnDesc> FColumns;
    std::int64_t FRowsAffected = 0;

private:
    std::string FDriverName;
    mutable std::vector<std::string> FTexts;
};

}  // namespace Zavolant::Dbx::DriverUtil
