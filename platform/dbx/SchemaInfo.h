#pragma once
// Schema lists as a SQL dataset shows them: the driver's catalog rows, with
// the result columns named as the connection's metadata interface names them.
//
// Older interface (any version but "4.0"), one RECNO column first:
//   stTables, stSysTables: CATALOG_NAME SCHEMA_NAME TABLE_NAME TABLE_TYPE (bit set: 1 table, 2 view,
//     4 system table)
//   stColumns: CATALOG_NAME SCHEMA_NAME TABLE_NAME COLUMN_NAME COLUMN_POSITION COLUMN_TYPE COLUMN_DATATYPE
//     COLUMN_TYPENAME COLUMN_SUBTYPE COLUMN_PRECISION COLUMN_SCALE COLUMN_LENGTH COLUMN_NULLABLE (0 = no null)
//   stIndexes: CATALOG_NAME SCHEMA_NAME TABLE_NAME INDEX_NAME COLUMN_NAME COLUMN_POSITION PKEY_NAME
//     INDEX_TYPE (bit set: 1 non-unique, 2 unique, 4 primary) SORT_ORDER ("A"/"D") FILTER
//   stProcedures: CATALOG_NAME SCHEMA_NAME PROC_NAME PROC_TYPE IN_PARAMS OUT_PARAMS
//   stProcedureParams: CATALOG_NAME SCHEMA_NAME PROC_NAME PARAM_NAME PARAM_TYPE PARAM_DATATYPE
//     PARAM_SUBTYPE PARAM_TYPENAME PARAM_PRECISION PARAM_SCALE PARAM_LENGTH PARAM_NULLABLE PARAM_POSITION
//   stPackages: CATALOG_NAME SCHEMA_NAME PACKAGE_NAME; stUserNames: CATALOG_NAME SCHEMA_NAME USER_NAME
// Newer interface ("4.0"):
//   stTables, stSysTables: CatalogName SchemaName TableName TableType ("TABLE", "VIEW", "SYSTEM TABLE")
//   stColumns: CatalogName SchemaName TableName ColumnName TypeName Precision Scale Ordinal DefaultValue
//     IsNullable IsAutoIncrement MaxInline DbxDataType IsFixedLength IsUnicode IsLong IsUnsigned
//   stIndexes, one row per index column: CatalogName SchemaName TableName IndexName ConstraintName
//     IsPrimary IsUnique IsAscending ColumnName Ordinal
//   stProcedures: CatalogName SchemaName ProcedureName ProcedureType ("PROCEDURE", "SELECTABLE")
//   stProcedureParams: CatalogName SchemaName ProcedureName ParameterName ParameterMode ("IN", "OUT",
//     "INOUT", "RESULT") TypeName Precision Scale Ordinal IsNullable DbxDataType
//   stPackages: CatalogName SchemaName PackageName; stUserNames: UserName
// Data types (COLUMN_DATATYPE, DbxDataType, PARAM_DATATYPE) are the ordinals
// of the field type a dataset gives the column (Db::TFieldType). Packages and
// user names: the drivers have none, so those lists are empty.
#include <memory>
#include <string>

#include "db/FieldTypes.h"
#include "dbx/Driver.h"

namespace Zavolant::Dbx {

enum TSchemaType {
    stNoSchema, stTables, stSysTables, stProcedures, stColumns, stProcedureParams, stIndexes, stPackages, stUserNames
};

enum TSQLCommandType { ctQuery, ctTable, ctStoredProc };

// The field type of a column type (Bytes: ftVarBytes; Unknown: ftUnknown).
Db::TFieldType FieldTypeOfColumn(TColumnType Type);
// The column type a parameter of a field type is sent as.
TColumnType ColumnTypeOfField(Db::TFieldType Type);

class TDBXReader;

// The value in the reader's current row of the driver's catalog column Name
// (ASCII case ignored). A name the row lacks raises EDatabaseError "Schema
// list column '<Name>' not found": a misspelt name must not read as Null.
const Rtl::Variant& SchemaValue(const TDBXReader& Reader, const char* Name);

// The list of Kind (not stNoSchema), read into memory. SchemaName, ObjectName
// and Pattern reach the driver as bound parameters.
std::unique_ptr<TDriverStatement> OpenSchemaList(TDriverConnection& Connection, TSchemaType Kind, bool Newer,
                                                 const std::string& SchemaName, const std::string& ObjectName,
                                                 const std::string& Pattern);

}  // namespace Zavolant::Dbx
