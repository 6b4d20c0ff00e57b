// Key fields and index definitions of real tables on each server, through
// both metadata interfaces: single and composite primary keys, unique and
// descending indexes, a table without key; table names written unquoted (the
// server folds them) and framed in double quotes. Plus the pure name rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "DbTablesFixture.h"
#include "ZAVOMetadata.h"
#include "fixtures/Servers.h"
#include "metadata/MetadataDetail.h"

using namespace Zavolant;
using namespace Zavolant::Testing;

namespace {

using Db::TIndexOptions;

// A descending index on NAME and CODE, as the server writes one.
std::string DescendingIndex(const Backend& B) {
    return B.IndexOrderPerColumn ? "CREATE INDEX ZV_MK1_DESC ON zv_mk1 (NAME DESC, CODE DESC)"
                                 : "CREATE DESCENDING INDEX ZV_MK1_DESC ON zv_mk1 (NAME, CODE)";
}
// NOTE ascending and NAME descending: only where each column sorts its own way.
const char* const MixedIndex = "CREATE INDEX ZV_MK1_MIX ON zv_mk1 (NOTE, NAME DESC)";

const std::vector<std::string> Tables{"zv_mk1", "zv_mk2", "zv_mk3"};
// Created in upper case, so that a server that keeps names as written keeps it so.
const std::string UpperTable = "ZV_MKU";

class MetadataKeysTest : public ServerAliasTest {
protected:

    void SetUp() override {
        UseServerConnections(ScratchVersionAliases(Driver()));

        auto db = Make("V4");
        db->Open();
        DropTables(*db);
        Exec(*db, "CREATE TABLE zv_mk1 (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(30), CODE VARCHAR(10), "
                  "NOTE VARCHAR(10))");
        Exec(*db, "CREATE UNIQUE INDEX ZV_MK1_CODE ON zv_mk1 (CODE)");
        Exec(*db, DescendingIndex(GetParam()));
        if (GetParam().IndexOrderPerColumn) Exec(*db, MixedIndex);
        Exec(*db, "CREATE TABLE zv_mk2 (A INTEGER NOT NULL, B VARCHAR(10) NOT NULL, C INTEGER, PRIMARY KEY (B, A))");
        Exec(*db, "CREATE TABLE zv_mk3 (X INTEGER, Y INTEGER)");
        Exec(*db, "CREATE TABLE " + DottedTable(*db) + " (ID INTEGER NOT NULL PRIMARY KEY)");
        db->Close();
        Restart();
    }

    // A fresh unit state (no shared connection kept) on the same file.
    void Restart() {
        ZAVODbTablesFinalize();
        SetCustomConfigFileName(File);
    }

    void TearDown() override {
        Restart();
        {
            auto db = Make("V4");
            db->Open();
            DropTables(*db);
        }
        ZAVODbTablesFinalize();
    }

    // A table whose name holds a dot, so that only quoting keeps it whole.
    static std::string DottedTable(TZAVODatabase& Db) {
        return Db.SQLConnection()->Dialect()->QuoteIdentifier("zv_mk.db");
    }

    static void DropTables(TZAVODatabase& Db) {
        std::vector<std::string> all = Tables;
        all.push_back(DottedTable(Db));
        all.push_back(UpperTable);
        for (auto& table : all) table = "DROP TABLE " + table;
        ExecEach(Db, all);
    }

    static std::unique_ptr<TZAVODatabase> Make(const std::string& Alias) { return MakeOnVersion(Alias); }

