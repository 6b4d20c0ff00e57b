#include <cmath>
#include <cstring>

#include "SqliteDriver.h"
#include "dbx/drivers/DriverUtil.h"

namespace Zavolant::Dbx::Sqlite {

using Rtl::Variant;

TSqliteStatement::~TSqliteStatement() { sqlite3_finalize(FStmt); }

sqlite3_stmt* TSqliteStatement::Stmt() const {
    if (!FStmt) throw EDriverError("Sqlite: the statement is not prepared");
    return FStmt;
}

void TSqliteStatement::Check(int Code) const {
    if (Code != SQLITE_OK) FConnection.RaiseError(Code);
}

void TSqliteStatement::Prepare(const std::string& Sql) {
    sqlite3_finalize(FStmt);
    FStmt = nullptr;
    FColumns.clear();
    FRowReady = FOnRow = false;
    const char* tail = nullptr;
    const int rc = sqlite3_prepare_v3(FConnection.Handle(), Sql.c_str(), static_cast<int>(Sql.size()),
                                      SQLITE_PREPARE_PERSISTENT, &FStmt, &tail);
    if (rc != SQLITE_OK) FConnection.RaiseError(rc);
    if (!FStmt) throw EDriverError("Sqlite: the statement text holds no statement");
    DescribeColumns();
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
        int notNull = 0, primary = 0, autoInc = 0;
        if (table && origin &&
            sqlite3_table_column_metadata(db, sqlite3_column_database_name(FStmt, i), table, origin, nullptr, nullptr,
                                          &notNull, &primary, &autoInc) == SQLITE_OK)
            col.Required = notNull != 0;
    }
}

int TSqliteStatement::ParamCount() const { return sqlite3_bind_parameter_count(Stmt()); }

