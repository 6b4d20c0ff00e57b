#pragma once
// The inner routines of unit ZAVOMetadata, declared apart so that the unit's
// own tests reach them and the database component's key and index lookups
// (src/dbtables) reach what they read through; nothing else includes this
// header.
#include <memory>
#include <string>
#include <utility>

#include "ZAVOMetadata.h"
#include "db/SqlText.h"
#include "rtl/Export.h"

namespace Zavolant::Dbx { class TSQLConnection; }

namespace Zavolant {
// Only the library's own code (and its tests, which link it statically) uses these.
namespace ZAVOLANT_HIDDEN MetadataDetail {

// The newer column-name set when the connection reports metadata version
// "4.0", else the older one. The caller owns the result.
std::unique_ptr<TZAVOMetadataNames> CreateMetadataNames(bool IsMetadataVersion40);

// An index name as the tail of a "GetIndexColumns" request: framed in double
// quotes (inner quotes doubled) when it holds a blank, a dot or a double
// quote, else unchanged.
std::string QuoteIndexName(const std::string& Name);

// Places Column at Position (from 1) of Def's ";"-separated field list,
// padding with empty entries, so that index rows may arrive in any order of
// their positions. Only ";" separates: a column name with a blank or a comma
// stays whole. A position below 1 raises the list-index error.
void SetIndexFieldAt(Db::TIndexDef& Def, const std::string& Column, int Position);

// A table name as the catalog stores it, with the schema it lives in ("" for
// the connection's own): SchemaName when given, else a schema the name
// carries. A name framed in double quotes is one identifier taken exactly
// (its doubled quotes undone); any other name is read as the server reads a
// name written in SQL.
std::pair<std::string, std::string> CatalogTableName(const Db::TSqlDialect& Dialect,
                                                     const std::string& SchemaName, const std::string& TableName);

// What GetKeyFieldNames and UpdateDataSetIndexDefs do once the database
// component is open, over its connection (open) and with its SchemaName: the
// schema of a table name that carries none.
int ReadKeyFieldNames(Dbx::TSQLConnection& Connection, const std::string& SchemaName, const std::string& TableName,
                      Rtl::TStrings& List);
void ReadIndexDefs(Dbx::TSQLConnection& Connection, const std::string& SchemaName, const std::string& TableName,
                   Db::TIndexDefs& IndexDefs);

}  // namespace MetadataDetail
}  // namespace Zavolant