    // The table name both unquoted as written and framed in double quotes as
    // the server stores it.
    static std::vector<std::string> Spellings(TZAVODatabase& Db, const std::string& Table) {
        return {Table, "\"" + Db.SQLConnection()->Dialect()->StoredNameParts(Table).back() + "\""};
    }

};

TEST_P(MetadataKeysTest, KeyFieldsOfSingleCompositeAndMissingKeys) {
    const struct {
        std::string Table;
        std::vector<std::string> Keys;
    } cases[] = {
        {"zv_mk1", {"ID"}},
        {"zv_mk2", {"B", "A"}},
        {"zv_mk3", {}},
    };
    for (const std::string alias : {"V3", "V4"}) {
        auto db = Make(alias);
        for (const auto& c : cases) {
            if (!db->Connected()) db->Open();
            for (const auto& table : Spellings(*db, c.Table)) {
                SCOPED_TRACE(alias + " " + table);
                Rtl::TStringList list;
                list.Add("kept");
                db->Close();
                EXPECT_EQ(GetKeyFieldNames(db.get(), table, &list), static_cast<int>(c.Keys.size()));
                EXPECT_TRUE(db->Connected()) << "the routine opens the database and leaves it open";
                std::vector<std::string> expected{"kept"};
                expected.insert(expected.end(), c.Keys.begin(), c.Keys.end());
                EXPECT_EQ(Lines(list), expected);
            }
        }
    }
}

TEST_P(MetadataKeysTest, IndexDefinitionsOfUniqueDescendingAndKeyIndexes) {
    struct Expected {
        std::string Name;  // "" for the primary key, whose name the server chooses
        std::string Fields, DescFields;
        TIndexOptions Options;
    };
    std::vector<Expected> mk1{
        {"", "ID", "", {Db::ixPrimary, Db::ixUnique}},
        {"ZV_MK1_CODE", "CODE", "", {Db::ixUnique}},
        {"ZV_MK1_DESC", "NAME;CODE", "NAME;CODE", {Db::ixDescending}},
    };
    if (GetParam().IndexOrderPerColumn) mk1.push_back({"ZV_MK1_MIX", "NOTE;NAME", "NAME", {Db::ixDescending}});
    const struct {
        std::string Table;
        std::vector<Expected> Indexes;
    } cases[] = {
        {"zv_mk1", mk1},
        {"zv_mk2", {{"", "B;A", "", {Db::ixPrimary, Db::ixUnique}}}},
        {"zv_mk3", {}},
    };
    for (const std::string alias : {"V3", "V4"}) {
        auto db = Make(alias);
        db->Open();
        for (const auto& c : cases) {
            for (const auto& table : Spellings(*db, c.Table)) {
                SCOPED_TRACE(alias + " " + table);
                Db::TIndexDefs defs(nullptr);
                defs.Add("STALE", "X", {});
                UpdateDataSetIndexDefs(db.get(), table, &defs);
                ASSERT_EQ(defs.Count(), static_cast<int>(c.Indexes.size())) << "stale definitions are cleared";
                for (const auto& e : c.Indexes) {
                    SCOPED_TRACE(e.Name.empty() ? "primary key" : e.Name);
                    Db::TIndexDef* def = nullptr;
                    for (int i = 0; i < defs.Count(); ++i)
                        if (e.Name.empty() ? defs.Items(i)->Options().Contains(Db::ixPrimary)
                                           : defs.Items(i)->Name() == e.Name)
                            def = defs.Items(i);
                    ASSERT_NE(def, nullptr);
                    EXPECT_EQ(def->Fields(), e.Fields);
                    EXPECT_EQ(def->DescFields(), e.DescFields);
                    EXPECT_TRUE(def->Options() == e.Options);
                }
            }
        }
    }
}

// A name framed in double quotes is one identifier on every server, and the
// index lookup does not frame it again; the older road frames a name with ".db" in it by itself.
TEST_P(MetadataKeysTest, TableNameWithADot) {
    for (const std::string alias : {"V3", "V4"}) {
        SCOPED_TRACE(alias);
        auto db = Make(alias);
        Rtl::TStringList keys;
        EXPECT_EQ(GetKeyFieldNames(db.get(), "\"zv_mk.db\"", &keys), 1);
        EXPECT_EQ(Lines(keys), std::vector<std::string>{"ID"});
        std::vector<std::string> spellings{"\"zv_mk.db\""};
        if (alias == "V3") spellings.push_back("zv_mk.db");
        for (const auto& table : spellings) {
            Db::TIndexDefs defs(nullptr);
            UpdateDataSetIndexDefs(db.get(), table, &defs);
            ASSERT_EQ(defs.Count(), 1) << table;
            EXPECT_EQ(defs.Items(0)->Fields(), "ID");
            EXPECT_TRUE(defs.Items(0)->Options().Contains(Db::ixPrimary));
        }
    }
}

// The newer road asks for the name as given, then, finding no index, for the
// name in upper case: a server that keeps names as written (MariaDB) holds
// a table created in upper case under that name alone.
TEST_P(MetadataKeysTest, IndexDefinitionsOfATableKeptInUpperCase) {
    auto db = Make("V4");
    db->Open();
    Exec(*db, "CREATE TABLE " + UpperTable + " (ID INTEGER NOT NULL PRIMARY KEY, CODE VARCHAR(10))");
    Exec(*db, "CREATE UNIQUE INDEX ZV_MKU_CODE ON " + UpperTable + " (CODE)");
    for (const std::string table : {"zv_mku", "Zv_Mku", "ZV_MKU"}) {
        SCOPED_TRACE(table);
        Db::TIndexDefs defs(nullptr);
        UpdateDataSetIndexDefs(db.get(), table, &defs);
        ASSERT_EQ(defs.Count(), 2);
        std::vector<std::string> fields;
        for (int i = 0; i < defs.Count(); ++i) fields.push_back(defs.Items(i)->Fields());
        std::sort(fields.begin(), fields.end());
        EXPECT_EQ(fields, (std::vector<std::string>{"CODE", "ID"}));
    }
}

INSTANTIATE_TEST_SUITE_P(Servers, MetadataKeysTest, ::testing::ValuesIn(Backends()), BackendName);

// --- the routines' name rules, without a server

TEST(MetadataNameRulesTest, SchemaInfoObjectNames) {
    const struct {
        std::string Name, Expected;
    } cases[] = {
        {"orders.dbf", "\"orders.dbf\""},
        {"Stock.Db", "\"Stock.Db\""},
        {"notes.TXT", "\"notes.TXT\""},
        {"SALES.DBLOG", "\"SALES.DBLOG\""},
        {"CUSTOMER", "CUSTOMER"},
        {"sales.customer", "sales.customer"},
        {"\"orders.dbf\"", "\"\"orders.dbf\"\""},  // already framed: framed again
    };
    for (const auto& c : cases) EXPECT_EQ(AdjustSchemaInfoObjName(c.Name), c.Expected) << c.Name;
}

TEST(MetadataNameRulesTest, IndexNamesInRequests) {
    const struct {
        std::string Name, Expected;
    } cases[] = {
        {"IX_NAME", "IX_NAME"},
        {"ix name", "\"ix name\""},
        {"s.ix", "\"s.ix\""},
        {"ix\"q", "\"ix\"\"q\""},
    };
    for (const auto& c : cases) EXPECT_EQ(MetadataDetail::QuoteIndexName(c.Name), c.Expected) << c.Name;
}

// Columns are placed by position whatever order their rows come in, and the
// list is split and joined on ";" alone.
TEST(MetadataNameRulesTest, IndexFieldsPlacedByPosition) {
    const struct {
        std::vector<std::pair<std::string, int>> Rows;
        std::string Fields;
    } cases[] = {
        {{{"B", 2}, {"A", 1}}, "A;B"},
        {{{"A", 1}, {"B", 2}}, "A;B"},
        {{{"C", 3}}, ";;C"},
        {{{"first name", 2}, {"a,b", 1}}, "a,b;first name"},
        {{{"x", 1}, {"y", 1}}, "y"},
    };
    for (const auto& c : cases) {
        Db::TIndexDefs defs(nullptr);
        Db::TIndexDef* def = defs.Add("I", "", {});
        for (const auto& [column, position] : c.Rows) MetadataDetail::SetIndexFieldAt(*def, column, position);
        EXPECT_EQ(def->Fields(), c.Fields);
    }
    Db::TIndexDefs defs(nullptr);
    EXPECT_THROW(MetadataDetail::SetIndexFieldAt(*defs.Add("I", "", {}), "A", 0), Rtl::EListError);
}

TEST(MetadataNameRulesTest, MissingArgumentsAreAssertionFailures) {
    Rtl::TStringList list;
    Db::TIndexDefs defs(nullptr);
    TZAVODatabase db(nullptr);
    const auto unitNamed = [](auto Call) {
        try {
            Call();
        } catch (const Rtl::EAssertionFailed& e) {
            return e.Message().find("ZAVOMetadata") != std::string::npos;
        }
        return false;
    };
    EXPECT_TRUE(unitNamed([&] { GetKeyFieldNames(nullptr, "T", &list); }));
    EXPECT_TRUE(unitNamed([&] { GetKeyFieldNames(&db, "", &list); }));
    EXPECT_TRUE(unitNamed([&] { GetKeyFieldNames(&db, "T", nullptr); }));
    EXPECT_TRUE(unitNamed([&] { UpdateDataSetIndexDefs(nullptr, "T", &defs); }));
    EXPECT_TRUE(unitNamed([&] { UpdateDataSetIndexDefs(&db, "", &defs); }));
    EXPECT_TRUE(unitNamed([&] { UpdateDataSetIndexDefs(&db, "T", nullptr); }));
}

}  // namespace