void TSqliteStatement::Bind(int Index, const Variant& Value, TColumnType Type) {
    sqlite3_stmt* stmt = Stmt();
    if (FRowReady || FOnRow) Close();
    const int i = Index + 1;
    if (i < 1 || i > sqlite3_bind_parameter_count(stmt)) throw EDriverError("Sqlite: parameter index out of range");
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
        case Rtl::TVarType::Bcd: {
            // As text: a column of numeric affinity turns it into a number,
            // any other keeps every digit.
            const std::string text = Value.AsBcd().ToString();
            rc = sqlite3_bind_text(stmt, i, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
            break;
        }
        case Rtl::TVarType::Date: {
            const auto parts = DriverUtil::SplitDateTime(Value.AsDateTime());
            const std::string text = Type == TColumnType::Date   ? DriverUtil::FormatIsoDate(parts)
                                     : Type == TColumnType::Time ? DriverUtil::FormatIsoTime(parts)
                                                                 : DriverUtil::FormatIsoTimeStamp(parts);
            rc = sqlite3_bind_text(stmt, i, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
            break;
        }
        case Rtl::TVarType::Bytes: {
            const Rtl::TBytes bytes = Value.AsBytes();
            if (Type == TColumnType::String || Type == TColumnType::Memo || Type == TColumnType::FixedString)
                rc = sqlite3_bind_text(stmt, i, reinterpret_cast<const char*>(bytes.data()),
                                       static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
            else if (bytes.empty())
                rc = sqlite3_bind_zeroblob(stmt, i, 0);
            else
                rc = sqlite3_bind_blob(stmt, i, bytes.data(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
            break;
        }
        case Rtl::TVarType::String:
        default: {
            const std::string text = Value.AsString();
            if (Type == TColumnType::Blob || Type == TColumnType::Bytes)
                rc = sqlite3_bind_blob(stmt, i, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
            else
                rc = sqlite3_bind_text(stmt, i, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
            break;
        }
    }
    Check(rc);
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
    FRowReady = FOnRow = false;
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

const TColumnDesc& TSqliteStatement::Column(int Index) const {
    if (Index < 0 || Index >= ColumnCount()) throw EDriverError("Sqlite: column index out of range");
    return FColumns[static_cast<std::size_t>(Index)];
}

bool TSqliteStatement::Fetch() {
    if (FRowReady) {
        FRowReady = false;
        return true;
    }
    if (!FOnRow) return false;
    Step();
    if (!FOnRow) sqlite3_reset(FStmt);
    return FOnRow;
}

void TSqliteStatement::Close() {
    FRowReady = FOnRow = false;
    if (FStmt) sqlite3_reset(FStmt);
}

namespace {

Variant TextOf(sqlite3_stmt* stmt, int i) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, i));
    return Variant(std::string(text ? text : "", static_cast<std::size_t>(sqlite3_column_bytes(stmt, i))));
}

Variant BytesOf(sqlite3_stmt* stmt, int i) {
    const auto* data = static_cast<const std::uint8_t*>(sqlite3_column_blob(stmt, i));
    const auto size = static_cast<std::size_t>(sqlite3_column_bytes(stmt, i));
    return Variant(Rtl::TBytes(data, data + size));
}

Variant DateOf(sqlite3_stmt* stmt, int i, int storage, TColumnType type) {
    DriverUtil::TDateTimeParts parts;
    if (storage == SQLITE_TEXT) {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, i));
        if (!DriverUtil::ParseIsoDateTime(text, static_cast<std::size_t>(sqlite3_column_bytes(stmt, i)), parts))
            return TextOf(stmt, i);
    } else {
        // A number: a Julian day (REAL) or Unix seconds (INTEGER), as
        // SQLite's date functions read them.
        const double days = storage == SQLITE_FLOAT ? sqlite3_column_double(stmt, i) - 2415018.5
                                                    : static_cast<double>(sqlite3_column_int64(stmt, i)) / 86400.0 + 25569.0;
        parts = DriverUtil::SplitDateTime(Rtl::MSecsSince1899ToDateTime(std::llround(days * 86400000.0)));
    }
    if (type == TColumnType::Date) parts.Hour = parts.Minute = parts.Second = parts.MSec = 0;
    if (type == TColumnType::Time) {
        parts.Year = 1899;
        parts.Month = 12;
        parts.Day = 30;
    }
    return Variant(DriverUtil::JoinDateTime(parts));
}

}  // namespace

Variant TSqliteStatement::Value(int Index) const {
    if (!FOnRow) throw EDriverError("Sqlite: no current row");
    const TColumnType type = Column(Index).Type;
    sqlite3_stmt* stmt = FStmt;
    const int storage = sqlite3_column_type(stmt, Index);
    if (storage == SQLITE_NULL) return Variant::Null();
    switch (type) {
        case TColumnType::Boolean:
            if (storage == SQLITE_INTEGER) return Variant(sqlite3_column_int64(stmt, Index) != 0);
            break;
        case TColumnType::Int16:
        case TColumnType::Int32:
            if (storage == SQLITE_INTEGER) {
                const auto v = sqlite3_column_int64(stmt, Index);
                if (v >= INT32_MIN && v <= INT32_MAX) return Variant(static_cast<std::int32_t>(v));
                return Variant(v);
            }
            break;
        case TColumnType::Int64:
            if (storage == SQLITE_INTEGER) return Variant(static_cast<std::int64_t>(sqlite3_column_int64(stmt, Index)));
            break;
        case TColumnType::Double:
            if (storage == SQLITE_INTEGER || storage == SQLITE_FLOAT) return Variant(sqlite3_column_double(stmt, Index));
            break;
        case TColumnType::Bcd: {
            const int scale = Column(Index).Scale;
            if (storage == SQLITE_INTEGER)
                return Variant(Rtl::TBcd::FromInt64(sqlite3_column_int64(stmt, Index)).Rescaled(scale));
            if (storage == SQLITE_FLOAT)
                return Variant(Rtl::TBcd::FromDouble(sqlite3_column_double(stmt, Index)).Rescaled(scale));
            Rtl::TBcd bcd;
            if (storage == SQLITE_TEXT &&
                Rtl::TBcd::TryFromString(reinterpret_cast<const char*>(sqlite3_column_text(stmt, Index)), bcd))
                return Variant(bcd);
            break;
        }
        case TColumnType::Date:
        case TColumnType::Time:
        case TColumnType::TimeStamp:
            if (storage != SQLITE_BLOB) return DateOf(stmt, Index, storage, type);
            break;
        case TColumnType::String:
        case TColumnType::FixedString:
        case TColumnType::Memo:
            return TextOf(stmt, Index);
        case TColumnType::Bytes:
        case TColumnType::Blob:
            return BytesOf(stmt, Index);
        case TColumnType::Unknown:
            break;
    }
    // The value is not of the declared kind (SQLite allows that): give it as stored.
    switch (storage) {
        case SQLITE_INTEGER: return Variant(static_cast<std::int64_t>(sqlite3_column_int64(stmt, Index)));
        case SQLITE_FLOAT: return Variant(sqlite3_column_double(stmt, Index));
        case SQLITE_BLOB: return BytesOf(stmt, Index);
        default: return TextOf(stmt, Index);
    }
}

}  // namespace Zavolant::Dbx::Sqlite
