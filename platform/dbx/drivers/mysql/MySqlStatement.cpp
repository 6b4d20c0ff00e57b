#include <cstdint>
#include <cstring>
#include <string_view>

#include "MySqlDriver.h"
#include "dbx/drivers/DriverUtil.h"

namespace Zavolant::Dbx::MySql {

using Rtl::Variant;

namespace {

bool IsIntegerType(enum_field_types t) {
    return t == MYSQL_TYPE_TINY || t == MYSQL_TYPE_SHORT || t == MYSQL_TYPE_LONG || t == MYSQL_TYPE_INT24 ||
           t == MYSQL_TYPE_LONGLONG || t == MYSQL_TYPE_YEAR;
}

bool IsTimeType(enum_field_types t) {
    return t == MYSQL_TYPE_DATE || t == MYSQL_TYPE_TIME || t == MYSQL_TYPE_DATETIME || t == MYSQL_TYPE_TIMESTAMP ||
           t == MYSQL_TYPE_NEWDATE;
}

constexpr unsigned BinaryCharSet = 63;

TColumnDesc Describe(const MYSQL_FIELD& f) {
    TColumnDesc c;
    c.Name = f.name ? f.name : "";
    c.Required = (f.flags & NOT_NULL_FLAG) != 0;
    c.AutoIncrement = (f.flags & AUTO_INCREMENT_FLAG) != 0;
    const bool isUnsigned = (f.flags & UNSIGNED_FLAG) != 0;
    const bool binary = f.charsetnr == BinaryCharSet;
    // Text arrives as utf8mb4: up to four bytes per character.
    const int chars = static_cast<int>(binary ? f.length : f.length / 4);
    switch (f.type) {
        case MYSQL_TYPE_TINY:
        case MYSQL_TYPE_YEAR: c.Type = TColumnType::Int16; c.Precision = 5; break;
        case MYSQL_TYPE_SHORT: c.Type = isUnsigned ? TColumnType::Int32 : TColumnType::Int16; c.Precision = 5; break;
        case MYSQL_TYPE_INT24: c.Type = TColumnType::Int32; c.Precision = 10; break;
        case MYSQL_TYPE_LONG: c.Type = isUnsigned ? TColumnType::Int64 : TColumnType::Int32; c.Precision = 10; break;
        case MYSQL_TYPE_LONGLONG:
            c.Type = isUnsigned ? TColumnType::Bcd : TColumnType::Int64;
            c.Precision = isUnsigned ? 20 : 19;
            break;
        case MYSQL_TYPE_FLOAT:
        case MYSQL_TYPE_DOUBLE: c.Type = TColumnType::Double; c.Precision = 15; break;
        case MYSQL_TYPE_DECIMAL:
        case MYSQL_TYPE_NEWDECIMAL:
            c.Type = TColumnType::Bcd;
            c.Scale = static_cast<int>(f.decimals);
            c.Precision = static_cast<int>(f.length) - (c.Scale > 0 ? 1 : 0) - (isUnsigned ? 0 : 1);
            break;
        case MYSQL_TYPE_DATE:
        case MYSQL_TYPE_NEWDATE: c.Type = TColumnType::Date; break;
        case MYSQL_TYPE_TIME: c.Type = TColumnType::Time; break;
        case MYSQL_TYPE_DATETIME:
        case MYSQL_TYPE_TIMESTAMP: c.Type = TColumnType::TimeStamp; break;
        case MYSQL_TYPE_STRING:
            c.Type = binary ? TColumnType::Bytes : TColumnType::FixedString;
            c.Size = chars;
            break;
        case MYSQL_TYPE_VARCHAR:
        case MYSQL_TYPE_VAR_STRING:
            c.Type = binary ? TColumnType::Bytes : TColumnType::String;
            c.Size = chars;
            break;
        case MYSQL_TYPE_BIT: c.Type = TColumnType::Bytes; c.Size = static_cast<int>((f.length + 7) / 8); break;
        case MYSQL_TYPE_TINY_BLOB:
        case MYSQL_TYPE_MEDIUM_BLOB:
        case MYSQL_TYPE_LONG_BLOB:
        case MYSQL_TYPE_BLOB: c.Type = binary ? TColumnType::Blob : TColumnType::Memo; break;
        default: c.Type = TColumnType::Memo; break;  // JSON, enums, sets, geometry
    }
    return c;
}

}  // namespace

TMySqlStatement::~TMySqlStatement() {
    try {
        Close();
    } catch (...) {
    }
}

void TMySqlStatement::Prepare(const std::string& Sql) {
    Close();
    FMeta.Reset();
    FStmt.Reset(mysql_stmt_init(FConnection.Handle()));
    if (!FStmt) FConnection.RaiseError();
    if (mysql_stmt_prepare(FStmt, Sql.data(), static_cast<unsigned long>(Sql.size())) != 0)
        FConnection.RaiseError(FStmt);
    const auto n = mysql_stmt_param_count(FStmt);
    FParams.assign(n, TBuffer{});
    FParamBinds.assign(n, MYSQL_BIND{});
    for (auto& b : FParamBinds) b.buffer_type = MYSQL_TYPE_NULL;
    Describe();
}

void TMySqlStatement::Describe() {
    FMeta.Reset(mysql_stmt_result_metadata(FStmt));
    FColumns.clear();
    FFieldTypes.clear();
    if (!FMeta) return;
    const unsigned n = mysql_num_fields(FMeta);
    const MYSQL_FIELD* fields = mysql_fetch_fields(FMeta);
    for (unsigned i = 0; i < n; ++i) {
        FColumns.push_back(MySql::Describe(fields[i]));
        FFieldTypes.push_back(fields[i].type);
    }
}

void TMySqlStatement::Bind(int Index, const Variant& Value, TColumnType Type) {
    if (!FStmt) throw EDriverError(FConnection.DriverName() + DriverUtil::SStatementNotPrepared);
    if (Index < 0 || Index >= ParamCount()) throw EDriverError(FConnection.DriverName() + ": parameter index out of range");
    auto& buf = FParams[static_cast<std::size_t>(Index)];
    auto& b = FParamBinds[static_cast<std::size_t>(Index)];
    b = MYSQL_BIND{};
    buf.Held = Variant();
    auto text = [&](enum_field_types type, std::string_view s) {
        // Never a null buffer: the client would send an empty text as NULL.
        buf.Bytes.assign(s.begin(), s.end());
        buf.Bytes.push_back('\0');
        buf.Length = static_cast<unsigned long>(s.size());
        b.buffer_type = type;
        b.buffer = buf.Bytes.data();
        b.buffer_length = buf.Length;
        b.length = &buf.Length;
    };
    switch (Value.Type()) {
        case Rtl::TVarType::Empty:
        case Rtl::TVarType::Null: b.buffer_type = MYSQL_TYPE_NULL; break;
        case Rtl::TVarType::Boolean:
        case Rtl::TVarType::Integer:
        case Rtl::TVarType::Int64:
            buf.Int = Value.AsInt64();
            b.buffer_type = MYSQL_TYPE_LONGLONG;
            b.buffer = &buf.Int;
            break;
        case Rtl::TVarType::Double:
            buf.Float = Value.AsDouble();
            b.buffer_type = MYSQL_TYPE_DOUBLE;
            b.buffer = &buf.Float;
            break;
        case Rtl::TVarType::Currency:
            text(MYSQL_TYPE_NEWDECIMAL, Rtl::TBcd::FromScaled(Value.AsCurrency().Scaled, 4).ToString());
            break;
        case Rtl::TVarType::Bcd: text(MYSQL_TYPE_NEWDECIMAL, Value.AsBcd().ToString()); break;
        case Rtl::TVarType::Date: {
            const auto p = Rtl::DateTimeToParts(Value.AsDateTime());
            buf.Time = MYSQL_TIME{};
            if (Type != TColumnType::Time) {
                buf.Time.year = static_cast<unsigned>(p.Year);
                buf.Time.month = static_cast<unsigned>(p.Month);
                buf.Time.day = static_cast<unsigned>(p.Day);
            }
            if (Type != TColumnType::Date) {
                buf.Time.hour = static_cast<unsigned>(p.Hour);
                buf.Time.minute = static_cast<unsigned>(p.Minute);
                buf.Time.second = static_cast<unsigned>(p.Second);
                buf.Time.second_part = static_cast<unsigned long>(p.MSec) * 1000;
            }
            buf.Time.time_type = Type == TColumnType::Date   ? MYSQL_TIMESTAMP_DATE
                                 : Type == TColumnType::Time ? MYSQL_TIMESTAMP_TIME
                                                             : MYSQL_TIMESTAMP_DATETIME;
            b.buffer_type = Type == TColumnType::Date   ? MYSQL_TYPE_DATE
                            : Type == TColumnType::Time ? MYSQL_TYPE_TIME
                                                        : MYSQL_TYPE_DATETIME;
            b.buffer = &buf.Time;
            break;
        }
        case Rtl::TVarType::Bytes: {
            // Bound in place from the variant's bytes, which the buffer shares.
            static char none = 0;  // never a null buffer, as above
            buf.Held = Value;
            std::string_view bytes;
            buf.Held.ContentView(bytes);
            buf.Length = static_cast<unsigned long>(bytes.size());
            b.buffer_type = MYSQL_TYPE_BLOB;
            b.buffer = bytes.empty() ? &none : const_cast<char*>(bytes.data());
            b.buffer_length = buf.Length;
            b.length = &buf.Length;
            return;
        }
        default: text(MYSQL_TYPE_STRING, Value.AsString()); break;
    }
}

// The values of a statement travel in one packet, and a server that gets a
// packet over its max_allowed_packet drops the connection ("Server has gone
// away"), taking the session and its transaction along. A statement whose
// values cannot fit is refused here, before anything is sent.
void TMySqlStatement::CheckPacketSize() {
    // The smallest limit a server takes: below it no need to ask.
    constexpr std::uint64_t SmallestLimit = 1024;
    // The packet's own header and the parameters' types, with room to spare.
    constexpr std::uint64_t Overhead = 1024;
    std::uint64_t bytes = 0;
    for (const MYSQL_BIND& b : FParamBinds)
        if (b.length) bytes += *b.length + 9;  // a length prefix takes at most nine bytes
    if (bytes + Overhead <= SmallestLimit) return;
    const std::uint64_t limit = FConnection.PacketLimit();
    if (bytes + Overhead <= limit) return;
    throw EDriverError(Rtl::Format("%s: the statement's values take %s bytes, more than the server's packet limit of "
                                   "%s bytes (max_allowed_packet); nothing was sent",
                                   {FConnection.DriverName(), std::to_string(bytes), std::to_string(limit)}));
}

void TMySqlStatement::Execute() {
    if (!FStmt) throw EDriverError(FConnection.DriverName() + DriverUtil::SStatementNotPrepared);
    Close();
    CheckPacketSize();
    if (!FParamBinds.empty() && mysql_stmt_bind_param(FStmt, FParamBinds.data()) != 0) FConnection.RaiseError(FStmt);
    SendLongValues();
    if (mysql_stmt_execute(FStmt) != 0) FConnection.RaiseError(FStmt);
    if (const auto id = mysql_stmt_insert_id(FStmt); id != 0) FConnection.SetLastKey(static_cast<std::int64_t>(id));
    FRowsAffected = 0;
    if (mysql_stmt_field_count(FStmt) == 0) {
        FRowsAffected = static_cast<std::int64_t>(mysql_stmt_affected_rows(FStmt));
        Close();
        return;
    }
    // The whole result is read at once so that other statements can run on
    // the connection while this one is read.
    if (mysql_stmt_store_result(FStmt) != 0) FConnection.RaiseError(FStmt);
    FHasResult = true;
    BindResult();
}

// Long bytes reach the server ahead of the statement, piece by piece: the
// client library would otherwise build the statement's packet with the
// whole value in it, a second copy of a blob in memory. The server still
// holds them to its packet limit, which CheckPacketSize has checked.
void TMySqlStatement::SendLongValues() {
    for (std::size_t i = 0; i < FParams.size(); ++i) {
        std::string_view bytes;
        if (!FParams[i].Held.ContentView(bytes) || bytes.size() <= LongDataPiece) continue;
        for (std::size_t pos = 0; pos < bytes.size(); pos += LongDataPiece) {
            const std::size_t n = std::min(LongDataPiece, bytes.size() - pos);
            if (mysql_stmt_send_long_data(FStmt, static_cast<unsigned>(i), bytes.data() + pos,
                                          static_cast<unsigned long>(n)) != 0)
                FConnection.RaiseError(FStmt);
        }
    }
}

void TMySqlStatement::BindResult() {
    // A procedure's result may differ from what the prepare described, and
    // so may a column whose type came from a parameter ("select ?" is
    // described as null-typed until a value is bound).
    bool changed = mysql_stmt_field_count(FStmt) != FColumns.size();
    for (std::size_t i = 0; !changed && i < FFieldTypes.size(); ++i) changed = FStmt->fields[i].type != FFieldTypes[i];
    if (changed) Describe();
    const std::size_t n = FColumns.size();
    FResults.assign(n, TBuffer{});
    FResultBinds.assign(n, MYSQL_BIND{});
    for (std::size_t i = 0; i < n; ++i) {
        const MYSQL_FIELD& f = FStmt->fields[i];
        auto& buf = FResults[i];
        auto& b = FResultBinds[i];
        b.is_null = &buf.Null;
        b.length = &buf.Length;
        b.error = &buf.Error;
        if (IsIntegerType(f.type)) {
            b.buffer_type = MYSQL_TYPE_LONGLONG;
            b.buffer = &buf.Int;
            b.is_unsigned = (f.flags & UNSIGNED_FLAG) != 0;
        } else if (f.type == MYSQL_TYPE_FLOAT || f.type == MYSQL_TYPE_DOUBLE) {
            b.buffer_type = MYSQL_TYPE_DOUBLE;
            b.buffer = &buf.Float;
        } else if (IsTimeType(f.type)) {
            b.buffer_type = f.type == MYSQL_TYPE_NEWDATE ? MYSQL_TYPE_DATE : f.type;
            b.buffer = &buf.Time;
        } else {
            // The declared length when it is small (a VARCHAR), else a start
            // that grows at the first longer value (see FetchLongValues): the
            // longest value of the result is not known, as asking the client
            // library for it costs a pass over every stored row.
            buf.Bytes.resize(f.length > 0 && f.length <= MaxDeclaredBuffer ? f.length : LongBufferStart);
            if (buf.Bytes.empty()) buf.Bytes.resize(1);
            b.buffer_type = MYSQL_TYPE_BLOB;
            b.buffer = buf.Bytes.data();
            b.buffer_length = static_cast<unsigned long>(buf.Bytes.size());
        }
    }
    if (n > 0 && mysql_stmt_bind_result(FStmt, FResultBinds.data()) != 0) FConnection.RaiseError(FStmt);
}

bool TMySqlStatement::Fetch() {
    FOnRow = FRowDecoded = false;
    if (!FHasResult) return false;
    const int rc = mysql_stmt_fetch(FStmt);
    if (rc == 1) FConnection.RaiseError(FStmt);
    if (rc == MYSQL_NO_DATA) {
        Close();
        return false;
    }
    FOnRow = true;  // 0, or MYSQL_DATA_TRUNCATED: a value longer than its buffer
    FetchLongValues();
    DecodeRow();
    return true;
}

// A value longer than its column's buffer was cut: the buffer grows to its
// length (and stays so for the rows after) and the value is read again.
// Bytes (a blob) are read once, into a buffer of their own that Value hands
// out, and the column's buffer stays small.
void TMySqlStatement::FetchLongValues() {
    bool rebind = false;
    for (std::size_t i = 0; i < FResults.size(); ++i) {
        TBuffer& buf = FResults[i];
        MYSQL_BIND& b = FResultBinds[i];
        buf.Held = Variant();
        if (b.buffer != buf.Bytes.data() || buf.Null || buf.Length <= buf.Bytes.size()) continue;
        const TColumnType type = FColumns[i].Type;
        if (type == TColumnType::Bytes || type == TColumnType::Blob) {
            Rtl::TBytes bytes(buf.Length);
            MYSQL_BIND whole = b;
            whole.buffer = bytes.data();
            whole.buffer_length = buf.Length;
            if (mysql_stmt_fetch_column(FStmt, &whole, static_cast<unsigned>(i), 0) != 0)
                FConnection.RaiseError(FStmt);
            buf.Held = Variant(std::move(bytes));
            continue;
        }
        buf.Bytes.resize(buf.Length);
        b.buffer = buf.Bytes.data();
        b.buffer_length = static_cast<unsigned long>(buf.Bytes.size());
        if (mysql_stmt_fetch_column(FStmt, &b, static_cast<unsigned>(i), 0) != 0) FConnection.RaiseError(FStmt);
        rebind = true;
    }
    if (rebind && mysql_stmt_bind_result(FStmt, FResultBinds.data()) != 0) FConnection.RaiseError(FStmt);
}

void TMySqlStatement::DecodeRow() {
    const std::size_t n = FColumns.size();
    FRow.resize(n);
    for (std::size_t i = 0; i < n; ++i) DecodeCell(i, FRow[i]);
    FRowDecoded = true;
}

// Signed integers, floats, date-times and text as cells; the rest (unsigned
// values past the signed range, decimals, bytes) Absent, for Value. Text
// points into the result buffer, valid until the next fetch.
void TMySqlStatement::DecodeCell(std::size_t Index, TCellRef& Ref) const {
    const TColumnDesc& c = FColumns[Index];
    const TBuffer& buf = FResults[Index];
    Ref.Kind = TCellRef::Absent;
    if (buf.Null) {
        Ref.Kind = TCellRef::Null;
        return;
    }
    const enum_field_types type = FFieldTypes[Index];
    if (IsIntegerType(type)) {
        if ((FResultBinds[Index].is_unsigned && buf.Int < 0) || c.Type == TColumnType::Bcd) return;
        Ref.Kind = c.Type == TColumnType::Int64 ? TCellRef::Int64 : TCellRef::Int32;
        Ref.Int = c.Type == TColumnType::Int64 ? buf.Int : static_cast<std::int32_t>(buf.Int);
        return;
    }
    if (type == MYSQL_TYPE_FLOAT || type == MYSQL_TYPE_DOUBLE) {
        Ref.Kind = TCellRef::Double;
        Ref.Float = buf.Float;
        return;
    }
    if (IsTimeType(type)) {
        Rtl::TDateTime value;
        if (TimeValue(Index, value)) {
            Ref.Kind = TCellRef::DateTime;
            Ref.Float = value.Value;
        } else {
            Ref.Kind = TCellRef::Null;
        }
        return;
    }
    if (c.Type == TColumnType::Bcd || c.Type == TColumnType::Bytes || c.Type == TColumnType::Blob) return;
    Ref.Kind = TCellRef::Text;
    Ref.Str = std::string_view(buf.Bytes.data(), std::min<std::size_t>(buf.Length, buf.Bytes.size()));
}

bool TMySqlStatement::TimeValue(std::size_t Index, Rtl::TDateTime& Out) const {
    const TColumnDesc& c = FColumns[Index];
    DriverUtil::TDateTimeParts p;
    const MYSQL_TIME& t = FResults[Index].Time;
    if (c.Type != TColumnType::Time) {
        p.Year = static_cast<int>(t.year);
        p.Month = static_cast<int>(t.month);
        p.Day = static_cast<int>(t.day);
        // A zero date ("0000-00-00") has no TDateTime.
        if (p.Month == 0 || p.Day == 0) return false;
    }
    if (c.Type != TColumnType::Date) {
        p.Hour = static_cast<int>(t.hour);
        p.Minute = static_cast<int>(t.minute);
        p.Second = static_cast<int>(t.second);
        p.MSec = static_cast<int>(t.second_part / 1000);
    }
    Out = Rtl::PartsToDateTime(p);
    return true;
}

Variant TMySqlStatement::Value(int Index) const {
    const TColumnDesc& c = Column(Index);
    if (!FOnRow) throw EDriverError(FConnection.DriverName() + DriverUtil::SNoCurrentRow);
    const auto i = static_cast<std::size_t>(Index);
    const TBuffer& buf = FResults[i];
    if (buf.Null) return Variant::Null();
    const enum_field_types type = FFieldTypes[i];
    if (IsIntegerType(type)) {
        if (FResultBinds[i].is_unsigned && buf.Int < 0)
            return Variant(Rtl::TBcd::FromString(std::to_string(static_cast<std::uint64_t>(buf.Int))));
        if (c.Type == TColumnType::Bcd) return Variant(Rtl::TBcd::FromInt64(buf.Int));
        if (c.Type == TColumnType::Int64) return Variant(buf.Int);
        return Variant(static_cast<std::int32_t>(buf.Int));
    }
    if (type == MYSQL_TYPE_FLOAT || type == MYSQL_TYPE_DOUBLE) return Variant(buf.Float);
    if (IsTimeType(type)) {
        Rtl::TDateTime value;
        return TimeValue(i, value) ? Variant(value) : Variant::Null();
    }
    if (!buf.Held.IsEmpty()) return buf.Held;
    const std::size_t length = std::min<std::size_t>(buf.Length, buf.Bytes.size());
    const char* data = buf.Bytes.data();
    switch (c.Type) {
        case TColumnType::Bcd: return Variant(Rtl::TBcd::FromString(std::string(data, length)));
        case TColumnType::Bytes:
        case TColumnType::Blob:
            return Variant(Rtl::TBytes(reinterpret_cast<const std::uint8_t*>(data),
                                       reinterpret_cast<const std::uint8_t*>(data) + length));
        default: return Variant(std::string(data, length));
    }
}

void TMySqlStatement::Close() {
    FOnRow = FRowDecoded = false;
    for (TBuffer& buf : FResults) buf.Held = Variant();
    if (!FStmt) return;
    if (FHasResult) {
        // The client library frees a stored result only while its cursor
        // stands on a row: read to the end, the rows (a blob among them)
        // would stay until the next execute.
        if (mysql_stmt_num_rows(FStmt) > 0) mysql_stmt_data_seek(FStmt, 0);
        mysql_stmt_free_result(FStmt);
    }
    FHasResult = false;
    // A procedure call ends with more results (at least its status); they
    // must be read before the connection takes another command.
    while (mysql_stmt_more_results(FStmt)) {
        if (mysql_stmt_next_result(FStmt) > 0) FConnection.RaiseError(FStmt);
        mysql_stmt_free_result(FStmt);
    }
}

}  // namespace Zavolant::Dbx::MySql
