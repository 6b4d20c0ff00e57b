// The provider between a client dataset and a real SQL dataset on each
// driver: packets, applying changes, errors against MaxErrors, the resolver
// events and reading a record again.
#include "ProviderFixture.h"

namespace Zavolant::DataSnap {
namespace {

using namespace Db;
using Dbx::Testing::Backends;
using Dbx::Testing::BackendName;
using Rtl::Variant;

class ProviderTest : public Testing::ProviderFixture<Dbx::TSQLDataSet> {
protected:
    void SetUp() override {
        SqlTest::SetUp();
        SetUpChain("CDS_ITEMS");
        Source->SetCommandText("select ID, NAME, AMOUNT from CDS_ITEMS order by ID");
        Source->AfterOpen = MarkIdAsKey;
    }
};

INSTANTIATE_TEST_SUITE_P(Drivers, ProviderTest, ::testing::ValuesIn(Backends()), BackendName);

TEST_P(ProviderTest, FetchesInPacketsWithFieldFlags) {
    for (int i = 1; i <= 250; ++i) Insert(i, "n" + std::to_string(i));
    const struct {
        int PacketRecords, AfterOpen;
    } cases[] = {{0, 0}, {1, 1}, {100, 100}, {-1, 250}};
    for (const auto& c : cases) {
        Client->SetPacketRecords(c.PacketRecords);
        Client->Open();
        EXPECT_EQ(3, Client->FieldCount()) << c.PacketRecords;
        EXPECT_EQ(c.AfterOpen, Client->RecordCount()) << c.PacketRecords;
        EXPECT_TRUE(Client->FieldByName("ID")->ProviderFlags().Contains(pfInKey));
        EXPECT_FALSE(Client->FieldByName("NAME")->ProviderFlags().Contains(pfInKey));
        if (c.PacketRecords > 0) {
            Client->Last();  // fetches the rest
            EXPECT_EQ(250, Client->RecordCount()) << c.PacketRecords;
            EXPECT_EQ(250, Client->FieldByName("ID")->AsInteger());
        }
        Client->Close();
        EXPECT_FALSE(Source->Active());
    }
    Client->SetPacketRecords(100);
    Client->Open();
    int walked = 0;
    for (; !Client->Eof(); Client->Next()) ++walked;  // fetches on demand
    EXPECT_EQ(250, walked);
}

// Closed under the provider between two packets, the source is reported,
// not read again from its first row: the client never shows a row twice.
TEST_P(ProviderTest, ASourceClosedBetweenPacketsIsReportedNotReadAgain) {
    for (int i = 1; i <= 5; ++i) Insert(i, "n" + std::to_string(i));
    Client->SetPacketRecords(2);
    Client->Open();
    Source->Close();
    EXPECT_THROW(Client->GetNextPacket(), EDatabaseError);
    EXPECT_EQ(2, Client->RecordCount());
    // Opened again, the client reads afresh.
    Client->Close();
    Client->Open();
    EXPECT_EQ("1n1,2n2,3n3,4n4,5n5", ClientRows());
}

TEST_P(ProviderTest, AppliesInsertsUpdatesAndDeletes) {
    Insert(1, "a");
    Insert(2, "b");
    Insert(3, "c");
    for (TUpdateMode mode : {upWhereAll, upWhereChanged, upWhereKeyOnly}) {
        Provider->SetUpdateMode(mode);
        Client->Open();
        ASSERT_TRUE(Client->Locate("ID", 2, {}));
        Client->Edit();
        Client->FieldByName("NAME")->SetAsString("b2");
        Client->Post();
        ASSERT_TRUE(Client->Locate("ID", 3, {}));
        Client->Delete();
        Client->AppendRecord({4, "d", Variant::Null()});
        EXPECT_EQ(0, Client->ApplyUpdates(0)) << mode;
        EXPECT_EQ(0, Client->ChangeCount());
        EXPECT_EQ("1a,2b2,4d", ServerRows());
        Client->Close();
        // Back to where the round began.
        Conn->ExecuteDirect("delete from CDS_ITEMS where ID = 4");
        Conn->ExecuteDirect("update CDS_ITEMS set NAME = 'b' where ID = 2");
        Insert(3, "c");
    }
}

// Three inserts, the second a key violation: what stays depends on MaxErrors.
TEST_P(ProviderTest, FailedRecordsStayInTheLogWithTheirError) {
    Insert(1, "a");
    const struct {
        int MaxErrors;
        const char* Server;
        int ChangesLeft;
    } cases[] = {{-1, "1a,5x,6y", 1}, {1, "1a,5x,6y", 1}, {0, "1a", 3}};
    for (const auto& c : cases) {
        Client->Open();
        Client->AppendRecord({5, "x", 1.0});
        Client->AppendRecord({1, "dup", 2.0});
        Client->AppendRecord({6, "y", 3.0});
        EXPECT_EQ(1, Client->ApplyUpdates(c.MaxErrors)) << c.MaxErrors;
        EXPECT_EQ(c.Server, ServerRows()) << c.MaxErrors;
        EXPECT_EQ(c.ChangesLeft, Client->ChangeCount()) << c.MaxErrors;
        ASSERT_TRUE(Client->Locate("NAME", "dup", {}));
        EXPECT_EQ(usInserted, Client->UpdateStatus());
        EXPECT_FALSE(Client->UpdateErrorMessage().empty()) << c.MaxErrors;
        Client->Close();
        Conn->ExecuteDirect("delete from CDS_ITEMS where ID <> 1");
    }
}

TEST_P(ProviderTest, ChangedByAnotherUserDependsOnUpdateMode) {
    Insert(1, "a");
    const struct {
        TUpdateMode Mode;
        int Errors;
    } cases[] = {{upWhereAll, 1}, {upWhereKeyOnly, 0}};
    for (const auto& c : cases) {
        Provider->SetUpdateMode(c.Mode);
        Client->Open();
        Client->Edit();
        Client->FieldByName("NAME")->SetAsString("mine");
        Client->Post();
        Conn->ExecuteDirect("update CDS_ITEMS set AMOUNT = 99 where ID = 1");
        std::string reported;
        Client->OnReconcileError = [&](TCustomClientDataSet*, EUpdateError& E, TUpdateKind Kind, TReconcileAction&) {
            reported = E.Message();
            EXPECT_EQ(ukModify, Kind);
        };
        EXPECT_EQ(c.Errors, Client->ApplyUpdates(-1));
        EXPECT_EQ(c.Errors ? "Record not found or changed by another user" : "", reported);
        EXPECT_EQ(c.Errors ? "1a" : "1mine", ServerRows());
        EXPECT_EQ(c.Errors, Client->ChangeCount());
        Client->Close();
    }
}

TEST_P(ProviderTest, ResolverEvents) {
    Insert(1, "a");
    Insert(2, "b");
    Provider->SetOptions({poPropogateChanges});
    Client->Open();
    for (int id : {1, 2}) {
        ASSERT_TRUE(Client->Locate("ID", id, {}));
        Client->Edit();
        Client->FieldByName("NAME")->SetAsString("new");
        Client->Post();
    }
    // Record 1 is applied by the handler, record 2 fails in it.
    std::vector<std::string> seen;
    Provider->BeforeUpdateRecord = [&](Rtl::TObject*, TDataSet* SourceDS, TCustomClientDataSet* Delta, TUpdateKind Kind,
                                       bool& Applied) {
        EXPECT_EQ(Source.get(), SourceDS);
        EXPECT_EQ(ukModify, Kind);
        EXPECT_EQ("new", Delta->FieldByName("NAME")->NewValue().AsString());
        int id = Delta->FieldByName("ID")->AsInteger();
        seen.push_back("before" + std::to_string(id));
        if (id == 2) DatabaseError("refused by handler");
        Applied = true;
    };
    Provider->AfterUpdateRecord = [&](Rtl::TObject*, TDataSet*, TCustomClientDataSet* Delta, TUpdateKind) {
        seen.push_back("after" + Delta->FieldByName("ID")->AsString());
        Delta->FieldByName("NAME")->SetNewValue("from server");  // travels back
    };
    Provider->OnUpdateError = [&](Rtl::TObject*, TCustomClientDataSet*, EUpdateError& E, TUpdateKind,
                                  TResolverResponse& Response) {
        seen.push_back("error:" + E.Message());
        Response = rrSkip;
    };
    EXPECT_EQ(1, Client->ApplyUpdates(-1));
    EXPECT_EQ((std::vector<std::string>{"before1", "after1", "before2", "error:refused by handler"}), seen);
    EXPECT_EQ("1a,2b", ServerRows());  // the handler wrote nothing
    EXPECT_EQ("1from server,2new", ClientRows());
    EXPECT_EQ(1, Client->ChangeCount());

    // rrAbort stops at the first failure; nothing after it is tried.
    Client->CancelUpdates();
    seen.clear();
    for (int id : {1, 2}) {
        ASSERT_TRUE(Client->Locate("ID", id, {}));
        Client->Delete();
    }
    Provider->BeforeUpdateRecord = [&](Rtl::TObject*, TDataSet*, TCustomClientDataSet*, TUpdateKind Kind, bool&) {
        EXPECT_EQ(ukDelete, Kind);
        seen.push_back("before");
        DatabaseError("no");
    };
    Provider->OnUpdateError = [&](Rtl::TObject*, TCustomClientDataSet*, EUpdateError&, TUpdateKind,
                                  TResolverResponse& Response) { Response = rrAbort; };
    EXPECT_EQ(1, Client->ApplyUpdates(-1));
    EXPECT_EQ(1u, seen.size());
    EXPECT_EQ(2, Client->ChangeCount());
}

TEST_P(ProviderTest, DoApplyUpdatesLeavesTheLogUntilReconcile) {
    Insert(1, "a");
    Client->Open();
    Client->AppendRecord({2, "b", 1.0});
    std::vector<std::string> events;
    Client->BeforeApplyUpdates = [&](Rtl::TObject*, Variant&) { events.push_back("before"); };
    Client->AfterApplyUpdates = [&](Rtl::TObject*, Variant&) { events.push_back("after"); };
    int errors = -1;
    TDeltaBatch sent = Client->Delta();
    TApplyResult result = Client->DoApplyUpdates(sent.Packet, 0, errors);
    EXPECT_EQ(0, errors);
    EXPECT_EQ((std::vector<std::string>{"before", "after"}), events);
    EXPECT_EQ(1, Client->ChangeCount());  // until reconciled
    EXPECT_EQ("1a,2b", ServerRows());
    // A change made meanwhile, and another delta taken, do not disturb the
    // pairing: the answer goes to the records it was sent for.
    Client->AppendRecord({3, "c", 1.0});
    EXPECT_EQ(2u, Client->Delta().Records.size());
    EXPECT_TRUE(Client->Reconcile(sent, result));
    EXPECT_EQ(1, Client->ChangeCount());
    EXPECT_EQ(usInserted, Client->UpdateStatus());  // the new record is still pending
    Client->CancelUpdates();
    EXPECT_EQ(0, Client->ChangeCount());
    EXPECT_EQ(0, Client->ApplyUpdates(0));  // nothing pending: no events
    EXPECT_EQ(2u, events.size());
}

TEST_P(ProviderTest, RefreshRecordReadsTheServerValues) {
    Insert(1, "a");
    Insert(2, "b");
    Client->Open();
    ASSERT_TRUE(Client->Locate("ID", 2, {}));
    Conn->ExecuteDirect("update CDS_ITEMS set NAME = 'server' where ID = 2");
    Client->RefreshRecord();
    EXPECT_EQ("server", Client->FieldByName("NAME")->AsString());
    EXPECT_EQ(0, Client->ChangeCount());
    Conn->ExecuteDirect("delete from CDS_ITEMS where ID = 2");
    EXPECT_THROW(Client->RefreshRecord(), EDatabaseError);
    Client->Refresh();
    EXPECT_EQ("1a", ClientRows());
}

// The key the server makes for a row the provider inserts is the one the
// connection reports after that insert, each time: where the server yields it
// only through the statement, the generated insert asks for it.
TEST_P(ProviderTest, GeneratedInsertReportsItsOwnKey) {
    CreateTable("CDS_AUTO", GetParam().AutoKey + ", NAME VARCHAR(20)");
    Source->SetCommandText("select ID, NAME from CDS_AUTO");
    Client->Open();
    Client->FieldByName("ID")->SetRequired(false);  // the server fills it in
    for (const char* name : {"first", "second"}) {
        // An insert with a key of its own comes before each.
        Conn->ExecuteDirect(std::string("insert into CDS_AUTO (ID, NAME) values (") + (name[0] == 'f' ? "50" : "60") +
                            ", 'x" + name + "')");
        Client->Append();
        Client->FieldByName("NAME")->SetAsString(name);
        Client->Post();
        ASSERT_EQ(0, Client->ApplyUpdates(0)) << name;
        const std::int64_t key = Conn->LastGeneratedKey();
        auto q = Query(std::string("select ID from CDS_AUTO where NAME = '") + name + "'");
        q->Open();
        ASSERT_FALSE(q->Eof()) << name;
        EXPECT_EQ(q->Fields()->Fields(0)->AsLargeInt(), key) << name;
    }
}

// The table name reaches the generated statements quoted by the driver's
// rule, never pasted raw: a name that is no valid SQL unquoted still works.
TEST_P(ProviderTest, TableNameIsQuotedByTheDriversRule) {
    const std::string written = "cds it's";
    const std::string quoted = Dialect().QuoteIdentifier(Stored(written));
    CreateTable(quoted, "ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(20)");
    Conn->ExecuteDirect("insert into " + quoted + " (ID, NAME) values (1, 'a')");
    Conn->ExecuteDirect("insert into " + quoted + " (ID, NAME) values (3, 'c')");
    Source->SetCommandText("select ID, NAME from " + quoted + " order by ID");
    Provider->OnGetTableName = [&](Rtl::TObject*, TDataSet*, std::string& Name) { Name = written; };
    Client->Open();
    Client->AppendRecord({2, "b"});
    ASSERT_TRUE(Client->Locate("ID", 1, {}));
    Client->Edit();
    Client->FieldByName("NAME")->SetAsString("a2");
    Client->Post();
    ASSERT_TRUE(Client->Locate("ID", 3, {}));
    Client->Delete();
    ASSERT_EQ(0, Client->ApplyUpdates(0));
    auto q = Query("select ID, NAME from " + quoted + " order by ID");
    q->Open();
    std::string rows;
    for (; !q->Eof(); q->Next()) rows += q->Fields()->Fields(0)->AsString() + q->Fields()->Fields(1)->AsString() + ",";
    EXPECT_EQ("1a2,2b,", rows);
    Conn->ExecuteDirect("update " + quoted + " set NAME = 'server' where ID = 2");
    ASSERT_TRUE(Client->Locate("ID", 2, {}));
    Client->RefreshRecord();
    EXPECT_EQ("server", Client->FieldByName("NAME")->AsString());
}

}  // namespace
}  // namespace Zavolant::DataSnap
