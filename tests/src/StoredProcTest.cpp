// The stored procedure component: its settings, the rules of a name change
// (same name, run time, design time, a name changed while the database is
// closed), a component without database name, and on each server procedures
// with input and output parameters and result sets: Firebird's executable and
// selectable procedures (also one that returns nothing), MariaDB's procedures
// with OUT and INOUT parameters and a result set; parameters bound by name or
// by place. SQLite has no procedures: a clear error.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "DbTablesFixture.h"
#include "db/DataSource.h"
#include "dbx/DBXCommon.h"
#include "rtl/Exceptions.h"

using namespace Zavolant;
using namespace Zavolant::Testing;

namespace {

std::unique_ptr<TZAVOStoredProc> MakeProc(const std::string& DatabaseName) {
    auto proc = std::make_unique<TZAVOStoredProc>(nullptr);
    proc->SetName("Proc");
    if (!DatabaseName.empty()) proc->SetDatabaseName(DatabaseName);
    return proc;
}

std::vector<std::string> ParamNames(const Db::TParams& Params) {
    std::vector<std::string> names;
    for (const auto& p : Params) names.push_back(Rtl::UpperCase(p->Name()));
    return names;
}

// --- the rules that need no procedure, on SQLite

using StoredProcTest = DatabaseATest;

TEST_F(StoredProcTest, NewComponentIsAReadOnlyProcedureWithStoredOnlySettings) {
    auto proc = MakeProc("");
    EXPECT_TRUE(proc->ReadOnly());
    EXPECT_EQ(proc->ParamBindMode(), pbByName);
    EXPECT_EQ(proc->Overload(), 0);
    EXPECT_TRUE(proc->DescriptionsAvailable());
    EXPECT_EQ(proc->StoredProcName(), "");
    EXPECT_EQ(proc->ParamCount(), 0);
    EXPECT_EQ(proc->InternalDataSet()->CommandType(), Dbx::ctStoredProc);
    EXPECT_EQ(proc->DataSource(), nullptr);
    EXPECT_FALSE(proc->Prepared());

    proc->SetOverload(3);
    proc->SetParamBindMode(pbByNumber);
    EXPECT_EQ(proc->Overload(), 3);
    EXPECT_EQ(proc->ParamBindMode(), pbByNumber);
    EXPECT_TRUE(proc->DescriptionsAvailable());

    proc->SetCachedUpdates(true);
    EXPECT_FALSE(proc->ReadOnly()) << "the base's rule for cached updates";
}

TEST_F(StoredProcTest, WithoutDatabaseNameEachOperationRaisesAClearError) {
    const std::string expected = "Proc: Database name missing";
    const struct {
        const char* Operation;
        std::function<void(TZAVOStoredProc&)> Call;
    } cases[] = {
        {"ExecProc", [](TZAVOStoredProc& P) { P.ExecProc(); }},
        {"ParamByName", [](TZAVOStoredProc& P) { P.ParamByName("A"); }},
        {"Prepare", [](TZAVOStoredProc& P) { P.Prepare(); }},
        {"SetStoredProcName", [](TZAVOStoredProc& P) { P.SetStoredProcName("other"); }},
        {"Open", [](TZAVOStoredProc& P) { P.Open(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Operation);
        auto proc = MakeProc("");
        EXPECT_EQ(ErrorOf([&] { c.Call(*proc); }), expected);
    }
    auto proc = MakeProc("");
    EXPECT_THROW(proc->SetStoredProcName("P1"), Db::EDatabaseError);
    EXPECT_EQ(proc->StoredProcName(), "P1") << "the name is stored before the failure";
    proc->UnPrepare();  // releasing nothing needs no database
    EXPECT_FALSE(proc->Prepared());
}

TEST_F(StoredProcTest, NameChangesAtRunTimeAndWhileLoadingOnlyStoreWhenTheDatabaseIsClosed) {
    auto proc = MakeProc("A");
    proc->SetStoredProcName("p1");
    EXPECT_EQ(proc->StoredProcName(), "p1");
    EXPECT_FALSE(Db->Connected());
    EXPECT_EQ(proc->InternalDataSet()->CommandText(), "") << "the name reaches the internal dataset later";

    auto loading = MakeProc("");
    loading->IncludeState(Rtl::csLoading);
    loading->SetStoredProcName("p2");  // DatabaseName may come later in a stream
    EXPECT_EQ(loading->StoredProcName(), "p2");
}

TEST_F(StoredProcTest, TheSameNameAgainDoesNothingEvenAtDesignTime) {
    auto proc = MakeProc("A");
    proc->SetStoredProcName("p1");
    proc->IncludeState(Rtl::csDesigning);
    proc->SetStoredProcName("p1");
    EXPECT_FALSE(Db->Connected()) << "no binding, no server call";
    proc->SetStoredProcName("P1");  // letter case counts: a change, which opens at design time
    EXPECT_TRUE(Db->Connected());
}

TEST_F(StoredProcTest, CopyParamsNeedsATargetList) {
    auto proc = MakeProc("A");
    try {
        proc->CopyParams(nullptr);
        FAIL() << "no assertion failure";
    } catch (const Rtl::EAssertionFailed& e) {
        EXPECT_NE(e.Message().find("ZAVODbTables"), std::string::npos) << e.Message();
    }
    // With parameters of its own, the copy needs no server.
    proc->Params()->CreateParam(Db::ftInteger, "A", Db::ptInput)->SetAsInteger(4);
    Db::TParams copy;
    proc->CopyParams(&copy);
    ASSERT_EQ(copy.Count(), 1);
    EXPECT_EQ(copy.Items(0)->AsInteger(), 4);
    EXPECT_FALSE(Db->Connected());
}

// --- procedures on each server

class ServerStoredProcTest : public ServerAliasTest {
protected:
    void SetUp() override {
        Db = OpenOnScratch(Driver());
        Drop();
        if (!HasProcedures()) return;
        Exec(*Db, "CREATE TABLE ZV_SP_T (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(10))");
        for (int i = 1; i <= 4; ++i)
            Exec(*Db, "INSERT INTO ZV_SP_T VALUES (" + std::to_string(i) + ", 'n" + std::to_string(i) + "')");
        if (Firebird()) {
            Exec(*Db, "CREATE PROCEDURE ZV_SP_TWICE (A INTEGER) RETURNS (B INTEGER, C VARCHAR(10)) AS "
                      "BEGIN B = A * 2; C = 'x' || A; END");
            Exec(*Db, "CREATE PROCEDURE ZV_SP_NEG (A INTEGER) RETURNS (B INTEGER) AS BEGIN B = -A; END");
            // Selectable: one row per SUSPEND.
            Exec(*Db, "CREATE PROCEDURE ZV_SP_ROWS (N INTEGER) RETURNS (ID INTEGER, NAME VARCHAR(10)) AS "
                      "BEGIN FOR SELECT ID, NAME FROM ZV_SP_T WHERE ID <= :N ORDER BY ID INTO :ID, :NAME DO "
                      "SUSPEND; END");
            Exec(*Db, "CREATE PROCEDURE ZV_SP_S (A INTEGER, B INTEGER) RETURNS (S INTEGER) AS "
                      "BEGIN S = A * 10 + B; END");
            // Returns nothing, yet selectable by its SUSPEND, as procedures of
            // Firebird's example database are.
            Exec(*Db, "CREATE PROCEDURE ZV_SP_PUT (ID INTEGER) AS "
                      "BEGIN INSERT INTO ZV_SP_T (ID, NAME) VALUES (:ID, 'put'); SUSPEND; END");
        } else {
            Exec(*Db, "CREATE PROCEDURE ZV_SP_TWICE (IN A INTEGER, OUT B INTEGER, OUT C VARCHAR(10)) "
                      "BEGIN SET B = A * 2; SET C = CONCAT('x', A); END");
            Exec(*Db, "CREATE PROCEDURE ZV_SP_NEG (IN A INTEGER, OUT B INTEGER) BEGIN SET B = -A; END");
            // An OUT parameter and a result set.
            Exec(*Db, "CREATE PROCEDURE ZV_SP_ROWS (IN N INTEGER, OUT TOTAL INTEGER) BEGIN "
                      "SELECT COUNT(*) INTO TOTAL FROM ZV_SP_T WHERE ID <= N; "
                      "SELECT ID, NAME FROM ZV_SP_T WHERE ID <= N ORDER BY ID; END");
            Exec(*Db, "CREATE PROCEDURE ZV_SP_S (IN A INTEGER, IN B INTEGER, OUT S INTEGER) "
                      "BEGIN SET S = A * 10 + B; END");
            Exec(*Db, "CREATE PROCEDURE ZV_SP_PUT (IN ID INTEGER) "
                      "BEGIN INSERT INTO ZV_SP_T (ID, NAME) VALUES (ID, 'put'); END");
            Exec(*Db, "CREATE PROCEDURE ZV_SP_BUMP (IN D INTEGER, INOUT X INTEGER, OUT OLD INTEGER) "
                      "BEGIN SET OLD = X; SET X = X + D; END");
        }
    }
    void TearDown() override {
        if (Db) Drop();
        Db.reset();
        ZAVODbTablesFinalize();
    }
    bool HasProcedures() const { return GetParam().Procedures; }
    // Procedures with RETURNS that yield rows by SUSPEND (else IN and OUT
    // parameters and result sets).
    bool Firebird() const { return GetParam().SelectableProcedures; }
    void Drop() {
        ExecEach(*Db, {"DROP PROCEDURE ZV_SP_TWICE", "DROP PROCEDURE ZV_SP_NEG", "DROP PROCEDURE ZV_SP_ROWS",
                       "DROP PROCEDURE ZV_SP_S", "DROP PROCEDURE ZV_SP_PUT", "DROP PROCEDURE ZV_SP_BUMP",
                       "DROP TABLE ZV_SP_T"});
    }
    // Closes the database component, as a program that connects later would.
    void CloseDatabase() {
        Db->Close();
        ASSERT_FALSE(Db->Connected());
    }

    std::unique_ptr<TZAVODatabase> Db;
};

// The same fixture on a server without procedures.
using NoProceduresTest = ServerStoredProcTest;

TEST_P(NoProceduresTest, TheServerSaysSo) {
    const std::string expected = "Proc: " + Rtl::Format(Dbx::SNoStoredProcedures, {Driver()});
    auto proc = MakeProc("Srv");
    proc->SetStoredProcName("zv_sp_twice");
    EXPECT_EQ(ErrorOf([&] { proc->ExecProc(); }), expected);
    EXPECT_EQ(ErrorOf([&] { proc->Open(); }), expected);
    EXPECT_EQ(ErrorOf([&] { proc->Prepare(); }), expected);
}

TEST_P(ServerStoredProcTest, ConnectedNameIsDescribedAndExecProcReturnsTheOutputs) {
    auto proc = MakeProc("Srv");
    proc->SetStoredProcName("zv_sp_twice");
    ASSERT_EQ(ParamNames(*proc->Params()), (std::vector<std::string>{"A", "B", "C"}));
    EXPECT_EQ(proc->ParamCount(), 3);
    EXPECT_EQ(proc->Params()->Items(0)->ParamType(), Db::ptInput);
    EXPECT_EQ(proc->Params()->Items(1)->ParamType(), Db::ptOutput);
    EXPECT_EQ(proc->Params()->Items(1)->DataType(), Db::ftInteger);
    for (int a : {21, -4}) {
        proc->ParamByName("a")->SetAsInteger(a);
        proc->ExecProc();
        EXPECT_EQ(proc->ParamByName("B")->AsInteger(), 2 * a);
        EXPECT_EQ(proc->ParamByName("C")->AsString(), "x" + std::to_string(a));
        EXPECT_EQ(proc->ParamByName("A")->AsInteger(), a) << "the input keeps its value";
    }
    EXPECT_EQ(ErrorOf([&] { proc->ParamByName("NOSUCH"); }), "Proc: Parameter 'NOSUCH' not found");

    // Another name on the connected database: described at once, the values
    // of parameters whose names stay kept.
    proc->ParamByName("A")->SetAsInteger(9);
    proc->SetStoredProcName("zv_sp_neg");
    EXPECT_EQ(ParamNames(*proc->Params()), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(proc->Params()->ParamByName("A")->AsInteger(), 9);
    proc->ExecProc();
    EXPECT_EQ(proc->Params()->ParamByName("B")->AsInteger(), -9);
}

TEST_P(ServerStoredProcTest, FirstExecProcOpensTheDatabaseAndRunsWithTheCallersParams) {
    CloseDatabase();
    auto proc = MakeProc("Srv");
    proc->SetStoredProcName("zv_sp_neg");
    EXPECT_FALSE(Db->Connected()) << "stored only";
    EXPECT_EQ(proc->ParamCount(), 0);
    proc->Params()->CreateParam(Db::ftInteger, "A", Db::ptInput)->SetAsInteger(7);
    proc->Params()->CreateParam(Db::ftInteger, "B", Db::ptOutput);
    proc->ExecProc();
    EXPECT_TRUE(Db->Connected());
    EXPECT_EQ(proc->InternalDataSet()->CommandText(), "zv_sp_neg");
    EXPECT_EQ(proc->Params()->ParamByName("B")->AsInteger(), -7);

    // Given no parameters, a first run takes the description, so the
    // outputs come back.
    CloseDatabase();
    auto bare = MakeProc("Srv");
    bare->SetStoredProcName("zv_sp_twice");
    bare->ExecProc();
    EXPECT_EQ(ParamNames(*bare->Params()), (std::vector<std::string>{"A", "B", "C"}));
    EXPECT_TRUE(bare->Params()->ParamByName("B")->IsNull()) << "twice a null input";
    bare->Params()->ParamByName("A")->SetAsInteger(6);
    bare->ExecProc();
    EXPECT_EQ(bare->Params()->ParamByName("B")->AsInteger(), 12);
}

TEST_P(ServerStoredProcTest, AtDesignTimeANameOpensTheDatabaseAndFillsParams) {
    CloseDatabase();
    auto proc = MakeProc("Srv");
    proc->IncludeState(Rtl::csDesigning);
    proc->SetStoredProcName("zv_sp_neg");
    EXPECT_TRUE(Db->Connected());
    EXPECT_EQ(ParamNames(*proc->Params()), (std::vector<std::string>{"A", "B"}));
}

// A name changed while the database is closed is the one that runs, is
// prepared and is described; the values the caller gave by name stay.
TEST_P(ServerStoredProcTest, ANameChangedWhileClosedIsTheOneThatRuns) {
    const struct {
        const char* Operation;
        std::function<void(TZAVOStoredProc&)> Call;
        bool Runs;
    } cases[] = {
        {"ExecProc", [](TZAVOStoredProc& P) { P.ExecProc(); }, true},
        {"ParamByName", [](TZAVOStoredProc& P) { P.ParamByName("A"); }, false},
        {"Prepare", [](TZAVOStoredProc& P) { P.Prepare(); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Operation);
        auto proc = MakeProc("Srv");
        proc->SetStoredProcName("zv_sp_twice");
        proc->ParamByName("A")->SetAsInteger(5);
        proc->ExecProc();
        ASSERT_EQ(proc->ParamByName("B")->AsInteger(), 10);

        CloseDatabase();
        proc->SetStoredProcName("zv_sp_neg");
        EXPECT_FALSE(Db->Connected());
        c.Call(*proc);
        EXPECT_TRUE(Db->Connected());
        EXPECT_EQ(proc->InternalDataSet()->CommandText(), "zv_sp_neg");
        EXPECT_EQ(ParamNames(*proc->Params()), (std::vector<std::string>{"A", "B"})) << "described anew";
        EXPECT_EQ(proc->Params()->ParamByName("A")->AsInteger(), 5) << "kept by name";
        if (c.Runs) {
            EXPECT_EQ(proc->Params()->ParamByName("B")->AsInteger(), -5);
        }
        proc->ExecProc();
        EXPECT_EQ(proc->Params()->ParamByName("B")->AsInteger(), -5);
        proc->Close();
    }
}

TEST_P(ServerStoredProcTest, ADatabaseComponentFreedMeanwhileIsFoundAgain) {
    auto proc = MakeProc("Srv");
    proc->SetStoredProcName("zv_sp_twice");
    Db.reset();  // the session makes a component of the name when one is needed
    proc->SetStoredProcName("zv_sp_neg");
    EXPECT_EQ(ParamNames(*proc->Params()), (std::vector<std::string>{"A", "B", "C"})) << "stored only";
    proc->ParamByName("A")->SetAsInteger(2);
    proc->ExecProc();
    EXPECT_EQ(proc->ParamByName("B")->AsInteger(), -2);
    ASSERT_NE(proc->Database(), nullptr);
    EXPECT_TRUE(proc->Database()->Connected());
}

TEST_P(ServerStoredProcTest, PreparingAndCopyingParams) {
    CloseDatabase();
    auto proc = MakeProc("Srv");
    proc->SetStoredProcName("zv_sp_neg");
    ASSERT_EQ(proc->ParamCount(), 0);
    Db::TParams copy;
    proc->CopyParams(&copy);
    EXPECT_EQ(ParamNames(copy), (std::vector<std::string>{"A", "B"})) << "described for the copy";
    EXPECT_FALSE(proc->Prepared()) << "left unprepared";

    proc->Prepare();
    EXPECT_TRUE(proc->Prepared());
    proc->ParamByName("A")->SetAsInteger(3);
    proc->ExecProc();
    EXPECT_EQ(proc->ParamByName("B")->AsInteger(), -3);
    EXPECT_TRUE(proc->Prepared()) << "a run keeps the statement";
    proc->UnPrepare();
    EXPECT_FALSE(proc->Prepared());
}

TEST_P(ServerStoredProcTest, OpeningShowsTheResultSetOfTheNamedProcedure) {
    CloseDatabase();
    auto proc = MakeProc("Srv");
    proc->SetStoredProcName("zv_sp_rows");
    proc->Params()->CreateParam(Db::ftInteger, "N", Db::ptInput)->SetAsInteger(3);
    proc->Open();
    std::vector<std::string> rows;
    for (proc->First(); !proc->Eof(); proc->Next())
        rows.push_back(proc->FieldByName("ID")->AsString() + proc->FieldByName("NAME")->AsString());
    EXPECT_EQ(rows, (std::vector<std::string>{"1n1", "2n2", "3n3"}));
    EXPECT_TRUE(proc->ReadOnly());
    proc->Close();

    if (!Firebird()) {
        // The procedure's OUT parameter, through ExecProc.
        proc->ParamByName("N")->SetAsInteger(2);
        proc->Params()->CreateParam(Db::ftInteger, "TOTAL", Db::ptOutput);  // the caller's list, as it was given
        proc->ExecProc();
        EXPECT_EQ(proc->ParamByName("TOTAL")->AsInteger(), 2);
    }
    // Another input, another name: each open runs what the component says.
    proc->ParamByName("N")->SetAsInteger(1);
    proc->Open();
    EXPECT_EQ(proc->RecordCount(), 1);
    proc->SetStoredProcName("zv_sp_twice");
    EXPECT_FALSE(proc->Active()) << "the rows shown were another procedure's";
    proc->ParamByName("A")->SetAsInteger(4);
    if (Firebird()) {
        // An executable procedure opens as the one row of its outputs.
        proc->Open();
        EXPECT_EQ(proc->RecordCount(), 1);
        EXPECT_EQ(proc->FieldByName("B")->AsInteger(), 8);
    } else {
        EXPECT_THROW(proc->Open(), Db::EDatabaseError) << "a procedure without a result set has no rows";
    }
}

TEST_P(ServerStoredProcTest, AServerErrorPassesOnAndLeavesParamsAsTheyWere) {
    auto proc = MakeProc("Srv");
    proc->SetStoredProcName("zv_sp_twice");
    proc->ParamByName("A")->SetAsInteger(1);
    proc->ExecProc();
    proc->UnPrepare();
    Exec(*Db, "DROP PROCEDURE ZV_SP_TWICE");
    proc->ParamByName("A")->SetAsInteger(2);
    EXPECT_THROW(proc->ExecProc(), Db::EDatabaseError);
    EXPECT_EQ(proc->ParamByName("B")->AsInteger(), 2) << "nothing taken back";
}

// A list in another order than the procedure declares (S = A * 10 + B): by
// name it binds right, by number in its own order.
TEST_P(ServerStoredProcTest, ParamsBindByNameOrByPlaceAsTheBindModeSays) {
    const struct {
        TParamBindMode Mode;
        int S;
    } cases[] = {{pbByName, 42}, {pbByNumber, 24}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Mode == pbByName ? "by name" : "by number");
        auto proc = MakeProc("Srv");
        proc->SetParamBindMode(c.Mode);
        proc->SetStoredProcName("zv_sp_s");
        proc->Params()->Clear();
        proc->Params()->CreateParam(Db::ftInteger, "B", Db::ptInput)->SetAsInteger(2);
        proc->Params()->CreateParam(Db::ftInteger, "A", Db::ptInput)->SetAsInteger(4);
        proc->Params()->CreateParam(Db::ftInteger, "S", Db::ptOutput);
        proc->ExecProc();
        EXPECT_EQ(proc->ParamByName("S")->AsInteger(), c.S);
        EXPECT_EQ(ParamNames(*proc->Params()), (std::vector<std::string>{"B", "A", "S"})) << "the caller's list stays";
        // Again on the prepared statement, with other values.
        proc->ParamByName("A")->SetAsInteger(1);
        proc->ExecProc();
        EXPECT_EQ(proc->ParamByName("S")->AsInteger(), c.Mode == pbByName ? 12 : 21);
        if (Firebird()) {
            // Opened, an executable procedure is the row of its outputs.
            proc->Open();
            EXPECT_EQ(proc->FieldByName("S")->AsInteger(), c.Mode == pbByName ? 12 : 21);
            proc->Close();
        }
    }
}

// Run once, a procedure is executed, even one whose SUSPEND makes Firebird
// call it selectable; opened, a selectable one gives its rows.
TEST_P(ServerStoredProcTest, ExecProcRunsAProcedureThatReturnsNothing) {
    auto put = MakeProc("Srv");
    put->SetStoredProcName("zv_sp_put");
    for (int id : {7, 8}) {
        put->ParamByName("ID")->SetAsInteger(id);
        put->ExecProc();
    }
    EXPECT_EQ(CountOf(*Db, "SELECT COUNT(*) FROM ZV_SP_T WHERE NAME = 'put'"), 2);
    if (!Firebird()) return;

    auto rows = MakeProc("Srv");
    rows->SetStoredProcName("zv_sp_rows");
    rows->ParamByName("N")->SetAsInteger(3);
    rows->Prepare();
    rows->ExecProc();
    EXPECT_EQ(rows->ParamByName("ID")->AsInteger(), 1) << "the first row's outputs";
    rows->Open();
    EXPECT_EQ(rows->RecordCount(), 3);
    rows->Close();
    rows->ParamByName("N")->SetAsInteger(2);
    rows->ExecProc();
    EXPECT_EQ(rows->ParamByName("NAME")->AsString(), "n1");
}

// MariaDB's INOUT parameters: the value goes in and the procedure's comes back.
using MariaDbStoredProcTest = ServerStoredProcTest;

TEST_P(MariaDbStoredProcTest, AnInputOutputParameterComesBack) {
    auto proc = MakeProc("Srv");
    proc->SetStoredProcName("zv_sp_bump");
    ASSERT_EQ(ParamNames(*proc->Params()), (std::vector<std::string>{"D", "X", "OLD"}));
    EXPECT_EQ(proc->Params()->Items(1)->ParamType(), Db::ptInputOutput);
    proc->ParamByName("D")->SetAsInteger(2);
    proc->ParamByName("X")->SetAsInteger(40);
    proc->ExecProc();
    EXPECT_EQ(proc->ParamByName("X")->AsInteger(), 42);
    EXPECT_EQ(proc->ParamByName("OLD")->AsInteger(), 40);
    proc->ExecProc();  // the value that came back goes in
    EXPECT_EQ(proc->ParamByName("X")->AsInteger(), 44);
    EXPECT_EQ(proc->ParamByName("OLD")->AsInteger(), 42);
}

INSTANTIATE_TEST_SUITE_P(Drivers, ServerStoredProcTest, ::testing::ValuesIn(BackendsWith(&Backend::Procedures)),
                         BackendName);
INSTANTIATE_TEST_SUITE_P(Drivers, NoProceduresTest, ::testing::ValuesIn(BackendsWith(&Backend::Procedures, false)),
                         BackendName);
INSTANTIATE_TEST_SUITE_P(Drivers, MariaDbStoredProcTest, ::testing::ValuesIn(BackendsWith(&Backend::InOutParameters)),
                         BackendName);

}  // namespace
