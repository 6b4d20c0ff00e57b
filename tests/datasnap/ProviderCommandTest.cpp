// A client dataset's command and parameters reaching a query through its
// provider, reading a record again, and what reconciling does with the
// records the server refused, on each driver.
#include <sstream>

#include "ProviderFixture.h"
#include "datasnap/ProviderSql.h"

namespace Zavolant::DataSnap {
namespace {

using namespace Db;
using Dbx::Testing::Backends;
using Dbx::Testing::BackendName;
using Rtl::Variant;

class ProviderCommandTest : public Testing::ProviderFixture<Dbx::TSQLQuery> {
protected:
    void SetUp() override {
        SqlTest::SetUp();
        SetUpChain("CDS_CMD");
        for (int id : {1, 2, 3}) Insert(id, std::string(1, static_cast<char>('a' + id - 1)));
        Source->SQL()->SetText("select ID, NAME, AMOUNT from CDS_CMD where ID >= :LO order by ID");
        Source->AfterOpen = MarkIdAsKey;
    }
};

INSTANTIATE_TEST_SUITE_P(Drivers, ProviderCommandTest, ::testing::ValuesIn(Backends()), BackendName);

TEST_P(ProviderCommandTest, ParamsGoToTheSourceAndComeBack) {
    Client->FetchParams();
    ASSERT_EQ(1, Client->Params()->Count());
    EXPECT_EQ("LO", Client->Params()->Items(0)->Name());

    for (auto [lo, rows] : {std::pair{2, "2b,3c"}, {3, "3c"}, {1, "1a,2b,3c"}}) {
        Client->Params()->ParamByName("LO")->SetAsInteger(lo);
        Client->Open();
        EXPECT_EQ(rows, ClientRows()) << lo;
        Client->Close();
    }
    // The source holds the values the client sent.
    EXPECT_EQ(1, Source->ParamByName("LO")->AsInteger());
}

TEST_P(ProviderCommandTest, CommandTextNeedsPoAllowCommandText) {
    const std::string text = "select ID, NAME, AMOUNT from CDS_CMD where ID = 2";
    Client->SetCommandText(text);
    EXPECT_THROW(Client->Open(), EDatabaseError);
    EXPECT_FALSE(Client->Active());
    EXPECT_NE(text, Source->CommandText());

    Provider->SetOptions({poAllowCommandText});
    Client->Open();
    EXPECT_EQ("2b", ClientRows());
    EXPECT_EQ(text, Source->SQL()->Text().substr(0, text.size()));  // SQL and CommandText stay one
    EXPECT_EQ(text, Source->CommandText());
}

TEST_P(ProviderCommandTest, ExecuteRunsTheCommandWithTheParams) {
    Provider->SetOptions({poAllowCommandText});
    std::vector<std::string> events;
    Client->BeforeExecute = [&](Rtl::TObject*, Variant&) { events.push_back("client before"); };
    Client->AfterExecute = [&](Rtl::TObject*, Variant&) { events.push_back("client after"); };
    Provider->BeforeExecute = [&](Rtl::TObject*, Variant&) { events.push_back("provider before"); };
    Provider->AfterExecute = [&](Rtl::TObject*, Variant&) { events.push_back("provider after"); };

    // While the client is open with rows still to come, these are read first.
    Client->SetPacketRecords(1);
    Client->Params()->CreateParam(ftInteger, "LO", ptInput)->SetAsInteger(1);
    Client->Open();
    Client->SetCommandText("update CDS_CMD set NAME = :NAME where ID = :ID");
    Client->Params()->Clear();
    Client->Params()->CreateParam(ftString, "NAME", ptInput)->SetAsString("run");
    Client->Params()->CreateParam(ftInteger, "ID", ptInput)->SetAsInteger(3);
    Client->Execute();
    EXPECT_EQ("1a,2b,3run", ServerRows());
    EXPECT_EQ((std::vector<std::string>{"client before", "provider before", "provider after", "client after"}),
              events);
    EXPECT_EQ("1a,2b,3c", ClientRows());  // all fetched before the command ran, none twice

    Client->Close();
    Client->SetProvider(nullptr);
    EXPECT_THROW(Client->Execute(), EDatabaseError);
}

// A stored procedure as the source: its parameters, then its output values,
// reach the client. A server without stored procedures says so clearly.
TEST_P(ProviderCommandTest, ExecuteBringsOutputParamsBack) {
    if (!GetParam().Procedures) {
        Dbx::TSQLStoredProc proc(nullptr);
        proc.SetSQLConnection(Conn.get());
        proc.SetStoredProcName("zv_cds_twice");
        Provider->SetDataSet(&proc);
        EXPECT_THROW({ Client->FetchParams(); Client->Execute(); }, EDatabaseError);
        Provider->SetDataSet(nullptr);
        return;
    }
    Drop("PROCEDURE zv_cds_twice");
    if (GetParam().Driver == "Firebird")
        Conn->ExecuteDirect("CREATE PROCEDURE zv_cds_twice (A INTEGER) RETURNS (B INTEGER) AS BEGIN B = A * 2; END");
    else
        Conn->ExecuteDirect("CREATE PROCEDURE zv_cds_twice (IN A INTEGER, OUT B INTEGER) BEGIN SET B = A * 2; END");
    Dbx::TSQLStoredProc proc(nullptr);
    proc.SetSQLConnection(Conn.get());
    proc.SetStoredProcName(Stored("zv_cds_twice"));
    Provider->SetDataSet(&proc);

    Client->FetchParams();
    ASSERT_EQ(2, Client->Params()->Count());
    EXPECT_EQ(ptOutput, Client->Params()->Items(1)->ParamType());
    for (int a : {21, -4}) {
        Client->Params()->Items(0)->SetAsInteger(a);
        Client->Execute();
        EXPECT_EQ(2 * a, Client->Params()->Items(1)->AsInteger()) << a;
    }
    Provider->SetDataSet(nullptr);
    proc.SetSQLConnection(nullptr);
    Drop("PROCEDURE zv_cds_twice");
}

TEST_P(ProviderCommandTest, RefreshRecordKeepsPendingChangesOnTop) {
    Client->Params()->CreateParam(ftInteger, "LO", ptInput)->SetAsInteger(1);
    Client->Open();
    ASSERT_TRUE(Client->Locate("ID", 2, {}));
    Client->Edit();
    Client->FieldByName("NAME")->SetAsString("mine");
    Client->Post();
    Conn->ExecuteDirect("update CDS_CMD set AMOUNT = 99, NAME = 'theirs' where ID = 2");
    Client->RefreshRecord();
    EXPECT_EQ("mine", Client->FieldByName("NAME")->AsString());  // the pending change
    EXPECT_EQ(99.0, Client->FieldByName("AMOUNT")->AsFloat());    // unchanged here: the server's
    EXPECT_EQ("theirs", Client->FieldByName("NAME")->OldValue().AsString());
    EXPECT_EQ(usModified, Client->UpdateStatus());
    // Applied against the values just read, the change meets the row.
    EXPECT_EQ(0, Client->ApplyUpdates(0));
    EXPECT_EQ("1a,2mine,3c", ServerRows());
}

// Rows 1 and 2 change on the server behind the client's back; the client's
// edits of 1, 2 and 3 are applied (where-all), 1 and 2 come back refused
// and 3 is written.
struct ReconcileCase {
    const char* Name;
    TReconcileAction Action;
    bool Throw;
    int Calls;           // handler calls
    int ChangesLeft;     // records still in the log
    const char* Client;  // client rows afterwards
    double Amount2;      // AMOUNT of row 2 in the client
};

class ReconcileActions : public ProviderCommandTest {};

TEST_P(ReconcileActions, EachActionLeavesTheLogAsItSays) {
    const ReconcileCase cases[] = {
        {"skip", raSkip, false, 2, 2, "1x,2y,3z", 3.0},
        {"correct", raCorrect, false, 2, 2, "1x,2y,3z", 3.0},
        {"merge", raMerge, false, 2, 0, "1x,2y,3z", 3.0},
        {"cancel", raCancel, false, 2, 0, "1a,2b,3z", 3.0},
        {"refresh", raRefresh, false, 2, 0, "1a,2b,3z", 99.0},
        {"abort", raAbort, false, 1, 2, "1x,2y,3z", 3.0},
        {"handler raises", raSkip, true, 1, 2, "1x,2y,3z", 3.0},
    };
    for (const ReconcileCase& c : cases) {
        Conn->ExecuteDirect("update CDS_CMD set NAME = 'a', AMOUNT = 1.5 where ID = 1");
        Conn->ExecuteDirect("update CDS_CMD set NAME = 'b', AMOUNT = 3 where ID = 2");
        Conn->ExecuteDirect("update CDS_CMD set NAME = 'c', AMOUNT = 4.5 where ID = 3");
        Client->Params()->Clear();
        Client->Params()->CreateParam(ftInteger, "LO", ptInput)->SetAsInteger(1);
        Client->Open();
        for (auto [id, name] : {std::pair{1, "x"}, {2, "y"}, {3, "z"}}) {
            ASSERT_TRUE(Client->Locate("ID", id, {}));
            Client->Edit();
            Client->FieldByName("NAME")->SetAsString(name);
            Client->Post();
        }
        Conn->ExecuteDirect("update CDS_CMD set AMOUNT = 99 where ID in (1, 2)");
        int calls = 0;
        Client->OnReconcileError = [&](TCustomClientDataSet* D, EUpdateError& E, TUpdateKind Kind,
                                       TReconcileAction& Action) {
            ++calls;
            EXPECT_EQ(ukModify, Kind);
            EXPECT_EQ(calls, D->FieldByName("ID")->AsInteger()) << c.Name;  // on the record
            EXPECT_FALSE(E.Message().empty());
            if (c.Throw) DatabaseError("handler failed");
            Action = c.Action;
        };
        if (c.Throw)
            EXPECT_THROW(Client->ApplyUpdates(-1), EDatabaseError) << c.Name;
        else
            EXPECT_EQ(2, Client->ApplyUpdates(-1)) << c.Name;
        EXPECT_EQ(c.Calls, calls) << c.Name;
        EXPECT_EQ(c.ChangesLeft, Client->ChangeCount()) << c.Name;
        EXPECT_EQ("1a,2b,3z", ServerRows()) << c.Name;
        EXPECT_EQ(c.Client, ClientRows()) << c.Name;
        ASSERT_TRUE(Client->Locate("ID", 2, {}));
        EXPECT_EQ(c.Amount2, Client->FieldByName("AMOUNT")->AsFloat()) << c.Name;
        EXPECT_EQ(c.ChangesLeft ? usModified : usUnmodified, Client->UpdateStatus()) << c.Name;
        // Row 3 went through, also after an abort: it never goes again.
        ASSERT_TRUE(Client->Locate("ID", 3, {}));
        EXPECT_EQ(usUnmodified, Client->UpdateStatus()) << c.Name;
        Client->Close();
    }
}

INSTANTIATE_TEST_SUITE_P(Drivers, ReconcileActions, ::testing::ValuesIn(Backends()), BackendName);

// A failure of the whole apply, before any record: nothing of the log is lost.
TEST_P(ProviderCommandTest, AnApplyThatFailsAsAWholeKeepsEveryChange) {
    Client->Params()->CreateParam(ftInteger, "LO", ptInput)->SetAsInteger(1);
    Client->Open();
    Client->AppendRecord({7, "new", 1.0});
    ASSERT_TRUE(Client->Locate("ID", 1, {}));
    Client->Delete();
    Provider->BeforeApplyUpdates = [](Rtl::TObject*, Variant&) { DatabaseError("refused"); };
    EXPECT_THROW(Client->ApplyUpdates(-1), EDatabaseError);
    EXPECT_EQ(2, Client->ChangeCount());
    EXPECT_EQ("2b,3c,7new", ClientRows());
    EXPECT_EQ("1a,2b,3c", ServerRows());
    Provider->BeforeApplyUpdates = nullptr;
    EXPECT_EQ(0, Client->ApplyUpdates(-1));
    EXPECT_EQ("2b,3c,7new", ServerRows());
    EXPECT_EQ(0, Client->ChangeCount());
}

// Reading a record again binds its key even when the client has no value for
// it yet (a row whose key the server made), so that the source can fill it in.
TEST(RefreshStatement, BindsKeysEvenWhenNull) {
    TDataPacket row;
    row.AddField("ID", ftInteger).ProviderFlags = {pfInUpdate, pfInWhere, pfInKey};
    row.AddField("NAME", ftString, 20);
    const struct {
        Variant Id;
        const char* Where;
    } cases[] = {{Variant(5), "\"ID\" = ?"}, {Variant::Null(), "\"ID\" = ?"}};
    // A source with no server: columns in double quotes, the table as written.
    Db::TProviderSupport plain;
    for (const auto& c : cases) {
        TDataPacket r = row;
        r.AppendRow({c.Id, Variant::Null()});
        TParams params;
        std::string text = TSqlBuilder(plain).RefreshStatement("T", r, params);
        EXPECT_EQ(std::string("select \"ID\", \"NAME\" from T where ") + c.Where, text);
        ASSERT_EQ(1, params.Count());
        EXPECT_EQ(ftInteger, params.Items(0)->DataType());
    }
    // Without a key, a null compares with "is null".
    TDataPacket noKey;
    noKey.AddField("NAME", ftString, 20);
    noKey.AppendRow({Variant::Null()});
    TParams params;
    EXPECT_EQ("select \"NAME\" from T where \"NAME\" is null", TSqlBuilder(plain).RefreshStatement("T", noKey, params));
    EXPECT_EQ(0, params.Count());
}

}  // namespace
}  // namespace Zavolant::DataSnap
