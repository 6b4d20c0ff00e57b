// The ZAVOMetadata unit's key and index lookups by database component. They
// live with the component because they open it and take its connection and
// schema; the reading itself is the metadata unit's, so that the include
// goes one way only: dbtables uses metadata.
#include "ZAVOMetadata.h"
#include "dbtables/Database.h"
#include "metadata/MetadataDetail.h"
#include "rtl/Exceptions.h"

namespace Zavolant {

namespace {
const char* const Unit = "ZAVOMetadata";

// The component's connection, the component opened first when closed.
Dbx::TSQLConnection& OpenConnectionOf(TZAVODatabase& Database) {
    if (!Database.Connected()) Database.Open();
    return *Database.SQLConnection();
}
}  // namespace

int GetKeyFieldNames(TZAVODatabase* Database, const std::string& TableName, Rtl::TStrings* List) {
    ZV_ASSERT(Database, Unit);
    ZV_ASSERT(!TableName.empty(), Unit);
    ZV_ASSERT(List, Unit);
    Dbx::TSQLConnection& connection = OpenConnectionOf(*Database);
    return MetadataDetail::ReadKeyFieldNames(connection, Database->SchemaName(), TableName, *List);
}

void UpdateDataSetIndexDefs(TZAVODatabase* Database, const std::string& TableName, Db::TIndexDefs* IndexDefs) {
    ZV_ASSERT(Database, Unit);
    ZV_ASSERT(!TableName.empty(), Unit);
    ZV_ASSERT(IndexDefs, Unit);
    Dbx::TSQLConnection& connection = OpenConnectionOf(*Database);
    MetadataDetail::ReadIndexDefs(connection, Database->SchemaName(), TableName, *IndexDefs);
}

}  // namespace Zavolant
