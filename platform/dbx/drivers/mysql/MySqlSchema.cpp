// Schema lists from information_schema; schema, object and pattern are bound
// parameters. An empty schema name means the connection's current database.
#include "MySqlDriver.h"
#include "db/Params.h"
#include "dbx/MemoryStatement.h"
#include "rtl/SysUtils.h"

namespace Zavolant::Dbx::MySql {

using Rtl::Variant;

namespace {

// Takes one parameter. An empty string becomes NULL and COALESCE moves on to DATABASE(); with no
// database in use that is NULL too, and the comparison then matches no row.
#define ZV_MY_SCHEMA "COALESCE(NULLIF(?, ''), DATABASE())"
// Takes two parameters, both bound to the same pattern: the first lets every row through when the
// pattern is empty, the second does the LIKE.
#define ZV_MY_PATTERN(column) "(? = '' OR " column " LIKE ?)"

const char* const TablesSql =
    "SELECT TABLE_SCHEMA, TABLE_NAME, TABLE_TYPE FROM information_schema.TABLES "
    "WHERE TABLE_SCHEMA = " ZV_MY_SCHEMA " AND TABLE_TYPE IN ('BASE TABLE', 'VIEW') AND " ZV_MY_PATTERN("TABLE_NAME")
    " ORDER BY TABLE_NAME";

// The server's own tables: those of its system schemas, or of the one of
// them the schema names. A user's database holds none, also where it is the
// schema named (as it is for a tool that shows one database).
#define ZV_MY_SYSTEM_SCHEMAS "('information_schema', 'mysql', 'performance_schema', 'sys')"
// The schema is bound twice. With 'mysql' the NOT IN is false and only that schema's tables
// remain; with '' or 'shop' it is true and the tables of all four schemas are listed.
const char* const SysTablesSql =
    "SELECT TABLE_SCHEMA, TABLE_NAME, TABLE_TYPE FROM information_schema.TABLES "
    "WHERE TABLE_SCHEMA IN " ZV_MY_SYSTEM_SCHEMAS " AND (TABLE_SCHEMA = ? OR ? NOT IN " ZV_MY_SYSTEM_SCHEMAS ") "
    "AND " ZV_MY_PATTERN("TABLE_NAME") " ORDER BY TABLE_SCHEMA, TABLE_NAME";

// OpenSchema reads these columns by position, so a change to the select list must be matched
// there. The same holds for the other queries.
const char* const ColumnsSql =
    "SELECT TABLE_SCHEMA, COLUMN_NAME, ORDINAL_POSITION, DATA_TYPE, COLUMN_TYPE, CHARACTER_MAXIMUM_LENGTH, "
    "NUMERIC_PRECISION, NUMERIC_SCALE, IS_NULLABLE, CHARACTER_SET_NAME FROM information_schema.COLUMNS "
    "WHERE TABLE_SCHEMA = " ZV_MY_SCHEMA " AND TABLE_NAME = ? AND " ZV_MY_PATTERN("COLUMN_NAME")
    " ORDER BY ORDINAL_POSITION";

// Gives one row per indexed column; the second sort key keeps the columns of a composite index in
// key order.
const char* const IndexesSql =
    "SELECT TABLE_SCHEMA, INDEX_NAME, COLUMN_NAME, SEQ_IN_INDEX, NON_UNIQUE, COLLATION FROM information_schema.STATISTICS "
    "WHERE TABLE_SCHEMA = " ZV_MY_SCHEMA " AND TABLE_NAME = ? AND " ZV_MY_PATTERN("INDEX_NAME")
    " ORDER BY INDEX_NAME, SEQ_IN_INDEX";

// An INOUT parameter is counted in both subqueries, so the two counts can add up to more than the
// number of parameters.
const char* const ProceduresSql =
    "SELECT r.ROUTINE_SCHEMA, r.ROUTINE_NAME, "
    "(SELECT COUNT(*) FROM information_schema.PARAMETERS p WHERE p.SPECIFIC_SCHEMA = r.ROUTINE_SCHEMA "
    " AND p.SPECIFIC_NAME = r.ROUTINE_NAME AND p.ROUTINE_TYPE = 'PROCEDURE' AND p.PARAMETER_MODE IN ('IN', 'INOUT')), "
    "(SELECT COUNT(*) FROM information_schema.PARAMETERS p WHERE p.SPECIFIC_SCHEMA = r.ROUTINE_SCHEMA "
    " AND p.SPECIFIC_NAME = r.ROUTINE_NAME AND p.ROUTINE_TYPE = 'PROCEDURE' AND p.PARAMETER_MODE IN ('OUT', 'INOUT')) "
    "FROM information_schema.ROUTINES r WHERE r.ROUTINE_SCHEMA = " ZV_MY_SCHEMA " AND r.ROUTINE_TYPE = 'PROCEDURE' AND "
    ZV_MY_PATTERN("r.ROUTINE_NAME") " ORDER BY r.ROUTINE_NAME";

// The server gives position 0 to a function's return value, which is not a parameter.
const char* const ProcedureParamsSql =
    "SELECT SPECIFIC_SCHEMA, PARAMETER_NAME, ORDINAL_POSITION, PARAMETER_MODE, DATA_TYPE, DTD_IDENTIFIER, "
    "CHARACTER_MAXIMUM_LENGTH, NUMERIC_PRECISION, NUMERIC_SCALE, CHARACTER_SET_NAME FROM information_schema.PARAMETERS "
    "WHERE SPECIFIC_SCHEMA = " ZV_MY_SCHEMA " AND SPECIFIC_NAME = ? AND ROUTINE_TYPE = 'PROCEDURE' "
    "AND ORDINAL_POSITION > 0 AND " ZV_MY_PATTERN("PARAMETER_NAME") " ORDER BY ORDINAL_POSITION";

// The catalog leaves lengths and precisions NULL where they do not apply to a type; those become
// 0.
long long Number(const Variant& v) { return v.IsNull() ? 0 : v.AsInt64(); }

// A name part as SQL reads it: plain when it may be, else quoted.
std::string NamePart(const TDriverConnection& Dialect, const std::string& Part) {
    // Each part is quoted on its own, so that the dot joining schema and table stays a separator.
    return Db::IsPlainSQLName(Part) ? Part : Dialect.QuoteIdentifier(Part);
}

}  // namespace

// Runs the query for the kind and copies its rows into a memory statement, so the caller reads
// them without holding a server result open. Each AddRow must give its values in the order of
// SchemaColumns(Kind). A kind without a case yields no rows.
std::unique_ptr<TDriverStatement> TMySqlConnection::OpenSchema(TSchemaKind Kind, const std::string& SchemaName,
                                                               const std::string& ObjectName,
                                                               const std::string& Pattern) {
    auto result = std::make_unique<TMemoryStatement>(SchemaColumns(Kind));
    const Variant none = Variant::Null();
    const Variant object(ObjectName);
    const Variant schema(SchemaName), pattern(Pattern);
    // The list must follow the placeholders in the text: schema, then the object where the query
    // names one, then the pattern twice. SysTablesSql binds the schema twice and so cannot go
    // through here.
    auto run = [&](const char* sql, bool withObject) {
        return withObject ? DriverUtil::ExecuteWith(*this, sql, {schema, object, pattern, pattern})
                          : DriverUtil::ExecuteWith(*this, sql, {schema, pattern, pattern});
    };
    switch (Kind) {
        case TSchemaKind::Tables:
        case TSchemaKind::SysTables: {
            auto s = Kind == TSchemaKind::SysTables
                         ? DriverUtil::ExecuteWith(*this, SysTablesSql, {schema, schema, pattern, pattern})
                         : run(TablesSql, false);
            while (s->Fetch()) {
                if (Kind == TSchemaKind::SysTables) {
                    // In another database than the connection's: named with
                    // the schema, so that the name opens.
                    const std::string name =
                        NamePart(*this, s->Value(0).AsString()) + "." + NamePart(*this, s->Value(1).AsString());
                    result->AddRow({none, s->Value(0), Variant(name), Variant("SYSTEM TABLE")});
                    continue;
                }
                const char* type = s->Value(2).AsString() == "VIEW" ? "VIEW" : "TABLE";
                result->AddRow({none, s->Value(0), s->Value(1), Variant(type)});
            }
            break;
        }
        case TSchemaKind::Columns: {
            auto s = run(ColumnsSql, true);
            while (s->Fetch()) {
                // A NULL character set name marks a column without text semantics; this is what
                // tells binary data from strings of the same type name.
                const TColumnDesc c = ColumnFromTypeName(s->Value(3).AsString(), s->Value(4).AsString(),
                                                         Number(s->Value(5)), Number(s->Value(6)), Number(s->Value(7)),
                                                         !s->Value(9).IsNull());
                // The type name shown is COLUMN_TYPE, which keeps details such as "int(10)
                // unsigned" that DATA_TYPE drops.
                result->AddRow({none, s->Value(0), object, s->Value(1), Variant(s->Value(2).AsInteger()),
                                s->Value(4), Variant(static_cast<int>(c.Type)), Variant(c.Size), Variant(c.Precision),
                                Variant(c.Scale), Variant(s->Value(8).AsString() == "YES" ? 1 : 0)});
            }
            break;
        }
        case TSchemaKind::Indexes: {
            auto s = run(IndexesSql, true);
            while (s->Fetch()) {
                // MySQL always names the primary key's index PRIMARY and allows no other index
                // that name. Such an index is unique as well, so its type is itPrimary | itUnique.
                const bool primary = s->Value(1).AsString() == "PRIMARY";
                const bool unique = s->Value(4).AsInteger() == 0;
                const int type = (primary ? itPrimary : 0) | (unique ? itUnique : itNonUnique);
                // Only the primary key repeats its index name in the seventh value; other indexes
                // leave it empty. Any collation other than "D" is reported as ascending.
                result->AddRow({none, s->Value(0), object, s->Value(1), s->Value(2), Variant(s->Value(3).AsInteger()),
                                primary ? s->Value(1) : Variant(""), Variant(type),
                                Variant(s->Value(5).AsString() == "D" ? "D" : "A")});
            }
            break;
        }
        case TSchemaKind::Procedures: {
            auto s = run(ProceduresSql, false);
            while (s->Fetch())
                result->AddRow({none, s->Value(0), s->Value(1), Variant(static_cast<int>(TProcedureType::Executable)),
                                Variant(s->Value(2).AsInteger()), Variant(s->Value(3).AsInteger())});
            break;
        }
        case TSchemaKind::ProcedureParams: {
            auto s = run(ProcedureParamsSql, true);
            while (s->Fetch()) {
                const std::string mode = s->Value(3).AsString();
                const auto direction = mode == "OUT"     ? TParamDirection::Output
                                       : mode == "INOUT" ? TParamDirection::InputOutput
                                                         : TParamDirection::Input;
                // DTD_IDENTIFIER does for a parameter what COLUMN_TYPE does for a column: it
                // carries the word "unsigned" that picks the wider type.
                const TColumnDesc c = ColumnFromTypeName(s->Value(4).AsString(), s->Value(5).AsString(),
                                                         Number(s->Value(6)), Number(s->Value(7)), Number(s->Value(8)),
                                                         !s->Value(9).IsNull());
                result->AddRow({none, s->Value(0), object, s->Value(1), Variant(s->Value(2).AsInteger()),
                                Variant(static_cast<int>(direction)), Variant(static_cast<int>(c.Type)), s->Value(5),
                                Variant(c.Size), Variant(c.Precision), Variant(c.Scale), Variant(1)});
            }
            break;
        }
    }
    return result;
}

// Maps a MySQL type to a column type wide enough for its whole range. DataType is the bare name
// that selects the branch; ColumnType, the full declaration, is searched only for "unsigned".
TColumnDesc ColumnFromTypeName(const std::string& DataType, const std::string& ColumnType, long long CharLength,
                               long long Precision, long long Scale, bool HasCharSet) {
    TColumnDesc c;
    const std::string t = Rtl::LowerCase(DataType);
    const bool isUnsigned = Rtl::Pos("unsigned", Rtl::LowerCase(ColumnType)) > 0;
    // Capped before the cast because a longtext reports 4294967295, which does not fit an int; it
    // becomes 1073741824.
    const int size = static_cast<int>(std::min<long long>(CharLength, 1 << 30));
    // Fills the captured c and returns a copy, so each branch below is a single return. Whatever a
    // branch leaves out becomes 0.
    auto set = [&](TColumnType type, int sz = 0, long long precision = 0, long long scale = 0) {
        c.Type = type;
        c.Size = sz;
        c.Precision = static_cast<int>(precision);
        c.Scale = static_cast<int>(scale);
        return c;
    };
    // No unsigned check is needed: an unsigned tinyint ends at 255 and a year at 2155, both within
    // Int16.
    if (t == "tinyint" || t == "year") return set(TColumnType::Int16, 0, 5);
    // An unsigned smallint reaches 65535, past the 32767 of Int16, hence the next wider type.
    if (t == "smallint") return set(isUnsigned ? TColumnType::Int32 : TColumnType::Int16, 0, 5);
    if (t == "mediumint") return set(TColumnType::Int32, 0, 10);
    if (t == "int" || t == "integer") return set(isUnsigned ? TColumnType::Int64 : TColumnType::Int32, 0, 10);
    // An unsigned bigint reaches 18446744073709551615, 20 digits and more than Int64 holds, so it
    // travels as a decimal with scale 0.
    if (t == "bigint") return isUnsigned ? set(TColumnType::Bcd, 0, 20) : set(TColumnType::Int64, 0, 19);
    if (t == "float" || t == "double" || t == "real") return set(TColumnType::Double, 0, 15);
    // The one branch that uses the catalog's precision and scale: decimal(10,2) gives Bcd with 10
    // and 2.
    if (t == "decimal" || t == "numeric") return set(TColumnType::Bcd, 0, Precision, Scale);
    if (t == "date") return set(TColumnType::Date);
    if (t == "time") return set(TColumnType::Time);
    if (t == "datetime" || t == "timestamp") return set(TColumnType::TimeStamp);
    if (t == "char") return set(HasCharSet ? TColumnType::FixedString : TColumnType::Bytes, size);
    if (t == "varchar") return set(HasCharSet ? TColumnType::String : TColumnType::Bytes, size);
    if (t == "binary" || t == "varbinary" || t == "bit") return set(TColumnType::Bytes, size);
    // The substring test also catches tinyblob, mediumblob and longblob.
    if (Rtl::Pos("blob", t) > 0) return set(TColumnType::Blob);
    return set(TColumnType::Memo);  // text types, json, enum, set
}

}  // namespace Zavolant::Dbx::MySql
