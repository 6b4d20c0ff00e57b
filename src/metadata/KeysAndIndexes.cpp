// Key fields and index definitions of a table, read over an open connection
// (the database component's lookups, beside that component, hand it theirs).
// With the newer metadata interface they come
// from "Dbx.MetaData" commands ("GetIndexes", "GetIndexColumns"); otherwise
// from an index schema list opened on a SQL dataset, whose fields are found
// through the older column-name set. Every command, reader, dataset and name
// set made here is freed before the routine returns, also on failure.
#include <vector>

#include "ZAVOMetadata.h"
#include "db/Field.h"
#include "db/SqlText.h"
#include "dbx/SQLConnection.h"
#include "dbx/SQLDataSet.h"
#include "metadata/MetadataDetail.h"
#include "rtl/Exceptions.h"
#include "rtl/SysUtils.h"

namespace Zavolant {

using namespace MetadataDetail;

namespace {

// The "GetIndexes" reader's columns, and those of "GetIndexColumns".
enum { ixIndexName = 3, ixIsPrimary = 5, ixIsUnique = 6, ixIsAscending = 7 };
enum { icColumnName = 4, icIsAscending = 6 };

bool FramedInQuotes(const std::string& Name) {
    return Name.size() >= 2 && Name.front() == '"' && Name.back() == '"';
}

// Name between double quotes, inner quotes doubled: read back by the
// metadata request as exactly Name.
std::string Framed(const std::string& Name) { return Db::QuoteSQLName(Name, "\""); }

// The field list List with Name added at its end.
std::string Appended(const std::string& List, const std::string& Name) {
    return List.empty() ? Rtl::FieldListEntry(Name) : List + ";" + Rtl::FieldListEntry(Name);
}

Dbx::TDBXConnection& DBXConnectionOf(Dbx::TSQLConnection& Connection) {
    Dbx::TDBXConnection* connection = Connection.DBXConnection();
    if (!connection) Db::DatabaseError(Dbx::SDatabaseClosed);
    return *connection;
}

const Db::TSqlDialect& DialectOf(Dbx::TSQLConnection& Connection) {
    const Dbx::TDriverConnection* dialect = Connection.Dialect();
    if (!dialect) Db::DatabaseError(Dbx::SDatabaseClosed);
    return *dialect;
}

// The table as a metadata request names it: each part framed in double
// quotes, so that a blank, a dot or a quote inside a name cannot split it.
std::string QualifiedTableName(Dbx::TSQLConnection& Connection, const std::string& SchemaName,
                               const std::string& TableName) {
    const auto [schema, table] = CatalogTableName(DialectOf(Connection), SchemaName, TableName);
    return schema.empty() ? Framed(table) : Framed(schema) + "." + Framed(table);
}

std::unique_ptr<Dbx::TDBXReader> RunMetaData(const Dbx::TDBXConnection& Connection, const std::string& Text) {
    auto command = Connection.CreateCommand();
    command->SetCommandType(Dbx::DbxMetaDataCommand);
    command->SetText(Text);
    return command->ExecuteQuery();
}

// The older road's index list of TableName, open.
std::unique_ptr<Dbx::TSQLDataSet> OpenIndexList(Dbx::TSQLConnection& Connection, const std::string& SchemaName,
                                                const std::string& TableName) {
    const auto [schema, table] = CatalogTableName(DialectOf(Connection), SchemaName, TableName);
    auto list = std::make_unique<Dbx::TSQLDataSet>(nullptr);
    list->SetSQLConnection(&Connection);
    list->SetSchemaInfo(Dbx::stIndexes, table, "", "");
    list->SetSchemaName(schema);
    list->Open();
    return list;
}

int GetDBX4KeyFieldNames(Dbx::TSQLConnection& Connection, const std::string& SchemaName,
                         const std::string& TableName, Rtl::TStrings& List) {
    const Dbx::TDBXConnection& connection = DBXConnectionOf(Connection);
    const std::string table = QualifiedTableName(Connection, SchemaName, TableName);
    auto indexes = RunMetaData(connection, "GetIndexes " + table);
    int count = 0;
    while (indexes->Next()) {
        if (!indexes->GetBoolean(ixIsPrimary)) continue;
        // The key lookup names the index as it stands: the request takes the
        // rest of its text as the index name.
        auto columns =
            RunMetaData(connection, "GetIndexColumns " + table + " " + indexes->GetString(ixIndexName));
        while (columns->Next()) {
            List.Add(columns->GetString(icColumnName));
            ++count;
        }
        break;
    }
    return count;
}

void UpdateDBX4IndexDefs(Dbx::TSQLConnection& Connection, const std::string& SchemaName,
                         const std::string& TableName, Db::TIndexDefs& IndexDefs) {
    const Dbx::TDBXConnection& connection = DBXConnectionOf(Connection);
    const std::string table = QualifiedTableName(Connection, SchemaName, TableName);
    auto indexes = RunMetaData(connection, "GetIndexes " + table);
    IndexDefs.Clear();
    while (indexes->Next()) {
        Db::TIndexOptions options;
        if (indexes->GetBoolean(ixIsPrimary)) options.Include(Db::ixPrimary);
        if (indexes->GetBoolean(ixIsUnique)) options.Include(Db::ixUnique);
        if (!indexes->GetBoolean(ixIsAscending)) options.Include(Db::ixDescending);
        const std::string name = indexes->GetString(ixIndexName);
        Db::TIndexDef* def = IndexDefs.Add(name, options);
        auto columns = RunMetaData(connection, "GetIndexColumns " + table + " " + QuoteIndexName(name));
        while (columns->Next()) {
            const std::string column = columns->GetString(icColumnName);
            def->SetFields(Appended(def->Fields(), column));
            if (!columns->GetBoolean(icIsAscending)) {
                def->SetDescFields(Appended(def->DescFields(), column));
                def->SetOptions(def->Options() + Db::TIndexOptions{Db::ixDescending});
            }
        }
    }
}

void UpdateOlderIndexDefs(Dbx::TSQLConnection& Connection, const std::string& SchemaName,
                          const std::string& TableName, Db::TIndexDefs& IndexDefs) {
    const auto names = CreateMetadataNames(false);
    // A name already framed in quotes names one table as it stands; framed
    // again, it would name none.
    auto list = OpenIndexList(Connection, SchemaName,
                              FramedInQuotes(TableName) ? TableName : AdjustSchemaInfoObjName(TableName));
    IndexDefs.Clear();
    Db::TField* indexName = list->FieldByName(names->META_INDEX_NAME());
    Db::TField* columnName = list->FieldByName(names->META_COLUMN_NAME());
    Db::TField* position = list->FieldByName(names->META_COLUMN_POSITION());
    Db::TField* kind = list->FieldByName(names->META_INDEX_TYPE());
    Db::TField* sortOrder = list->FieldByName(names->META_SORT_ORDER());
    for (list->First(); !list->Eof(); list->Next()) {
        const std::string name = indexName->AsString();
        if (name.empty()) continue;
        const std::string column = columnName->AsString();
        const int at = position->AsInteger();
        const int bits = kind->AsInteger();
        const bool descending = sortOrder->AsString() == "D";
        Db::TIndexOptions options;
        if (bits & Dbx::itPrimary) options.Include(Db::ixPrimary).Include(Db::ixUnique);
        if (bits & Dbx::itUnique) options.Include(Db::ixUnique);
        if (descending) options.Include(Db::ixDescending);

        // Every server places a column by its position, so the rows of an
        // index may come in any order; a row without a position (0) names
        // the first column of a new index and adds nothing to one begun.
        Db::TIndexDef* def = IndexDefs.FindIndex(name);
        if (def) {
            def->SetOptions(def->Options() + options);
            if (at != 0) SetIndexFieldAt(*def, column, at);
        } else {
            def = IndexDefs.Add(name, options);
            if (at > 0)
                SetIndexFieldAt(*def, column, at);
            else
                def->SetFields(Rtl::FieldListEntry(column));
        }
        if (descending) def->SetDescFields(Appended(def->DescFields(), column));
    }
    list->Close();
}

}  // namespace

namespace ZAVOLANT_HIDDEN MetadataDetail {

std::string QuoteIndexName(const std::string& Name) {
    if (Name.find_first_of(" .\"") == std::string::npos) return Name;
    return Framed(Name);
}

void SetIndexFieldAt(Db::TIndexDef& Def, const std::string& Column, int Position) {
    if (Position < 1) Rtl::ListIndexError(Position - 1);
    std::vector<std::string> fields = Rtl::SplitFieldList(Def.Fields());
    if (static_cast<int>(fields.size()) < Position) fields.resize(static_cast<size_t>(Position));
    fields[static_cast<size_t>(Position - 1)] = Column;
    Def.SetFields(Rtl::JoinFieldList(fields));
}

std::pair<std::string, std::string> CatalogTableName(const Db::TSqlDialect& Dialect,
                                                     const std::string& SchemaName, const std::string& TableName) {
    std::string schema = SchemaName.empty() ? "" : Dialect.StoredNameParts(SchemaName).back();
    if (FramedInQuotes(TableName)) {
        return {schema, Db::UnquoteSQLName(TableName)};
    }
    const std::vector<std::string> parts = Dialect.StoredNameParts(TableName);
    if (schema.empty() && parts.size() > 1) schema = parts[parts.size() - 2];
    return {schema, parts.empty() ? TableName : parts.back()};
}

}  // namespace MetadataDetail

std::string AdjustSchemaInfoObjName(const std::string& Name) {
    const std::string upper = Rtl::UpperCase(Name);
    for (const char* extension : {".DBF", ".DB", ".TXT"})
        if (upper.find(extension) != std::string::npos) return "\"" + Name + "\"";
    return Name;
}

namespace ZAVOLANT_HIDDEN MetadataDetail {

int ReadKeyFieldNames(Dbx::TSQLConnection& Connection, const std::string& SchemaName, const std::string& TableName,
                      Rtl::TStrings& List) {
    if (Connection.IsMetaDataVersion40()) return GetDBX4KeyFieldNames(Connection, SchemaName, TableName, List);

    auto list = OpenIndexList(Connection, SchemaName, TableName);
    const auto names = CreateMetadataNames(false);
    Db::TField* kind = list->FieldByName(names->META_INDEX_TYPE());
    Db::TField* column = list->FieldByName(names->META_COLUMN_NAME());
    int count = 0;
    for (list->First(); !list->Eof(); list->Next()) {
        if (!(kind->AsInteger() & Dbx::itPrimary)) continue;
        List.Add(column->AsString());
        ++count;
    }
    list->Close();
    return count;
}

void ReadIndexDefs(Dbx::TSQLConnection& Connection, const std::string& SchemaName, const std::string& TableName,
                   Db::TIndexDefs& IndexDefs) {
    if (!Connection.IsMetaDataVersion40()) {
        UpdateOlderIndexDefs(Connection, SchemaName, TableName, IndexDefs);
        return;
    }
    UpdateDBX4IndexDefs(Connection, SchemaName, TableName, IndexDefs);
    // A server that keeps names as written may hold the table in upper case.
    if (IndexDefs.Count() == 0) UpdateDBX4IndexDefs(Connection, SchemaName, Rtl::UpperCase(TableName), IndexDefs);
}

}  // namespace MetadataDetail

}  // namespace Zavolant
