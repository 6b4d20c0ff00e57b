#include <cmath>
#include <cstring>

#include "SqliteDriver.h"
#include "dbx/drivers/DriverUtil.h"

namespace Zavolant::Dbx::Sqlite {

using Rtl::Variant;

sqlite3_stmt* TSqliteStatement::Stmt() const {
    if (!FStmt) throw EDriverError(std::string("Sqlite") + DriverUtil::SStatementNotPrepared);
    return FStmt;
}

void TSqliteStatement::Prepare(const std::string& Sql) {
    FStmt.Reset();
    FBound.clear();
    FColumns.clear();
    FRowReady = FOnRow = FRowDecoded = false;
    const char* tail = nullptr;
    const int rc = sqlite3_prepare_v3(FConnection.Handle(), Sql.c_str(), static_cast<int>(Sql.size()),
                                      SQLITE_PREPARE_PERSISTENT, FStmt.Receive(), &tail);
    if (rc != SQLITE_OK) FConnection.RaiseError(rc);
    if (!FStmt) throw EDriverError("Sqlite: the statement text holds no statement");
    RefuseSecondStatement(tail, Sql.data() + Sql.size());
    // Sized once: growing it later would move short texts that SQLite points at.
    FBound.resize(static_cast<std::size_t>(sqlite3_bind_parameter_count(FStmt)));
    DescribeColumns();
}

// SQLite compiles the first statement of a text and hands back the rest,
// which would silently never run ("delete from t; insert ..." deletes and
// reports success). What follows may only be blanks, comments and empty
// statements: SQLite itself tells, since compiling them yields nothing.
void TSqliteStatement::RefuseSecondStatement(const char* Tail, const char* End) {
    while (Tail && Tail < End) {
        sqlite3_stmt* next = nullptr;
        const char* rest = nullptr;
        const int rc = sqlite3_prepare_v2(FConnection.Handle(), Tail, static_cast<int>(End - Tail), &next, &rest);
        sqlite3_finalize(next);
        if (rc != SQLITE_OK || next) {
            FStmt.Reset();
            throw EDriverError("Sqlite: the statement text holds more than one statement; run them one at a time");
        }
        if (!rest || rest <= Tail) break;
        Tail = rest;
    }
}

// Whether the INTEGER primary key column of Table is the alias of its row
// id, which the server fills when an insert leaves it out: the key is that
// one column and the table keeps row ids (no separate primary-key index, as a
// table without row ids or a descending key has).
static bool IsRowIdAlias(sqlite3* Db, const char* Schema, const char* Table) {
    static const char* const Sql =
        "SELECT (SELECT COUNT(*) FROM pragma_table_info(?1, ?2) WHERE pk > 0) = 1 "
        "AND NOT EXISTS (SELECT 1 FROM pragma_index_list(?1, ?2) WHERE origin = 'pk')";
    sqlite3_stmt* check = nullptr;
    if (sqlite3_prepare_v2(Db, Sql, -1, &check, nullptr) != SQLITE_OK) {
        sqlite3_finalize(check);
        return false;
    }
    sqlite3_bind_text(check, 1, Table, -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(check, 2, Schema ? Schema : "main", -1, SQLITE_TRANSIENT);
    const bool alias = sqlite3_step(check) == SQLITE_ROW && sqlite3_column_int(check, 0) != 0;
    sqlite3_finalize(check);
    return alias;
}

void TSqliteStatement::DescribeColumns() {
    const int n = sqlite3_column_count(FStmt);
    FColumns.resize(static_cast<std::size_t>(n));
    FUntyped.assign(static_cast<std::size_t>(n), false);
    sqlite3* db = FConnection.Handle();
    for (int i = 0; i < n; ++i) {
        const char* decl = sqlite3_column_decltype(FStmt, i);
        auto& col = FColumns[static_cast<std::size_t>(i)];
        col = ColumnFromDeclaredType(sqlite3_column_name(FStmt, i), decl);
        FUntyped[static_cast<std::size_t>(i)] = decl == nullptr;
        const char* table = sqlite3_column_table_name(FStmt, i);
        const char* origin = sqlite3_column_origin_name(FStmt, i);
        const char* schema = sqlite3_column_database_name(FStmt, i);
        const char* declared = nullptr;
        int notNull = 0, primary = 0, autoInc = 0;
        if (table && origin &&
            sqlite3_table_column_metadata(db, schema, table, origin, &declared, nullptr, &notNull, &primary,
                                          &autoInc) == SQLITE_OK) {
            col.Required = notNull != 0;
            if (primary && declared && sqlite3_stricmp(declared, "INTEGER") == 0 && IsRowIdAlias(db, schema, table))
                col.AutoIncrement = true;
        }
    }
}

int TSqliteStatement::ParamCount() const { return sqlite3_bind_parameter_count(Stmt()); }

// Text and bytes are bound SQLITE_STATIC from a buffer per parameter that the
// statement keeps: SQLite reads them at each step without a copy of its own,
// and the buffer lives until the parameter is bound again or the statement
// goes (SQLite's rule for static bindings). Reassigning a buffer reuses its
// storage, so a loop that binds date-times allocates nothing. Bytes are kept
// as a variant that shares the bound value's bytes: a blob is not copied.
void TSqliteStatement::Bind(int Index, const Variant& Value, TColumnType Type) {
    sqlite3_stmt* stmt = Stmt();
    if (FRowReady || FOnRow) Close();
    const int i = Index + 1;
    if (i < 1 || i > sqlite3_bind_parameter_count(stmt)) throw EDriverError("Sqlite: parameter index out of range");
    TBoundValue& bound = FBound[static_cast<std::size_t>(Index)];
    auto bindText = [&](const std::string& Text) {
        return sqlite3_bind_text64(stmt, i, Text.data(), Text.size(), SQLITE_STATIC, SQLITE_UTF8);
    };
    int rc = SQLITE_OK;
    switch (Value.Type()) {
        case Rtl::TVarType::Empty:
        case Rtl::TVarType::Null:
            rc = sqlite3_bind_null(stmt, i);
            break;
        case Rtl::TVarType::Boolean:
        case Rtl::TVarType::Integer:
        case Rtl::TVarType::Int64:
            rc = sqlite3_bind_int64(stmt, i, Value.AsInt64());
            break;
        case Rtl::TVarType::Double:
        case Rtl::TVarType::Currency:
            rc = sqlite3_bind_double(stmt, i, Value.AsDouble());
            break;
        case Rtl::TVarType::Bcd:
            // As text: a column of numeric affinity turns it into a number,
            // any other keeps every digit.
            bound.Text = Value.AsBcd().ToString();
            rc = bindText(bound.Text);
            break;
        case Rtl::TVarType::Date:
            Rtl::AssignIsoDateTime(bound.Text, Rtl::DateTimeToParts(Value.AsDateTime()), DriverUtil::DateTimeTextOf(Type));
            rc = bindText(bound.Text);
            break;
        case Rtl::TVarType::Bytes: {
            bound.Bytes = Value;
            std::string_view bytes;
            bound.Bytes.ContentView(bytes);
            if (Type == TColumnType::String || Type == TColumnType::Memo || Type == TColumnType::FixedString)
                rc = sqlite3_bind_text64(stmt, i, bytes.data(), bytes.size(), SQLITE_STATIC, SQLITE_UTF8);
            else if (bytes.empty())
                rc = sqlite3_bind_zeroblob(stmt, i, 0);
            else
                rc = sqlite3_bind_blob64(stmt, i, bytes.data(), bytes.size(), SQLITE_STATIC);
            break;
        }
        case Rtl::TVarType::String:
        default:
            bound.Text = Value.AsString();
            if (Type == TColumnType::Blob || Type == TColumnType::Bytes)
                rc = sqlite3_bind_blob64(stmt, i, bound.Text.data(), bound.Text.size(), SQLITE_STATIC);
            else
                rc = bindText(bound.Text);
            break;
    }
    if (rc != SQLITE_OK) {
        EDriverError error = FConnection.Error(rc);
        // Leave no binding that points at a buffer the next bind may free.
        sqlite3_bind_null(stmt, i);
        throw error;
    }
}

void TSqliteStatement::Step() {
    const int rc = sqlite3_step(FStmt);
    if (rc == SQLITE_ROW) {
        FOnRow = true;
        return;
    }
    FOnRow = false;
    if (rc != SQLITE_DONE) {
        sqlite3_reset(FStmt);
        FConnection.RaiseError(rc);
    }
}

void TSqliteStatement::Execute() {
    sqlite3_stmt* stmt = Stmt();
    sqlite3* db = FConnection.Handle();
    sqlite3_reset(stmt);
    FRowReady = FOnRow = FRowDecoded = false;
    // changes() keeps the count of the last data change, which a DDL
    // statement leaves alone; the total tells whether this one changed rows.
    const auto before = sqlite3_total_changes64(db);
    Step();
    FRowsAffected = sqlite3_total_changes64(db) != before ? sqlite3_changes64(db) : 0;
    FRowReady = FOnRow;
    if (FOnRow) {
        // A column with no declared type (an expression) takes the type of its
        // first value.
        for (std::size_t i = 0; i < FColumns.size(); ++i) {
            if (!FUntyped[i]) continue;
            switch (sqlite3_column_type(stmt, static_cast<int>(i))) {
                case SQLITE_INTEGER: FColumns[i].Type = TColumnType::Int64; break;
                case SQLITE_FLOAT: FColumns[i].Type = TColumnType::Double; break;
                case SQLITE_TEXT: FColumns[i].Type = TColumnType::Memo; break;
                case SQLITE_BLOB: FColumns[i].Type = TColumnType::Blob; break;
                default: break;
            }
        }
    } else {
        sqlite3_reset(stmt);
    }
}

bool TSqliteStatement::Fetch() {
    FRowDecoded = false;
    if (FRowReady) {
        FRowReady = false;
    } else {
        if (!FOnRow) return false;
        Step();
        if (!FOnRow) {
            sqlite3_reset(FStmt);
            return false;
        }
    }
    DecodeRow();
    return true;
}

// Each value is decoded once, as the row is fetched: the readers take cells.
void TSqliteStatement::DecodeRow() {
    const std::size_t n = FColumns.size();
    FRow.resize(n);
    for (std::size_t i = 0; i < n; ++i) Decode(static_cast<int>(i), sqlite3_column_value(FStmt, static_cast<int>(i)), FRow[i]);
    FRowDecoded = true;
}

void TSqliteStatement::Close() {
    FRowReady = FOnRow = FRowDecoded = false;
    if (FStmt) sqlite3_reset(FStmt);
}

namespace {

// Values are read through the column's sqlite3_value: one call into the
// statement per value instead of one per property (type, bytes, text).
Variant TextOf(sqlite3_value* v) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(v));
    return Variant(std::string(text ? text : "", static_cast<std::size_t>(sqlite3_value_bytes(v))));
}

Variant BytesOf(sqlite3_value* v) {
    const auto* data = static_cast<const std::uint8_t*>(sqlite3_value_blob(v));
    const auto size = static_cast<std::size_t>(sqlite3_value_bytes(v));
    return Variant(Rtl::TBytes(data, data + size));
}

// The date-time of a value stored as text or as a number, or false when
// the text is no date-time (it is then given as text).
bool DateOf(sqlite3_value* v, int storage, TColumnType type, double& Result) {
    Rtl::TDateTimeParts parts;
    if (storage == SQLITE_TEXT) {
        const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(v));
        const auto length = static_cast<std::size_t>(sqlite3_value_bytes(v));
        // The form this driver writes first, then what else the runtime reads.
        const std::string_view t(text, length);
        if (!Rtl::ParseIsoDateTime(t, Rtl::TDateTimeText::TimeStamp, parts) && !Rtl::TryParseDateTimeParts(t, parts))
            return false;
    } else {
        // A number: a Julian day (REAL) or Unix seconds (INTEGER), as
        // SQLite's date functions read them.
        const double days = storage == SQLITE_FLOAT ? sqlite3_value_double(v) - 2415018.5
                                                    : static_cast<double>(sqlite3_value_int64(v)) / 86400.0 + 25569.0;
        parts = Rtl::DateTimeToParts(Rtl::MSecsSince1899ToDateTime(std::llround(days * 86400000.0)));
    }
    if (type == TColumnType::Date) parts.Hour = parts.Minute = parts.Second = parts.MSec = 0;
    if (type == TColumnType::Time) {
        parts.Year = 1899;
        parts.Month = 12;
        parts.Day = 30;
    }
    Result = Rtl::PartsToDateTime(parts).Value;
    return true;
}

}  // namespace

