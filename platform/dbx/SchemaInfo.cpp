/*
 * Turns the schema rows a driver returns into an in-memory list with a fixed set of columns, in
 * one of two layouts, and maps column types to field types and back. OpenSchemaList picks a
 * Layout, which pairs column descriptions with a function that builds one output row, then copies
 * the driver's rows through it into a TMemoryStatement. The row functions read by column name
 * through Row and SchemaValue, so the driver's column order does not matter, but each name they
 * read must exist. Kinds whose layout has no row function give columns without rows, and the
 * driver is not asked.
 */
#include "dbx/SchemaInfo.h"

#include <functional>

#include "db/FieldTypeFacts.h"
#include "dbx/DBXCommon.h"
#include "dbx/MemoryStatement.h"
#include "rtl/SysUtils.h"

namespace Zavolant::Dbx {

using Rtl::Variant;

// Not an exact inverse of ColumnTypeOfField: a money field becomes Double there and comes back
// from here as ftFloat.
Db::TFieldType FieldTypeOfColumn(TColumnType Type) {
    switch (Type) {
        case TColumnType::Boolean: return Db::ftBoolean;
        case TColumnType::Int16: return Db::ftSmallint;
        case TColumnType::Int32: return Db::ftInteger;
        case TColumnType::Int64: return Db::ftLargeint;
        case TColumnType::Double: return Db::ftFloat;
        case TColumnType::Bcd: return Db::ftFMTBcd;
        case TColumnType::String: return Db::ftString;
        case TColumnType::FixedString: return Db::ftFixedChar;
        case TColumnType::Bytes: return Db::ftVarBytes;
        case TColumnType::Memo: return Db::ftMemo;
        case TColumnType::Blob: return Db::ftBlob;
        case TColumnType::Date: return Db::ftDate;
        case TColumnType::Time: return Db::ftTime;
        case TColumnType::TimeStamp: return Db::ftTimeStamp;
        case TColumnType::Array: return Db::ftArray;
        // Unknown leaves the switch for ftUnknown, and so does a number outside the enumeration,
        // which DataTypeOf can pass in because it casts whatever the driver's row holds.
        case TColumnType::Unknown: break;
    }
    return Db::ftUnknown;
}

// Goes by the SQL kind of the field type, so field types that share a kind share a column type. No
// kind leads to TColumnType::Array, so array fields have no way back from FieldTypeOfColumn's
// ftArray.
TColumnType ColumnTypeOfField(Db::TFieldType Type) {
    using K = Db::TFieldSqlKind;
    switch (Db::FieldTypeFacts(Type).SqlKind) {
        case K::Boolean: return TColumnType::Boolean;
        case K::Int16: return TColumnType::Int16;
        case K::Int32: return TColumnType::Int32;
        case K::Int64: return TColumnType::Int64;
        case K::Float:
        case K::Money: return TColumnType::Double;
        case K::Decimal: return TColumnType::Bcd;
        case K::String: return TColumnType::String;
        case K::FixedString: return TColumnType::FixedString;
        case K::Bytes: return TColumnType::Bytes;
        case K::Memo: return TColumnType::Memo;
        case K::Blob: return TColumnType::Blob;
        case K::Date: return TColumnType::Date;
        case K::Time: return TColumnType::Time;
        case K::TimeStamp: return TColumnType::TimeStamp;
        case K::None: break;
    }
    return TColumnType::Unknown;
}

namespace {

TColumnDesc Str(const char* Name) { return {Name, TColumnType::String, 128, 0, 0, false}; }
TColumnDesc Int(const char* Name) { return {Name, TColumnType::Int32, 0, 10, 0, false}; }
TColumnDesc Bool(const char* Name) { return {Name, TColumnType::Boolean, 0, 0, 0, false}; }

// Only kinds with a row function get here, since OpenSchemaList returns earlier for the others;
// the default therefore serves no list at present. A new kind that gets a row function needs its
// own case, or it would list tables.
TSchemaKind DriverKind(TSchemaType Kind) {
    switch (Kind) {
        case stTables: return TSchemaKind::Tables;
        case stSysTables: return TSchemaKind::SysTables;
        case stColumns: return TSchemaKind::Columns;
        case stIndexes: return TSchemaKind::Indexes;
        case stProcedures: return TSchemaKind::Procedures;
        case stProcedureParams: return TSchemaKind::ProcedureParams;
        default: return TSchemaKind::Tables;
    }
}

// A driver row read by column name.
struct Row {
    // A reference, not a copy: a Row shows whatever record the reader stands on and must not
    // outlive the reader.
    const TDBXReader& R;
    const Variant& V(const char* Name) const { return SchemaValue(R, Name); }
    // A null number reads as 0, so flags and positions the driver leaves null become 0 in the
    // list, while columns passed on with V stay null.
    int I(const char* Name) const {
        Variant v = V(Name);
        return v.IsNull() ? 0 : v.AsInteger();
    }
    std::string S(const char* Name) const { return V(Name).AsString(); }
};

// Reduces the driver's wording to 1 for a table, 2 for a view and 4 for a system table, ignoring
// case. The order of the tests matters: "SYSTEM VIEW" contains both words and counts as a view, 2.
// Any other text, such as "BASE TABLE", gives 1.
int TableTypeBits(const std::string& Type) {
    const std::string upper = Rtl::UpperCase(Type);
    if (upper.find("VIEW") != std::string::npos) return 2;
    if (upper.find("SYSTEM") != std::string::npos) return 4;
    return 1;
}

// Names the values of TableTypeBits, so the newer layout shows just three spellings: "BASE TABLE"
// becomes 1 and then "TABLE".
const char* TableTypeName(int Bits) { return Bits == 2 ? "VIEW" : Bits == 4 ? "SYSTEM TABLE" : "TABLE"; }

// The driver's row holds the type as the number of a TColumnType; both layouts publish it as the
// number of a TFieldType instead.
int DataTypeOf(const Row& r, const char* Column) {
    return static_cast<int>(FieldTypeOfColumn(static_cast<TColumnType>(r.I(Column))));
}

// A direction without a case of its own reads as "IN".
const char* ParamMode(int Direction) {
    switch (static_cast<TParamDirection>(Direction)) {
        case TParamDirection::Output: return "OUT";
        case TParamDirection::InputOutput: return "INOUT";
        case TParamDirection::Result: return "RESULT";
        default: return "IN";
    }
}

using RowMaker = std::function<std::vector<Variant>(const Row&)>;

// Make must return its values in the order of Columns, because rows are added by position and not
// by name. An empty Make marks a list that has columns but never rows.
struct Layout {
    std::vector<TColumnDesc> Columns;
    RowMaker Make;
};

// Types and flags are numbers in this layout. The RECNO column is not listed here; OpenSchemaList
// puts it in front of both the columns and the values.
Layout OlderLayout(TSchemaType Kind) {
    switch (Kind) {
        case stTables:
        case stSysTables:
            return {{Str("CATALOG_NAME"), Str("SCHEMA_NAME"), Str("TABLE_NAME"), Int("TABLE_TYPE")},
                    [](const Row& r) -> std::vector<Variant> {
                        return {r.V("CATALOG_NAME"), r.V("SCHEMA_NAME"), r.V("TABLE_NAME"),
                                TableTypeBits(r.S("TABLE_TYPE"))};
                    }};
        case stColumns:
            return {{Str("CATALOG_NAME"), Str("SCHEMA_NAME"), Str("TABLE_NAME"), Str("COLUMN_NAME"),
                     Int("COLUMN_POSITION"), Int("COLUMN_TYPE"), Int("COLUMN_DATATYPE"), Str("COLUMN_TYPENAME"),
                     Int("COLUMN_SUBTYPE"), Int("COLUMN_PRECISION"), Int("COLUMN_SCALE"), Int("COLUMN_LENGTH"),
                     Int("COLUMN_NULLABLE")},
                    [](const Row& r) -> std::vector<Variant> {
                        // COLUMN_TYPE and COLUMN_SUBTYPE are always 0, and nullability is brought
                        // down to 1 or 0 whatever nonzero number the driver uses.
                        return {r.V("CATALOG_NAME"), r.V("SCHEMA_NAME"), r.V("TABLE_NAME"), r.V("COLUMN_NAME"),
                                r.I("COLUMN_POSITION"), 0, DataTypeOf(r, "COLUMN_DATATYPE"), r.V("COLUMN_TYPENAME"),
                                0, r.I("COLUMN_PRECISION"), r.I("COLUMN_SCALE"), r.I("COLUMN_LENGTH"),
                                r.I("COLUMN_NULLABLE") != 0 ? 1 : 0};
                    }};
        case stIndexes:
            return {{Str("CATALOG_NAME"), Str("SCHEMA_NAME"), Str("TABLE_NAME"), Str("INDEX_NAME"), Str("COLUMN_NAME"),
                     Int("COLUMN_POSITION"), Str("PKEY_NAME"), Int("INDEX_TYPE"), Str("SORT_ORDER"), Str("FILTER")},
                    [](const Row& r) -> std::vector<Variant> {
                        // Only "D" counts as descending; any other sort order becomes "A". FILTER
                        // is always null.
                        return {r.V("CATALOG_NAME"), r.V("SCHEMA_NAME"), r.V("TABLE_NAME"), r.V("INDEX_NAME"),
                                r.V("COLUMN_NAME"), r.I("COLUMN_POSITION"), r.V("PKEY_NAME"), r.I("INDEX_TYPE"),
                                r.S("SORT_ORDER") == "D" ? "D" : "A", Variant::Null()};
                    }};
        case stProcedures:
            return {{Str("CATALOG_NAME"), Str("SCHEMA_NAME"), Str("PROC_NAME"), Int("PROC_TYPE"), Int("IN_PARAMS"),
                     Int("OUT_PARAMS")},
                    [](const Row& r) -> std::vector<Variant> {
                        return {r.V("CATALOG_NAME"), r.V("SCHEMA_NAME"), r.V("PROC_NAME"), r.I("PROC_TYPE"),
                                r.I("IN_PARAMS"), r.I("OUT_PARAMS")};
                    }};
        case stProcedureParams:
            return {{Str("CATALOG_NAME"), Str("SCHEMA_NAME"), Str("PROC_NAME"), Str("PARAM_NAME"), Int("PARAM_TYPE"),
                     Int("PARAM_DATATYPE"), Int("PARAM_SUBTYPE"), Str("PARAM_TYPENAME"), Int("PARAM_PRECISION"),
                     Int("PARAM_SCALE"), Int("PARAM_LENGTH"), Int("PARAM_NULLABLE"), Int("PARAM_POSITION")},
                    [](const Row& r) -> std::vector<Variant> {
                        return {r.V("CATALOG_NAME"), r.V("SCHEMA_NAME"), r.V("PROC_NAME"), r.V("PARAM_NAME"),
                                r.I("PARAM_TYPE"), DataTypeOf(r, "PARAM_DATATYPE"), 0, r.V("PARAM_TYPENAME"),
                                r.I("PARAM_PRECISION"), r.I("PARAM_SCALE"), r.I("PARAM_LENGTH"),
                                r.I("PARAM_NULLABLE") != 0 ? 1 : 0, r.I("PARAM_POSITION")};
                    }};
        case stPackages: return {{Str("CATALOG_NAME"), Str("SCHEMA_NAME"), Str("PACKAGE_NAME")}, nullptr};
        // Takes every kind not named above, stNoSchema included, and gives it the user columns
        // without rows.
        default: return {{Str("CATALOG_NAME"), Str("SCHEMA_NAME"), Str("USER_NAME")}, nullptr};
    }
}

// The same driver rows under other column names, with words and Booleans where the older layout
// has numbers, and without a record number.
Layout NewerLayout(TSchemaType Kind) {
    switch (Kind) {
        case stTables:
        case stSysTables:
            return {{Str("CatalogName"), Str("SchemaName"), Str("TableName"), Str("TableType")},
                    [](const Row& r) -> std::vector<Variant> {
                        return {r.V("CATALOG_NAME"), r.V("SCHEMA_NAME"), r.V("TABLE_NAME"),
                                TableTypeName(TableTypeBits(r.S("TABLE_TYPE")))};
                    }};
        case stColumns:
            return {{Str("CatalogName"), Str("SchemaName"), Str("TableName"), Str("ColumnName"), Str("TypeName"),
                     Int("Precision"), Int("Scale"), Int("Ordinal"), Str("DefaultValue"), Bool("IsNullable"),
                     Bool("IsAutoIncrement"), Int("MaxInline"), Int("DbxDataType"), Bool("IsFixedLength"),
                     Bool("IsUnicode"), Bool("IsLong"), Bool("IsUnsigned")},
                    [](const Row& r) -> std::vector<Variant> {
                        const auto type = static_cast<TColumnType>(r.I("COLUMN_DATATYPE"));
                        // These types report their length in the Precision column, the others
                        // their precision: a String column of length 40 shows 40, whatever its
                        // COLUMN_PRECISION says. Memo and Blob are not among them and show their
                        // precision.
                        const bool text = type == TColumnType::String || type == TColumnType::FixedString ||
                                          type == TColumnType::Bytes;
                        // DefaultValue, IsAutoIncrement, MaxInline, IsUnicode and IsUnsigned are
                        // constants here, not read from the driver's row.
                        return {r.V("CATALOG_NAME"), r.V("SCHEMA_NAME"), r.V("TABLE_NAME"), r.V("COLUMN_NAME"),
                                r.V("COLUMN_TYPENAME"), text ? r.I("COLUMN_LENGTH") : r.I("COLUMN_PRECISION"),
                                r.I("COLUMN_SCALE"), r.I("COLUMN_POSITION"), Variant::Null(),
                                r.I("COLUMN_NULLABLE") != 0, false, 0, DataTypeOf(r, "COLUMN_DATATYPE"),
                                type == TColumnType::FixedString, true,
                                type == TColumnType::Memo || type == TColumnType::Blob, false};
                    }};
        case stIndexes:
            return {{Str("CatalogName"), Str("SchemaName"), Str("TableName"), Str("IndexName"), Str("ConstraintName"),
                     Bool("IsPrimary"), Bool("IsUnique"), Bool("IsAscending"), Str("ColumnName"), Int("Ordinal")},
                    [](const Row& r) -> std::vector<Variant> {
                        // A set of flags, tested bit by bit. A primary key also counts as unique,
                        // even when the driver sets only the primary flag.
                        const int bits = r.I("INDEX_TYPE");
                        return {r.V("CATALOG_NAME"), r.V("SCHEMA_NAME"), r.V("TABLE_NAME"), r.V("INDEX_NAME"),
                                r.V("PKEY_NAME"), (bits & itPrimary) != 0, (bits & (itPrimary | itUnique)) != 0,
                                r.S("SORT_ORDER") != "D", r.V("COLUMN_NAME"), r.I("COLUMN_POSITION")};
                    }};
        case stProcedures:
            return {{Str("CatalogName"), Str("SchemaName"), Str("ProcedureName"), Str("ProcedureType")},
                    [](const Row& r) -> std::vector<Variant> {
                        // Any type other than Selectable, a null one included unless Selectable is
                        // 0, is listed as "PROCEDURE".
                        const bool selectable = r.I("PROC_TYPE") == static_cast<int>(TProcedureType::Selectable);
                        return {r.V("CATALOG_NAME"), r.V("SCHEMA_NAME"), r.V("PROC_NAME"),
                                selectable ? "SELECTABLE" : "PROCEDURE"};
                    }};
        case stProcedureParams:
            return {{Str("CatalogName"), Str("SchemaName"), Str("ProcedureName"), Str("ParameterName"),
                     Str("ParameterMode"), Str("TypeName"), Int("Precision"), Int("Scale"), Int("Ordinal"),
                     Bool("IsNullable"), Int("DbxDataType")},
                    [](const Row& r) -> std::vector<Variant> {
                        return {r.V("CATALOG_NAME"), r.V("SCHEMA_NAME"), r.V("PROC_NAME"), r.V("PARAM_NAME"),
                                ParamMode(r.I("PARAM_TYPE")), r.V("PARAM_TYPENAME"), r.I("PARAM_PRECISION"),
                                r.I("PARAM_SCALE"), r.I("PARAM_POSITION"), r.I("PARAM_NULLABLE") != 0,
                                DataTypeOf(r, "PARAM_DATATYPE")};
                    }};
        case stPackages: return {{Str("CatalogName"), Str("SchemaName"), Str("PackageName")}, nullptr};
        default: return {{Str("UserName")}, nullptr};
    }
}

}  // namespace

// The result refers to the reader's value, so copy it before the reader moves to another row. A
// missing column is an error that names it; that call must not return, since the index is negative
// at that point.
const Rtl::Variant& SchemaValue(const TDBXReader& Reader, const char* Name) {
    const int i = Reader.ColumnIndex(Name);
    if (i < 0) Db::DatabaseErrorFmt("Schema list column '%s' not found", {Name});
    return Reader.Value(i);
}

std::unique_ptr<TDriverStatement> OpenSchemaList(TDriverConnection& Connection, TSchemaType Kind, bool Newer,
                                                 const std::string& SchemaName, const std::string& ObjectName,
                                                 const std::string& Pattern) {
    Layout layout = Newer ? NewerLayout(Kind) : OlderLayout(Kind);
    // Has to come before the statement is created from layout.Columns, and must stay matched with
    // the insert in the loop: with only one of them, every value would sit one column off.
    if (!Newer) layout.Columns.insert(layout.Columns.begin(), Int("RECNO"));
    auto result = std::make_unique<TMemoryStatement>(layout.Columns);
    // Packages, users and other kinds without a row function end here with an empty list, before
    // the connection is used.
    if (!layout.Make) return result;
    auto source = Connection.OpenSchema(DriverKind(Kind), SchemaName, ObjectName, Pattern);
    auto reader = TDBXReader::FromStatement(*source);
    // The driver's statement is released before any row is read, so the loop depends on the reader
    // alone.
    source.reset();
    int recno = 0;
    while (reader->Next()) {
        auto values = layout.Make(Row{*reader});
        // Numbers the rows in the order the driver gives them, the first being 1.
        if (!Newer) values.insert(values.begin(), Variant(++recno));
        result->AddRow(std::move(values));
    }
    // The caller owns the list, which holds its own rows and needs neither the reader nor the
    // driver's statement any more.
    return result;
}

}  // namespace Zavolant::Dbx
