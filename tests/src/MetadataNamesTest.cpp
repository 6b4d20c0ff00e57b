// The column-name sets of both metadata interfaces as one table of (set,
// operation, expected column), checked against the lists the driver layer
// really delivers; the abstract base and the choice of set.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "DbTablesFixture.h"
#include "ZAVOMetadata.h"
#include "metadata/MetadataDetail.h"

using namespace Zavolant;
using namespace Zavolant::Testing;

namespace {

using Operation = std::string (TZAVOMetadataNames::*)() const;

// Pairs an operation's name, printed when a check fails, with the member pointer that calls it, so
// one table drives the tests of both sets and of the base. The type is written ::Operation because
// the member called Operation hides the alias inside the struct.
struct NameCase {
    const char* Operation;
    ::Operation Call;
    // The column name expected from the 3.0 set and from the 4.0 set; an empty one means the set
    // has no column for that role.
    std::string Older, Newer;
};

// Fills the first two members of a row from one token: ZV_OP(META_FILTER) gives "META_FILTER",
// &TZAVOMetadataNames::META_FILTER. The printed name therefore cannot differ from the operation
// called.
#define ZV_OP(Name) #Name, &TZAVOMetadataNames::Name
const std::vector<NameCase>& NameCases() {
    static const std::vector<NameCase> cases{
        {ZV_OP(META_TABLE_NAME), "TABLE_NAME", "TableName"},
        {ZV_OP(META_CATALOG_NAME), "CATALOG_NAME", "CatalogName"},
        {ZV_OP(META_SCHEMA_NAME), "SCHEMA_NAME", "SchemaName"},
        {ZV_OP(META_TABLE_TYPE), "TABLE_TYPE", "TableType"},
        {ZV_OP(META_COLUMN_NAME), "COLUMN_NAME", "ColumnName"},
        {ZV_OP(META_COLUMN_POSITION), "COLUMN_POSITION", "Ordinal"},
        {ZV_OP(META_COLUMN_TYPENAME), "COLUMN_TYPENAME", "TypeName"},
        {ZV_OP(META_COLUMN_DATATYPE), "COLUMN_DATATYPE", "DbxDataType"},
        {ZV_OP(META_COLUMN_LENGTH), "COLUMN_LENGTH", ""},
        {ZV_OP(META_COLUMN_PRECISION), "COLUMN_PRECISION", "Precision"},
        {ZV_OP(META_COLUMN_SCALE), "COLUMN_SCALE", "Scale"},
        {ZV_OP(META_COLUMN_NULLABLE), "COLUMN_NULLABLE", "IsNullable"},
        {ZV_OP(META_INDEX_NAME), "INDEX_NAME", "IndexName"},
        {ZV_OP(META_PKEY_NAME), "PKEY_NAME", "ConstraintName"},
        {ZV_OP(META_INDEX_TYPE), "INDEX_TYPE", "IsPrimary"},
        {ZV_OP(META_FILTER), "FILTER", ""},
        {ZV_OP(META_SORT_ORDER), "SORT_ORDER", ""},
    };
    return cases;
}
#undef ZV_OP

TEST(MetadataNamesTest, EachSetAnswersItsInterfacesColumnForEveryOperation) {
    const TZAVODBX3MetadataNames older, olderAgain;
    const TZAVODBX4MetadataNames newer, newerAgain;
    // The loops check only the rows that are listed, so a row lost from the table would go
    // unnoticed without this count. It has to change together with the table.
    ASSERT_EQ(NameCases().size(), 17u);
    for (const auto& c : NameCases()) {
        SCOPED_TRACE(c.Operation);
        // The pointer is taken from the base class, yet the call reaches the override of the
        // object's own class: META_COLUMN_POSITION gives "COLUMN_POSITION" here and "Ordinal" on
        // the next line.
        EXPECT_EQ((older.*c.Call)(), c.Older);
        EXPECT_EQ((newer.*c.Call)(), c.Newer);
        EXPECT_FALSE((older.*c.Call)().empty()) << "the older set names a column for every role";
        // A second object of the same class must answer alike, so the names do not depend on the
        // instance.
        EXPECT_EQ((older.*c.Call)(), (olderAgain.*c.Call)());
        EXPECT_EQ((newer.*c.Call)(), (newerAgain.*c.Call)());
    }
}

TEST(MetadataNamesTest, TheBaseClassHasNoAnswers) {
    // The base can be created; it is the call of an operation that raises the error.
    const TZAVOMetadataNames base;
    for (const auto& c : NameCases()) EXPECT_THROW((base.*c.Call)(), Rtl::EAbstractError) << c.Operation;
}

TEST(MetadataNamesTest, TheVersionTestPicksTheSet) {
    EXPECT_EQ(MetadataDetail::CreateMetadataNames(true)->ClassName(), "TZAVODBX4MetadataNames");
    EXPECT_EQ(MetadataDetail::CreateMetadataNames(false)->ClassName(), "TZAVODBX3MetadataNames");
    EXPECT_TRUE(TZAVODBX4MetadataNames().InheritsFrom(TZAVOMetadataNames::StaticClass()));
    EXPECT_TRUE(TZAVODBX3MetadataNames().InheritsFrom(TZAVOMetadataNames::StaticClass()));
}

// Every name a set answers is a field of the list it belongs to, on the
// interface it belongs to; an empty name finds no field.
class MetadataNamesListTest : public DbTablesTest {};

TEST_F(MetadataNamesListTest, NamesAreFieldsOfTheListsOfTheirInterface) {
    // Both aliases name the same file and differ only in MetaDataVersion=3.0; V4 leaves it out and
    // is expected to report 4.0.
    WriteConnections("[V3]\nDriverName=Sqlite\nDatabase=" + Dir.File("v.db") +
                     "\nCreateDatabase=True\nMetaDataVersion=3.0\n[V4]\nDriverName=Sqlite\nDatabase=" +
                     Dir.File("v.db") + "\nCreateDatabase=True\n");
    for (const bool newer : {false, true}) {
        SCOPED_TRACE(newer ? "4.0" : "3.0");
        auto db = MakeDatabase("Db", newer ? "V4" : "V3", newer ? "D4" : "D3");
        EXPECT_EQ(MetadataDetail::CreateMetadataNames(db->SQLConnection()->IsMetadataVersion40())->ClassName(),
                  "TZAVODBX3MetadataNames")
            << "a closed connection reports no version: the older set";
        db->Open();
        // Stops the test here on a wrong version, since the lookups below would then use the other
        // set's names.
        ASSERT_EQ(db->SQLConnection()->IsMetadataVersion40(), newer);
        // Chosen only after Open: before it, V4 would get the older set as well.
        const auto names = MetadataDetail::CreateMetadataNames(db->SQLConnection()->IsMetadataVersion40());
        // The second pass finds the table that the first one left in the shared file, hence IF NOT
        // EXISTS.
        Exec(*db, "CREATE TABLE IF NOT EXISTS T1 (ID INTEGER PRIMARY KEY, NAME VARCHAR(10))");
        // Declared after db, so it is destroyed first, while the connection it uses still exists.
        Dbx::TSQLDataSet list(nullptr);
        list.SetSQLConnection(db->SQLConnection());
        // Each operation stands under the list its column belongs to; 4, 8 and 5 of them make up
        // the 17 of the table.
        const std::vector<std::pair<Dbx::TSchemaType, std::vector<Operation>>> lists{
            {Dbx::stTables,
             {&TZAVOMetadataNames::META_TABLE_NAME, &TZAVOMetadataNames::META_CATALOG_NAME,
              &TZAVOMetadataNames::META_SCHEMA_NAME, &TZAVOMetadataNames::META_TABLE_TYPE}},
            {Dbx::stColumns,
             {&TZAVOMetadataNames::META_COLUMN_NAME, &TZAVOMetadataNames::META_COLUMN_POSITION,
              &TZAVOMetadataNames::META_COLUMN_TYPENAME, &TZAVOMetadataNames::META_COLUMN_DATATYPE,
              &TZAVOMetadataNames::META_COLUMN_LENGTH, &TZAVOMetadataNames::META_COLUMN_PRECISION,
              &TZAVOMetadataNames::META_COLUMN_SCALE, &TZAVOMetadataNames::META_COLUMN_NULLABLE}},
            {Dbx::stIndexes,
             {&TZAVOMetadataNames::META_INDEX_NAME, &TZAVOMetadataNames::META_PKEY_NAME,
              &TZAVOMetadataNames::META_INDEX_TYPE, &TZAVOMetadataNames::META_FILTER,
              &TZAVOMetadataNames::META_SORT_ORDER}},
        };
        for (const auto& [kind, operations] : lists) {
            // The list of tables is asked for without an object name, the other two for T1.
            list.SetSchemaInfo(kind, kind == Dbx::stTables ? "" : "T1", "");
            list.Open();
            for (Operation op : operations) {
                const std::string name = ((*names).*op)();
                // Only the presence of the field is checked, never a row, so a list without rows
                // serves as well.
                if (name.empty())
                    EXPECT_EQ(list.FindField(name), nullptr);
                else
                    EXPECT_NE(list.FindField(name), nullptr) << name;
            }
            // The same dataset is set to the next kind of list in the following round, so it is
            // closed first.
            list.Close();
        }
        db->Close();
    }
}

}  // namespace