sqlite3_value* TSqliteStatement::CurrentValue(int Index) const {
    if (!FOnRow) throw EDriverError(std::string("Sqlite") + DriverUtil::SNoCurrentRow);
    if (Index < 0 || Index >= ColumnCount()) throw EDriverError("Sqlite: column index out of range");
    return sqlite3_column_value(FStmt, Index);
}

// Every kind but decimals and bytes, which only Value gives (Absent). Text
// points at SQLite's own copy, valid until the statement steps on.
void TSqliteStatement::Decode(int Index, sqlite3_value* v, TCellRef& Ref) const {
    const TColumnType type = FColumns[static_cast<std::size_t>(Index)].Type;
    auto textOf = [&](const unsigned char* Data) {
        Ref.Kind = TCellRef::Text;
        Ref.Str = std::string_view(Data ? reinterpret_cast<const char*>(Data) : "",
                                   static_cast<std::size_t>(sqlite3_value_bytes(v)));
    };
    auto text = [&] { textOf(sqlite3_value_text(v)); };
    auto set = [&](TCellRef::TKind Kind, std::int64_t Int, double Float = 0) {
        Ref.Kind = Kind;
        Ref.Int = Int;
        Ref.Float = Float;
    };
    if (type == TColumnType::String || type == TColumnType::FixedString || type == TColumnType::Memo) {
        // A text column gives every stored value as text: only a missing
        // text asks whether the value is null.
        const unsigned char* data = sqlite3_value_text(v);
        if (!data && sqlite3_value_type(v) == SQLITE_NULL) return set(TCellRef::Null, 0);
        return textOf(data);
    }
    const int storage = sqlite3_value_type(v);
    if (storage == SQLITE_NULL) return set(TCellRef::Null, 0);
    switch (type) {
        case TColumnType::Boolean:
            if (storage == SQLITE_INTEGER) return set(TCellRef::Boolean, sqlite3_value_int64(v) != 0);
            break;
        case TColumnType::Int16:
        case TColumnType::Int32:
            if (storage == SQLITE_INTEGER) {
                const auto i = sqlite3_value_int64(v);
                return set(i >= INT32_MIN && i <= INT32_MAX ? TCellRef::Int32 : TCellRef::Int64, i);
            }
            break;
        case TColumnType::Int64:
            if (storage == SQLITE_INTEGER) return set(TCellRef::Int64, sqlite3_value_int64(v));
            break;
        case TColumnType::Double:
            if (storage == SQLITE_INTEGER || storage == SQLITE_FLOAT)
                return set(TCellRef::Double, 0, sqlite3_value_double(v));
            break;
        case TColumnType::Bcd: return set(TCellRef::Absent, 0);
        case TColumnType::Date:
        case TColumnType::Time:
        case TColumnType::TimeStamp:
            if (storage != SQLITE_BLOB) {
                double value = 0;
                if (type == TColumnType::TimeStamp && storage == SQLITE_TEXT) {
                    // The form this driver writes, read without the parts in between.
                    const auto* data = reinterpret_cast<const char*>(sqlite3_value_text(v));
                    Rtl::TDateTime stamp;
                    if (data && Rtl::TryStoredTimeStampToDateTime(
                                    std::string_view(data, static_cast<std::size_t>(sqlite3_value_bytes(v))), stamp))
                        return set(TCellRef::DateTime, 0, stamp.Value);
                }
                if (DateOf(v, storage, type, value)) return set(TCellRef::DateTime, 0, value);
                return text();
            }
            break;
        case TColumnType::String:
        case TColumnType::FixedString:
        case TColumnType::Memo: return text();
        case TColumnType::Bytes:
        case TColumnType::Blob: return set(TCellRef::Absent, 0);
        case TColumnType::Array:
        case TColumnType::Unknown: break;
    }
    // The value is not of the declared kind (SQLite allows that): give it as stored.
    switch (storage) {
        case SQLITE_INTEGER: return set(TCellRef::Int64, sqlite3_value_int64(v));
        case SQLITE_FLOAT: return set(TCellRef::Double, 0, sqlite3_value_double(v));
        case SQLITE_BLOB: return set(TCellRef::Absent, 0);
        default: return text();
    }
}

