#pragma once
// What the drivers share: which date-time text a bound type asks for (the
// text codec and the calendar arithmetic are the runtime's) and the column
// and row bookkeeping every statement does the same way.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "dbx/Driver.h"
#include "rtl/DateTime.h"

namespace Zavolant::Dbx::DriverUtil {

// Texts of the drivers' own errors, after the driver's name and a colon.
inline constexpr const char* SStatementNotPrepared = ": the statement is not prepared";
inline constexpr const char* SNoCurrentRow = ": no current row";

using Rtl::TDateTimeParts;

// The text form (Rtl::WriteIsoDateTime) of a date-time bound as Type: Date,
// Time, else a time stamp.
inline Rtl::TDateTimeText DateTimeTextOf(TColumnType Type) {
    return Type == TColumnType::Date ? Rtl::TDateTimeText::Date
           : Type == TColumnType::Time ? Rtl::TDateTimeText::Time
                                       : Rtl::TDateTimeText::TimeStamp;
}

// Prepares Sql on Connection, binds Args in order and executes it (schema
// queries: their names and patterns are always parameters).
std::unique_ptr<TDriverStatement> ExecuteWith(TDriverConnection& Connection, const std::string& Sql,
                                              std::initializer_list<Rtl::Variant> Args);

// Times a connect: one that fails only once its whole "ConnectTimeout" has
// passed met a server that did not answer, and the error then says so (the
// client libraries speak of rejected interfaces or lost handshakes).
class TConnectTimer {
public:
    explicit TConnectTimer(const TDriverParams& Params);
    // Error, reworded when the attempt lasted the whole timeout.
    EDriverError Reword(const std::string& DriverName, const EDriverError& Error) const;

private:
    int FSeconds = 0;
    std::string FServer;
    std::chrono::steady_clock::time_point FStarted;
};

// A statement's described columns, the row count of its last Execute, and
// its current row as cells. DriverName starts the index error text.
class TColumnsStatement : public TDriverStatement {
public:
    std::int64_t RowsAffected() const override { return FRowsAffected; }
    int ColumnCount() const override { return static_cast<int>(FColumns.size()); }
    const TColumnDesc& Column(int Index) const override;  // EDriverError when out of range
    const TCellRef* Row() const override { return FRowDecoded ? FRow.data() : nullptr; }

protected:
    explicit TColumnsStatement(std::string DriverName) : FDriverName(std::move(DriverName)) {}
    // The row's cells, one per column, sized before they are filled; a
    // driver fills them as it fetches and marks them decoded. Text cells
    // point into the client library's row buffer: nothing is copied.
    std::vector<TCellRef> FRow;
    bool FRowDecoded = false;

    std::vector<TColumnDesc> FColumns;
    std::int64_t FRowsAffected = 0;

private:
    std::string FDriverName;
};

}  // namespace Zavolant::Dbx::DriverUtil
