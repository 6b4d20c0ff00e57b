// The dataset base: its internal chain, binding to a database component by
// name, opening through the provider, parameters (master values, date-times
// as time stamps, values that survive a new SQL text) and the key fields it
// marks. The rules alone against SQLite; opening, parameters and
// master/detail on each server.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "DbTablesFixture.h"
#include "db/DataSource.h"
#include "rtl/DateTime.h"

using namespace Zavolant;
using namespace Zavolant::Testing;
using Rtl::Variant;

namespace {

// The smallest concrete dataset: a plain data link for DataSource, and the
// table name the test gives it.
class TTestDataSet : public TZAVODBDataSet {
public:
    // This link does nothing of its own when the master moves, which is why the master/detail test
    // reopens the detail itself.
    explicit TTestDataSet(Rtl::TComponent* AOwner = nullptr) : TZAVODBDataSet(AOwner) {
        SetDataLink(std::make_unique<Db::TDataLink>());
    }
    // Closes here and not in the base destructor, because by then virtual calls such as
    // GetTableName would no longer reach this class.
    ~TTestDataSet() override {
        Destroying();
        Close();
    }
    // Left empty, it stands for a dataset without a table, and no key field is marked.
    std::string Table;
    using TZAVODBDataSet::CheckParams;

protected:
    std::string GetTableName() override { return Table; }
};

// Assigning the text also builds Params from its :NAME markers, so tests can set parameter values
// before the first open.
std::unique_ptr<TTestDataSet> MakeDataSet(const std::string& DatabaseName, const std::string& Sql) {
    auto ds = std::make_unique<TTestDataSet>();
    ds->SetDatabaseName(DatabaseName);
    ds->SQL()->SetText(Sql);
    return ds;
}

// Reads to the end, so rows beyond the first packet are fetched on the way. The order of the
// result is the order of the rows, and the cursor is left at the end.
std::vector<int> Ids(Db::TDataSet& DataSet) {
    std::vector<int> ids;
    for (DataSet.First(); !DataSet.Eof(); DataSet.Next()) ids.push_back(DataSet.FieldByName("ID")->AsInteger());
    return ids;
}

// Compares addresses, so it finds this very dataset and not one of the same name.
bool RegisteredWith(TZAVODatabase* Database, TZAVODBDataSet* DataSet) {
    for (int i = 0; i < Database->ClientCount(); ++i)
        if (Database->Clients(i) == DataSet) return true;
    return false;
}

// --- the rules, on SQLite

class DBDataSetTest : public DatabaseATest {
protected:
    // The base must make the database component first. The tests count on table T holding the IDs
    // 1, 2 and 3, with ID as its primary key.
    void SetUp() override {
        DatabaseATest::SetUp();
        OpenWithTableT();
    }
};

TEST_F(DBDataSetTest, ConstructionSetsTheDefaults) {
    TTestDataSet ds;
    EXPECT_EQ(ds.InternalProvider()->Name(), "_InternalProvider");
    EXPECT_EQ(ds.InternalDataSet()->Name(), "_InternalDataSet");
    EXPECT_EQ(ds.InternalProvider()->DataSet(), ds.InternalDataSet());
    // Rows travel from the internal dataset through the internal provider to this dataset, so the
    // outer dataset must start out pointing at its own provider.
    EXPECT_EQ(ds.Provider(), ds.InternalProvider());
    EXPECT_TRUE(ds.InternalProvider()->Options().Contains(DataSnap::poPropogateChanges));
    EXPECT_TRUE(ds.InternalProvider()->Options().Contains(DataSnap::poRetainServerOrder));
    EXPECT_TRUE(ds.ReadOnly());
    EXPECT_FALSE(ds.ObjectView());
    EXPECT_EQ(ds.PacketRecords(), 100);
    EXPECT_TRUE(ds.CacheBlobs());
    EXPECT_FALSE(ds.ExpIndex());
    EXPECT_EQ(ds.UpdateMode(), Db::upWhereAll);
    EXPECT_TRUE(ds.ParamCheck());
    EXPECT_TRUE(ds.FetchOnDemand());
    EXPECT_EQ(ds.TZAVODatabaseClient::Database(), nullptr);
    EXPECT_TRUE(RemoveTableNameExt);

    // The global default is read during construction only: seven keeps 7 after the global is back
    // at 100. It is put back before the check, so a failure cannot leave 7 to other tests.
    ZAVODefaultPacketRecords = 7;
    TTestDataSet seven;
    ZAVODefaultPacketRecords = 100;
    EXPECT_EQ(seven.PacketRecords(), 7);

    // Blob caching has its counterpart in the provider: switched off, the provider leaves blobs
    // out until they are asked for.
    ds.SetCacheBlobs(false);
    EXPECT_TRUE(ds.InternalProvider()->Options().Contains(DataSnap::poFetchBlobsOnDemand));
    ds.SetCachedUpdates(true);
    EXPECT_FALSE(ds.ReadOnly()) << "cached updates make the dataset editable";
}

TEST_F(DBDataSetTest, UnitSwitchIsWrittenThroughItsRoutineAndResetByFinalization) {
    // The switch belongs to the whole process, and the construction test expects it to be true, so
    // the finalization below also restores it for the others.
    Set_RemoveTableNameExt(false);
    EXPECT_FALSE(RemoveTableNameExt);
    ZAVODbTablesFinalize();
    EXPECT_TRUE(RemoveTableNameExt);
}

TEST_F(DBDataSetTest, BindsByNameAndRebindsOnlyOnAChange) {
    TTestDataSet ds;
    ds.SetDatabaseName("A");
    EXPECT_EQ(ds.Database(), Db.get());
    EXPECT_TRUE(RegisteredWith(Db.get(), &ds));
    // Binding also hands the component's connection down to the internal dataset, which runs the
    // query.
    EXPECT_EQ(ds.InternalDataSet()->SQLConnection(), Db->SQLConnection());

    // The same name again: no rebinding (a component made meanwhile for "a"
    // under another letter case would otherwise not matter; the client list
    // keeps its single entry).
    const int clients = Db->ClientCount();
    ds.SetDatabaseName("A");
    EXPECT_EQ(Db->ClientCount(), clients);

    auto other = MakeDatabase("DbB", "B", "B");
    ds.SetDatabaseName("B");
    EXPECT_EQ(ds.Database(), other.get());
    // A rebind must leave the old client list as well as join the new one; otherwise the old
    // component would keep a pointer to a dataset that is no longer its own.
    EXPECT_FALSE(RegisteredWith(Db.get(), &ds));
    EXPECT_TRUE(RegisteredWith(other.get(), &ds));

    ds.SetDatabaseName("");
    EXPECT_EQ(ds.Database(), nullptr);
    EXPECT_FALSE(RegisteredWith(other.get(), &ds));
    // Unbinding takes the connection away from the internal dataset too.
    EXPECT_EQ(ds.InternalDataSet()->SQLConnection(), nullptr);

    ds.SetDatabaseName("B");
    // The component goes while the dataset is still bound to it, so it has to clear the reference
    // in its clients or a dangling pointer would remain.
    other.reset();
    EXPECT_EQ(ds.TZAVODatabaseClient::Database(), nullptr) << "cleared when the component goes";
}

TEST_F(DBDataSetTest, SessionNameIsStoredOnly) {
    TTestDataSet ds;
    // An unknown session name raises nothing and selects nothing: the dataset stays with the
    // global session.
    ds.SetSessionName("No such session");
    EXPECT_EQ(ds.SessionName(), "No such session");
    EXPECT_EQ(ds.DBSession(), ZAVOSession());
}

TEST_F(DBDataSetTest, OpensThroughTheChainAndClosesTheDatabaseWithoutKeepConnection) {
    // Starting from a closed connection shows both halves: opening the dataset connects the
    // database, and closing its last open dataset disconnects it.
    Db->SetKeepConnection(false);
    Db->Close();
    auto ds = MakeDataSet("A", "select ID, NAME from T order by ID");
    ds->Open();
    EXPECT_TRUE(Db->Connected());
    EXPECT_EQ(Ids(*ds), (std::vector<int>{1, 2, 3}));
    for (Db::TField* field : {ds->FieldByName("ID"), ds->FieldByName("NAME")}) {
        // A type with an empty table entry has no class to compare with and is skipped; the name
        // prefix checked below still covers NAME.
        if (Rtl::TClass cls = ZAVODefaultFieldClasses[static_cast<std::size_t>(field->DataType())]) {
            EXPECT_EQ(field->ClassType(), cls) << "the library's field class";
        }
    }
    EXPECT_EQ(ds->FieldByName("NAME")->ClassName().substr(0, 5), "TZAVO");
    ds->Close();
    EXPECT_FALSE(ds->InternalDataSet()->Active());
    EXPECT_FALSE(Db->Connected());
    EXPECT_EQ(ds->Database(), Db.get()) << "the binding survives closing";
}

// An empty entry of the library's class table is the dataset's answer as
// well: a field of that type cannot be made, and no platform class stands in.
TEST_F(DBDataSetTest, AnEmptyClassTableEntryGivesNoFieldClass) {
    auto ds = MakeDataSet("A", "select ID, NAME from T");
    // The error expected below begins with the component's name.
    ds->SetName("Rows");
    ds->Open();
    // The type is taken from a really opened field, so the entry emptied below is the one this
    // query uses.
    const Db::TFieldType type = ds->FieldByName("NAME")->DataType();
    ds->Close();
    const auto saved = ZAVODefaultFieldClasses;
    // The class table is global. The guard's destructor puts the saved copy back however the test
    // ends, including through an exception.
    struct Restore {
        const Db::TFieldClassTable& Saved;
        ~Restore() { ZAVODefaultFieldClasses = Saved; }
    } restore{saved};
    ZAVODefaultFieldClasses[static_cast<std::size_t>(type)] = nullptr;
    EXPECT_EQ(ds->GetFieldClass(type), nullptr);
    EXPECT_EQ(ErrorOf([&] { ds->Open(); }), "Rows: Field 'NAME' is of an unknown type");
    EXPECT_FALSE(ds->Active());
    EXPECT_EQ(ds->GetFieldClass(Db::ftUnknown), nullptr);
}

TEST_F(DBDataSetTest, PacketRecordsZeroFetchesMetadataOnly) {
    auto ds = MakeDataSet("A", "select ID, NAME from T");
    // T has three rows, yet none arrives: zero gives the two field definitions and no records.
    ds->SetPacketRecords(0);
    ds->Open();
    EXPECT_EQ(ds->FieldCount(), 2);
    EXPECT_EQ(ds->RecordCount(), 0);
}

TEST_F(DBDataSetTest, RefusedOperations) {
    auto ds = MakeDataSet("A", "select ID from T");
    // Has an SQL text but no database name, so the open fails before any query can run.
    TTestDataSet unnamed;
    unnamed.SQL()->SetText("select ID from T");
    EXPECT_EQ(ErrorOf([&] { unnamed.Open(); }), "Database name missing");
    EXPECT_FALSE(unnamed.Active());

    ds->Open();
    const std::string active = "Cannot perform this operation on an open dataset";
    EXPECT_EQ(ErrorOf([&] { ds->SetDatabaseName("B"); }), active);
    // The refusal comes before the assignment, so the old name is still in place.
    EXPECT_EQ(ds->DatabaseName(), "A");
    EXPECT_EQ(ErrorOf([&] { ds->SetAutoRefresh(true); }), active);
    EXPECT_FALSE(ds->AutoRefresh());

    Db::TDataSource own(nullptr);
    // The source points at the dataset itself. Accepting it as DataSource would make the dataset
    // its own master.
    own.SetDataSet(ds.get());
    EXPECT_EQ(ErrorOf([&] { ds->SetDataSource(&own); }), "Circular datalinks are not allowed");
    EXPECT_EQ(ds->DataSource(), nullptr);

    ds->Close();
    // Locate needs an open dataset; it raises here instead of returning false.
    EXPECT_EQ(ErrorOf([&] { ds->Locate("ID", Variant(1), {}); }), "Cannot perform this operation on a closed dataset");
}

TEST_F(DBDataSetTest, DateTimeParametersBecomeTimeStamps) {
    TTestDataSet ds;
    const Rtl::TDateTime when = Rtl::EncodeDateTime(2024, 2, 29, 13, 14, 15, 0);
    ds.Params()->CreateParam(Db::ftDateTime, "WHEN", Db::ptInput)->SetAsDateTime(when);
    // Created without a value, to cover the conversion of a null.
    ds.Params()->CreateParam(Db::ftDateTime, "NONE", Db::ptInput);
    ds.Params()->CreateParam(Db::ftInteger, "N", Db::ptInput)->SetAsInteger(4);
    // Called directly, so the conversion can be seen without opening a query. Only the type of
    // date-time parameters changes: the value of WHEN stays equal, NONE stays null, and the
    // integer N is untouched.
    ds.CheckParams();
    EXPECT_EQ(ds.Params()->ParamByName("WHEN")->DataType(), Db::ftTimeStamp);
    EXPECT_EQ(ds.Params()->ParamByName("WHEN")->AsDateTime(), when);
    EXPECT_EQ(ds.Params()->ParamByName("NONE")->DataType(), Db::ftTimeStamp);
    EXPECT_TRUE(ds.Params()->ParamByName("NONE")->IsNull());
    EXPECT_EQ(ds.Params()->ParamByName("N")->DataType(), Db::ftInteger);
}

TEST_F(DBDataSetTest, CopyParamsKeepsTheSourcesParamTypes) {
    Db::TParams source, destination;
    source.CreateParam(Db::ftInteger, "A", Db::ptInput)->SetAsInteger(1);
    source.CreateParam(Db::ftInteger, "B", Db::ptOutput);
    destination.CreateParam(Db::ftInteger, "A", Db::ptInputOutput);
    destination.CreateParam(Db::ftInteger, "B", Db::ptInput);
    // The source comes first. Each destination parameter ends with the source's kind: A goes from
    // input-output to input, B from input to output, and A also receives the value 1.
    TZAVODBDataSet::CopyParamsPreservingParamType(source, destination);
    ASSERT_EQ(destination.Count(), 2);
    EXPECT_EQ(destination.Items(0)->ParamType(), Db::ptInput);
    EXPECT_EQ(destination.Items(1)->ParamType(), Db::ptOutput);
    EXPECT_EQ(destination.Items(0)->AsInteger(), 1);
}

TEST_F(DBDataSetTest, ParamsNeedStoringWhenTheyDifferFromTheAncestorOrExist) {
    TTestDataSet ds, ancestor;
    // With no parameters on either side there is nothing to store, with or without an ancestor.
    EXPECT_FALSE(ds.ParamsContainData(nullptr));
    EXPECT_FALSE(ds.ParamsContainData(&ancestor));
    ds.Params()->CreateParam(Db::ftInteger, "A", Db::ptInput)->SetAsInteger(1);
    ancestor.Params()->CreateParam(Db::ftInteger, "A", Db::ptInput)->SetAsInteger(1);
    // Without an ancestor, one existing parameter is enough; with one, only a difference counts,
    // such as the value 2 against the ancestor's 1 below.
    EXPECT_TRUE(ds.ParamsContainData(nullptr));
    EXPECT_FALSE(ds.ParamsContainData(&ancestor));
    ds.Params()->ParamByName("A")->SetAsInteger(2);
    EXPECT_TRUE(ds.ParamsContainData(&ancestor));
}

// Key fields: marked only on an editable dataset with a table name, read once
// per SQL text; a key name the query lacks fails the open.
TEST_F(DBDataSetTest, KeyFieldFlags) {
    // Error is empty where the open must succeed, and only then is Marked compared with the flag
    // on ID.
    struct Case {
        const char* Name;
        bool CachedUpdates;
        const char* Table;
        const char* Sql;
        bool Marked;
        const char* Error;
    };
    const Case cases[] = {
        {"editable with table", true, "T", "select ID, NAME from T", true, ""},
        {"read-only", false, "T", "select ID, NAME from T", false, ""},
        {"no table name (a procedure)", true, "", "select ID, NAME from T", false, ""},
        {"key column not selected", true, "T", "select NAME from T", false, "Field 'ID' not found"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        auto ds = MakeDataSet("A", c.Sql);
        ds->Table = c.Table;
        ds->SetCachedUpdates(c.CachedUpdates);
        // The internal dataset raises this error, not the outer one, so the message carries the
        // internal name.
        EXPECT_EQ(ErrorOf([&] { ds->Open(); }), std::string(c.Error).empty() ? "" : "_InternalDataSet: " + std::string(c.Error));
        if (*c.Error) {
            EXPECT_FALSE(ds->Active());
            // After a failed open there are no fields whose flags could be checked.
            continue;
        }
        EXPECT_EQ(ds->FieldByName("ID")->ProviderFlags().Contains(Db::pfInKey), c.Marked);
        // NAME is not part of the primary key, so it stays unmarked even in the row where ID is
        // marked.
        EXPECT_FALSE(ds->FieldByName("NAME")->ProviderFlags().Contains(Db::pfInKey));
    }
}

TEST_F(DBDataSetTest, KeyNamesAreReadOncePerSqlText) {
    auto ds = MakeDataSet("A", "select ID, NAME from T");
    ds->Table = "T";
    // Key fields are marked only on an editable dataset, and cached updates make it one.
    ds->SetCachedUpdates(true);
    ds->Open();
    ds->Close();
    // The key is remembered: a table without that key changes nothing until
    // the text changes.
    ds->Table = "NOKEY";
    Exec(*Db, "CREATE TABLE NOKEY (ID INTEGER, NAME VARCHAR(20))");
    ds->Open();
    EXPECT_TRUE(ds->FieldByName("ID")->ProviderFlags().Contains(Db::pfInKey));
    // A new text forgets the remembered key names. It also closes the dataset, so the open below
    // is a real one and reads the key of NOKEY, which has none.
    ds->SQL()->SetText("select ID, NAME from NOKEY");
    ds->Open();
    EXPECT_FALSE(ds->FieldByName("ID")->ProviderFlags().Contains(Db::pfInKey));
}

TEST_F(DBDataSetTest, NewSqlTextDropsPendingChangesAndClosesTheDataset) {
    auto ds = MakeDataSet("A", "select ID, NAME from T order by ID");
    ds->SetCachedUpdates(true);
    ds->Open();
    ds->Edit();
    ds->FieldByName("NAME")->SetAsString("changed");
    // This change is posted and waits in the log, while the next row is left in the middle of an
    // edit, so the new text meets both kinds of unsaved work.
    ds->Post();
    ds->Next();
    ds->Edit();
    ds->FieldByName("NAME")->SetAsString("unposted");
    // Assigning the text must neither post the open edit nor send the log; both are thrown away
    // without an error.
    ds->SQL()->SetText("select ID, NAME from T order by ID desc");
    EXPECT_FALSE(ds->Active());
    EXPECT_EQ(ds->State(), Db::dsInactive);
    ds->Open();
    EXPECT_EQ(ds->ChangeCount(), 0);
    // The descending order shows that the reopened rows come from the new text.
    EXPECT_EQ(Ids(*ds), (std::vector<int>{3, 2, 1}));
    // Asks the database itself, since an empty log alone would not show that nothing was sent.
    EXPECT_EQ(CountOf(*Db, "select count(*) from T where NAME in ('changed', 'unposted')"), 0);
}

// --- opening, parameters and master/detail on each server

class ServerDBDataSetTest : public ScratchTablesTest {
protected:
    void SetUp() override {
        ScratchTablesTest::SetUp();
        CreateTable("ZV_DSM", "ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(20)");
        // STAMPED is left null in the inserts, so a search by time stamp can meet only the row a
        // test has set.
        CreateTable("ZV_DSD", "ID INTEGER NOT NULL PRIMARY KEY, MID INTEGER, STAMPED TIMESTAMP");
        for (int m = 1; m <= 3; ++m) Exec(*Db, "INSERT INTO ZV_DSM VALUES (" + std::to_string(m) + ", 'm')");
        // Pairs of ID and master ID; the tens digit of the ID repeats the master. Master 2 has two
        // details, 21 and 22, the others one each.
        const int details[][2] = {{11, 1}, {21, 2}, {22, 2}, {31, 3}};
        for (const auto& d : details)
            Exec(*Db, "INSERT INTO ZV_DSD (ID, MID) VALUES (" + std::to_string(d[0]) + ", " + std::to_string(d[1]) + ")");
    }
};

TEST_P(ServerDBDataSetTest, OpensInPacketsAndMarksTheKey) {
    auto ds = MakeDataSet("Srv", "select ID, MID from ZV_DSD order by ID");
    EXPECT_EQ(ds->Database(), Db.get());
    // With packets of two, RecordCount first sees 2 of the 4 rows; walking to the end in Ids
    // fetches the rest.
    ds->SetPacketRecords(2);
    ds->Table = "ZV_DSD";
    ds->SetCachedUpdates(true);
    ds->Open();
    EXPECT_EQ(ds->RecordCount(), 2) << "the first packet";
    EXPECT_EQ(Ids(*ds), (std::vector<int>{11, 21, 22, 31}));
    EXPECT_TRUE(ds->FieldByName("ID")->ProviderFlags().Contains(Db::pfInKey));
    EXPECT_FALSE(ds->FieldByName("MID")->ProviderFlags().Contains(Db::pfInKey));
}

TEST_P(ServerDBDataSetTest, DetailTakesTheMastersCurrentValues) {
    auto master = MakeDataSet("Srv", "select ID, NAME from ZV_DSM order by ID");
    Db::TDataSource source(nullptr);
    source.SetDataSet(master.get());
    // The :ID marker shares its name with a field of the master and takes its value from there;
    // :FLOOR has no such field.
    auto detail = MakeDataSet("Srv", "select ID from ZV_DSD where MID = :ID and ID > :FLOOR order by ID");
    detail->SetDataSource(&source);
    EXPECT_EQ(detail->DataSource(), &source);
    // A deliberately wrong value: opening the detail must overwrite 3 with the master's current
    // ID.
    detail->Params()->ParamByName("ID")->SetAsInteger(3);
    detail->Params()->ParamByName("FLOOR")->SetAsInteger(0);  // no master field: keeps its value
    master->Open();
    // Moves the master from ID 1 to ID 2, so the detail below has to show 21 and 22.
    master->Next();
    detail->Open();
    EXPECT_EQ(detail->Params()->ParamByName("ID")->AsInteger(), 2);
    EXPECT_EQ(detail->Params()->ParamByName("ID")->ParamType(), Db::ptInput);
    EXPECT_EQ(detail->Params()->ParamByName("FLOOR")->AsInteger(), 0);
    EXPECT_EQ(Ids(*detail), (std::vector<int>{21, 22}));
    master->First();
    // The master's move alone does not refresh the detail. Reopening reads the master again, now
    // ID 1, which leaves only row 11.
    detail->CloseOpen();
    EXPECT_EQ(Ids(*detail), (std::vector<int>{11}));
}

TEST_P(ServerDBDataSetTest, DateTimeParameterIsSentAsATimeStamp) {
    // The time has no fraction of a second, so the equality in the query does not depend on how
    // finely a server stores time stamps.
    const Rtl::TDateTime when = Rtl::EncodeDateTime(2023, 12, 31, 23, 59, 58, 0);
    Db::TParams insert;
    insert.CreateParam(Db::ftTimeStamp, "AT", Db::ptInput)->SetValue(Variant(when));
    // Written straight through the connection, so the stored value does not depend on the
    // dataset's own conversion, which is what the test checks.
    Db->SQLConnection()->Execute("UPDATE ZV_DSD SET STAMPED = ? WHERE ID = 21", &insert);

    auto ds = MakeDataSet("Srv", "select ID from ZV_DSD where STAMPED = :AT");
    ds->Params()->ParamByName("AT")->SetAsDateTime(when);
    ds->Open();
    EXPECT_EQ(ds->Params()->ParamByName("AT")->DataType(), Db::ftTimeStamp);
    EXPECT_EQ(Ids(*ds), (std::vector<int>{21}));
    ds->Close();
    ds->Params()->ParamByName("AT")->Clear();
    // The first open left the parameter as a time stamp. Setting the type back makes the null go
    // through the conversion again.
    ds->Params()->ParamByName("AT")->SetDataType(Db::ftDateTime);
    ds->Open();
    EXPECT_TRUE(ds->Params()->ParamByName("AT")->IsNull());
    EXPECT_EQ(ds->RecordCount(), 0) << "a null compares equal to nothing";
}

TEST_P(ServerDBDataSetTest, ParameterValueSurvivesANewSqlText) {
    auto ds = MakeDataSet("Srv", "select ID from ZV_DSD where MID = :MID order by ID");
    ds->Params()->ParamByName("MID")->SetAsInteger(2);
    ds->Open();
    EXPECT_EQ(Ids(*ds), (std::vector<int>{21, 22}));
    // Values are carried over by parameter name: MID keeps its 2, while SKIP is new and starts as
    // null.
    ds->SQL()->SetText("select ID from ZV_DSD where MID >= :MID and ID <> :SKIP order by ID");
    EXPECT_FALSE(ds->Active());
    ASSERT_EQ(ds->Params()->Count(), 2);
    EXPECT_EQ(ds->Params()->ParamByName("MID")->AsInteger(), 2);
    EXPECT_TRUE(ds->Params()->ParamByName("SKIP")->IsNull());
    // A null SKIP would match no row at all. With MID 2 and SKIP 22, row 11 falls below the limit
    // and 22 is left out, so 21 and 31 remain.
    ds->Params()->ParamByName("SKIP")->SetAsInteger(22);
    ds->Open();
    EXPECT_EQ(Ids(*ds), (std::vector<int>{21, 31}));
}

// Runs each TEST_P of the suite once for every entry of Backends, with BackendName naming the
// instance in the test's name.
INSTANTIATE_TEST_SUITE_P(Drivers, ServerDBDataSetTest, ::testing::ValuesIn(Backends()), BackendName);

}  // namespace