Variant TSqliteStatement::Value(int Index) const {
    // The fetched row's cell, when it has one: no second trip into SQLite.
    if (FRowDecoded && Index >= 0 && Index < ColumnCount()) {
        const TCellRef& cell = FRow[static_cast<std::size_t>(Index)];
        if (cell.Kind != TCellRef::Absent) return cell.ToVariant();
    }
    sqlite3_value* v = CurrentValue(Index);
    TCellRef ref;
    Decode(Index, v, ref);  // the first row before Fetch, or a kind cells lack
    if (ref.Kind != TCellRef::Absent) return ref.ToVariant();
    const int storage = sqlite3_value_type(v);
    if (FColumns[static_cast<std::size_t>(Index)].Type == TColumnType::Bcd) {
        const int scale = FColumns[static_cast<std::size_t>(Index)].Scale;
        if (storage == SQLITE_INTEGER) return Variant(Rtl::TBcd::FromInt64(sqlite3_value_int64(v)).Rescaled(scale));
        if (storage == SQLITE_FLOAT) return Variant(Rtl::TBcd::FromDouble(sqlite3_value_double(v)).Rescaled(scale));
        Rtl::TBcd bcd;
        if (storage == SQLITE_TEXT && Rtl::TBcd::TryFromString(reinterpret_cast<const char*>(sqlite3_value_text(v)), bcd))
            return Variant(bcd);
        // Not a decimal after all (SQLite allows that): given as stored.
        switch (storage) {
            case SQLITE_INTEGER: return Variant(static_cast<std::int64_t>(sqlite3_value_int64(v)));
            case SQLITE_FLOAT: return Variant(sqlite3_value_double(v));
            case SQLITE_BLOB: return BytesOf(v);
            default: return TextOf(v);
        }
    }
    return BytesOf(v);
}

}  // namespace Zavolant::Dbx::Sqlite
