// The batch move on every server: per mode, way of writing (the destination
// dataset live or cached, or its update object's statements) and failure
// placement, the rows on the server, MovedCount and the events fired with the
// record values they saw; commit points, rollbacks, AbortOnProblem, and a
// fault loop in which every record is either on the server or reported.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "EditFixture.h"
#include "fixtures/FaultDriver.h"

using namespace Zavolant;
using namespace Zavolant::Testing;
using Rtl::Variant;
using Strings = std::vector<std::string>;

namespace {

enum class TWay { Live, Cached, Statements };

std::string Joined(const Rtl::TStrings& List) {
    std::string out;
    for (int i = 0; i < List.Count(); ++i) out += (i ? ";" : "") + List.Strings(i);
    return out;
}

bool StartsWith(const std::string& Text, const std::string& Prefix) { return Text.rfind(Prefix, 0) == 0; }

class BatchMoveTest : public EditServerTest {
protected:
    void SetUp() override {
        EditServerTest::SetUp();
        CreateTable("ZV_BSRC", "ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(20)");
        CreateTable("ZV_BDST", "ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(20)");
        for (int id = 1; id <= 5; ++id)
            Exec(*Db, "INSERT INTO ZV_BSRC VALUES (" + std::to_string(id) + ", 'n" + std::to_string(id) + "')");
        Src = std::make_unique<TZAVOQuery>(nullptr);
        Src->SetName("Src");
        Src->SetDatabaseName("Srv");
        Src->SQL()->SetText("select ID, NAME from ZV_BSRC order by ID");
        Fresh();
    }
    void TearDown() override {
        Move.reset();
        Dst.reset();
        Update.reset();
        Src.reset();
        EditServerTest::TearDown();
    }

    // A new destination table on DatabaseName (no update object) and a new
    // batch move from Src into it.
    void Fresh(const std::string& DatabaseName = "Srv") {
        Move.reset();
        Dst.reset();
        Update.reset();
        Dst = std::make_unique<TZAVOTable>(nullptr);
        Dst->SetName("Dst");
        Dst->SetDatabaseName(DatabaseName);
        Dst->SetTableName("ZV_BDST");
        Move = std::make_unique<TZAVOBatchMove>(nullptr);
        Move->SetName("BM");
        Move->SetSource(Src.get());
        Move->SetDestination(Dst.get());
    }

    // Rows "ID,NAME|..." put into the destination before the run.
    void Preload(const std::string& Rows) {
        if (Rows.empty()) return;
        std::size_t start = 0;
        while (start <= Rows.size()) {
            const std::size_t end = std::min(Rows.find('|', start), Rows.size());
            const std::string row = Rows.substr(start, end - start);
            const std::size_t comma = row.find(',');
            Exec(*Db, "INSERT INTO ZV_BDST VALUES (" + row.substr(0, comma) + ", '" + row.substr(comma + 1) + "')");
            start = end + 1;
        }
    }

    // An empty destination table but for Rows, no events, a new move of Way.
    void StartCase(TWay Way, const std::string& Rows) {
        Exec(*Db, "DELETE FROM ZV_BDST");
        Preload(Rows);
        Events.clear();
        Fresh();
        UseWay(Way);
    }

    void UseWay(TWay Way) {
        if (Way == TWay::Cached) Dst->SetCachedUpdates(true);
        if (Way != TWay::Statements) return;
        Update = std::make_unique<TZAVOUpdateSQL>(nullptr);
        Update->InsertSQL()->SetText("insert into ZV_BDST (ID, NAME) values (:ID, :NAME)");
        Update->ModifySQL()->SetText("update ZV_BDST set NAME = :NAME where ID = :OLD_ID");
        Update->DeleteSQL()->SetText("delete from ZV_BDST where ID = :OLD_ID");
        Dst->SetUpdateObject(Update.get());
    }

    // The destination finds the source's record by its key.
    void FindByKey() {
        Move->OnFindKey = [this](Rtl::TObject* Sender, bool& Found) {
            EXPECT_EQ(Sender, Move.get());
            EXPECT_FALSE(Found);
            Found = Dst->Locate("ID", Src->FieldByName("ID")->Value(), {});
        };
    }

    // Every error event goes to Events as "<kind>[<RecordValueList>]".
    void Watch() {
        auto logger = [this](std::string Kind) {
            return [this, Kind](Rtl::TObject* Sender, const std::string& Msg) {
                EXPECT_EQ(Sender, Move.get());
                Messages.push_back(Msg);
                std::string kind = Kind;
                if (Kind == "unexpected" && StartsWith(Msg, "Undone with its batch: ")) kind = "undone";
                if (Kind == "unexpected" && StartsWith(Msg, "Outcome unknown with its batch")) kind = "unknown";
                if (Kind != "unexpected") kind += Msg.find(" failed:\r\n") != std::string::npos ? " failed" : " error";
                Events.push_back(kind + "[" + Joined(*Move->RecordValueList()) + "]");
            };
        };
        Move->OnAppendError = logger("append");
        Move->OnUpdateError = logger("update");
        Move->OnDeleteError = logger("delete");
        Move->OnUnespectedError = logger("unexpected");
    }

    std::string Server() { return Dump(*Other, "select ID, NAME from ZV_BDST order by ID"); }

    std::unique_ptr<TZAVOQuery> Src;
    std::unique_ptr<TZAVOTable> Dst;
    std::unique_ptr<TZAVOUpdateSQL> Update;
    std::unique_ptr<TZAVOBatchMove> Move;
    Strings Events, Messages;
};

INSTANTIATE_TEST_SUITE_P(Drivers, BatchMoveTest, ::testing::ValuesIn(Backends()), BackendName);

const char* const All = "1,n1|2,n2|3,n3|4,n4|5,n5";

struct MoveCase {
    const char* Name;
    TWay Way;
    TZAVOBatchMode Mode;
    int CommitCount;
    int RecordCount;
    const char* Preload;  // destination rows before the run
    bool FindKey;         // an OnFindKey handler that locates by ID
    bool AppendErrorRaises;
    const char* Server;   // destination rows after the run
    int Moved;
    Strings Events;
};

TEST_P(BatchMoveTest, ModesWaysAndFailures) {
    const MoveCase cases[] = {
        // --- the dataset way, live destination
        {"live append", TWay::Live, batAppend, 0, 0, "", false, false, All, 5, {}},
        {"live append, one key taken: only that record is lost", TWay::Live, batAppend, 2, 0, "3,old", false, false,
         "1,n1|2,n2|3,old|4,n4|5,n5", 4, {"unexpected[ID: 3;NAME: n3]"}},
        {"live update", TWay::Live, batUpdate, 0, 0, "2,old|4,old", true, false, "2,n2|4,n4", 2,
         {"update failed[ID: 1;NAME: n1]", "update failed[ID: 3;NAME: n3]", "update failed[ID: 5;NAME: n5]"}},
        {"live update without OnFindKey: every record said", TWay::Live, batUpdate, 0, 0, "2,old", false, false,
         "2,old", 0,
         {"update failed[ID: 1;NAME: n1]", "update failed[ID: 2;NAME: n2]", "update failed[ID: 3;NAME: n3]",
          "update failed[ID: 4;NAME: n4]", "update failed[ID: 5;NAME: n5]"}},
        {"live append-update", TWay::Live, batAppendUpdate, 0, 0, "2,old", true, false, All, 5, {}},
        {"live append-update without OnFindKey appends", TWay::Live, batAppendUpdate, 0, 0, "", false, false, All, 5,
         {}},
        {"live delete", TWay::Live, batDelete, 0, 0, "1,a|2,b|6,c", true, false, "6,c", 2,
         {"delete failed[ID: 3;NAME: n3]", "delete failed[ID: 4;NAME: n4]", "delete failed[ID: 5;NAME: n5]"}},
        {"live record count 3", TWay::Live, batAppend, 2, 3, "", false, false, "1,n1|2,n2|3,n3", 3, {}},
        // --- the dataset way, cached destination: a failing apply cancels its batch
        {"cached append", TWay::Cached, batAppend, 0, 0, "", false, false, All, 5, {}},
        {"cached append, one key taken: the batch is cancelled and said", TWay::Cached, batAppend, 2, 0, "3,old",
         false, false, "1,n1|2,n2|3,old|5,n5", 3,
         {"unexpected[]", "undone[ID: 3;NAME: n3]", "undone[ID: 4;NAME: n4]"}},
        {"cached update", TWay::Cached, batUpdate, 2, 0, "2,old|4,old", true, false, "2,n2|4,n4", 2,
         {"update failed[ID: 1;NAME: n1]", "update failed[ID: 3;NAME: n3]", "update failed[ID: 5;NAME: n5]"}},
        {"cached delete", TWay::Cached, batDelete, 0, 0, "1,a|2,b|6,c", true, false, "6,c", 2,
         {"delete failed[ID: 3;NAME: n3]", "delete failed[ID: 4;NAME: n4]", "delete failed[ID: 5;NAME: n5]"}},
        // --- the statement way
        {"statement append", TWay::Statements, batAppend, 0, 0, "", false, false, All, 5, {}},
        {"statement append, one key taken", TWay::Statements, batAppend, 2, 0, "3,old", false, false,
         "1,n1|2,n2|3,old|4,n4|5,n5", 4, {"append error[ID: 3;NAME: n3]"}},
        {"statement update", TWay::Statements, batUpdate, 0, 0, "2,old|4,old", false, false, "2,n2|4,n4", 2,
         {"update failed[NAME: n1;OLD_ID: 1]", "update failed[NAME: n3;OLD_ID: 3]",
          "update failed[NAME: n5;OLD_ID: 5]"}},
        {"statement append-update", TWay::Statements, batAppendUpdate, 2, 0, "2,old", false, false, All, 5, {}},
        {"statement delete", TWay::Statements, batDelete, 0, 0, "1,a|2,b|6,c", false, false, "6,c", 2,
         {"delete failed[OLD_ID: 3]", "delete failed[OLD_ID: 4]", "delete failed[OLD_ID: 5]"}},
        {"statement record count 3", TWay::Statements, batAppend, 0, 3, "", false, false, "1,n1|2,n2|3,n3", 3, {}},
        {"statement failure escaping mid-batch rolls back that batch", TWay::Statements, batAppend, 2, 0, "4,old",
         false, true, "1,n1|2,n2|4,old|5,n5", 3,
         {"append error[ID: 4;NAME: n4]", "unexpected[ID: 4;NAME: n4]", "undone[ID: 3;NAME: n3]"}},
        {"live update, some found", TWay::Live, batUpdate, 2, 0, "1,a|2,b|4,old", true, false,
         "1,n1|2,n2|4,n4", 3, {"update failed[ID: 3;NAME: n3]", "update failed[ID: 5;NAME: n5]"}},
    };
    for (const MoveCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Exec(*Db, "DELETE FROM ZV_BDST");
        Preload(c.Preload);
        Events.clear();
        Messages.clear();
        Fresh();
        UseWay(c.Way);
        Move->SetMode(c.Mode);
        Move->SetCommitCount(c.CommitCount);
        Move->SetRecordCount(c.RecordCount);
        if (c.FindKey) FindByKey();
        Watch();
        if (c.AppendErrorRaises) {
            auto logged = Move->OnAppendError;
            Move->OnAppendError = [logged](Rtl::TObject* Sender, const std::string& Msg) {
                logged(Sender, Msg);
                throw Db::EDatabaseError("handler gave up");
            };
        }
        EXPECT_EQ(ErrorOf([&] { Move->Execute(); }), "");
        EXPECT_EQ(Server(), c.Server);
        EXPECT_EQ(Move->MovedCount(), c.Moved);
        EXPECT_EQ(Events, c.Events);
        EXPECT_FALSE(Src->Active()) << "a source the run opened is closed again";
        EXPECT_FALSE(Dst->Active());
        EXPECT_FALSE(Db->InTransaction()) << "no transaction is left open";
        EXPECT_EQ(Move->KeyViolCount() + Move->ProblemCount() + Move->ChangedCount(), 0) << "kept at 0";
    }
}

TEST_P(BatchMoveTest, MessagesCarryTheStatementAndTheError) {
    UseWay(TWay::Statements);
    Preload("3,old");
    Watch();
    Move->SetMode(batUpdate);
    Move->SetRecordCount(1);
    Move->Execute();
    ASSERT_EQ(Messages.size(), 1u);
    EXPECT_EQ(Messages[0], "Update failed:\r\n" + Update->ModifySQL()->Text());
    Messages.clear();
    Move->SetMode(batAppend);
    Move->SetRecordCount(3);
    Move->Execute();
    ASSERT_EQ(Messages.size(), 1u);
    EXPECT_TRUE(StartsWith(Messages[0], "Append Error: ")) << Messages[0];
    const std::string tail = "\r\n" + Update->InsertSQL()->Text();
    EXPECT_EQ(Messages[0].substr(Messages[0].size() - tail.size()), tail);
    EXPECT_EQ(Server(), "1,n1|2,n2|3,old");
}

TEST_P(BatchMoveTest, InvalidParametersTouchNothing) {
    Move->SetDestination(nullptr);
    EXPECT_EQ(ErrorOf([&] { Move->Execute(); }), "BM: Invalid batch move parameters");
    Move->SetDestination(Dst.get());
    Move->SetSource(nullptr);
    EXPECT_EQ(ErrorOf([&] { Move->Execute(); }), "BM: Invalid batch move parameters");
    Move->SetSource(Dst.get());
    EXPECT_EQ(ErrorOf([&] { Move->Execute(); }), "BM: Invalid batch move parameters");
    EXPECT_FALSE(Dst->Active());
}

TEST_P(BatchMoveTest, EmptySourceStartsNoTransaction) {
    Exec(*Db, "DELETE FROM ZV_BSRC");
    UseWay(TWay::Statements);
    Db->StartTransaction();
    Move->Execute();
    EXPECT_TRUE(Db->InTransaction()) << "the caller's transaction is neither committed nor rolled back";
    Db->Rollback();
    EXPECT_EQ(Move->MovedCount(), 0);
}

// The committed rows seen from another connection at each step of the
// source: the commit points of the statement way with CommitCount 2.
TEST_P(BatchMoveTest, CommitPointsEveryCommitCountRecords) {
    for (TWay way : {TWay::Statements, TWay::Live}) {
        SCOPED_TRACE(way == TWay::Live ? "live" : "statements");
        Exec(*Db, "DELETE FROM ZV_BDST");
        Fresh();
        UseWay(way);
        Src->Open();
        Strings seen;
        Src->AfterScroll = [&](Db::TDataSet*) {
            seen.push_back(std::to_string(CountOf(*Other, "select count(*) from ZV_BDST")));
        };
        Move->SetCommitCount(2);
        Move->Execute();
        Src->AfterScroll = nullptr;
        // The scroll to the first record, then one after each record; the
        // commit point follows the scroll.
        EXPECT_EQ(seen, (Strings{"0", "0", "0", "2", "2", "4"}));
        EXPECT_EQ(Server(), All);
        EXPECT_TRUE(Src->Active()) << "an open source stays open";
        EXPECT_TRUE(Src->Eof());
        Src->Close();
    }
}

// More rows than one packet, read through the connection the batches commit
// on: the source reads on across the commit points.
TEST_P(BatchMoveTest, ASourceOnTheDestinationsConnectionReadsOnAcrossCommits) {
    for (int id = 6; id <= 250; ++id)
        Exec(*Db, "INSERT INTO ZV_BSRC VALUES (" + std::to_string(id) + ", 'n" + std::to_string(id) + "')");
    for (TWay way : {TWay::Live, TWay::Statements}) {
        Exec(*Db, "DELETE FROM ZV_BDST");
        Fresh();
        UseWay(way);
        Watch();
        Move->SetCommitCount(100);
        Move->Execute();
        EXPECT_EQ(Move->MovedCount(), 250);
        EXPECT_EQ(CountOf(*Other, "select count(*) from ZV_BDST"), 250);
        EXPECT_EQ(Events, Strings{});
    }
}

TEST_P(BatchMoveTest, RecordCountStartsAtTheCurrentRecord) {
    Src->Open();
    Src->Next();
    Move->SetRecordCount(3);
    Move->Execute();
    EXPECT_EQ(Move->MovedCount(), 3);
    EXPECT_EQ(Server(), "2,n2|3,n3|4,n4");
    EXPECT_EQ(Src->FieldByName("ID")->AsInteger(), 5) << "the source stands after the last record moved";
}

TEST_P(BatchMoveTest, TableBatchMoveReturnsTheCount) {
    EXPECT_EQ(Dst->BatchMove(Src.get(), batAppend), 5);
    EXPECT_EQ(Server(), All);
    // Every key taken now: the run ends at the first failure, no handler.
    EXPECT_NE(ErrorOf([&] { Dst->BatchMove(Src.get(), batAppend); }), "");
    EXPECT_EQ(Server(), All);
}

struct AbortCase {
    const char* Name;
    TWay Way;
    bool AbortOnProblem;
    bool UnexpectedHandler;
    bool Raises;
    const char* Server;
    int Moved;
    Strings Events;
};

TEST_P(BatchMoveTest, AbortOnProblemWithAndWithoutHandlers) {
    const AbortCase cases[] = {
        {"statements, no handler: the batch is rolled back and the run ends", TWay::Statements, true, false, true,
         "3,old", 0, {}},
        {"live, no handler: the batch is rolled back and the run ends", TWay::Live, true, false, true, "3,old", 0,
         {}},
        {"cached, no handler: the batch is cancelled and the run ends", TWay::Cached, true, false, true, "3,old", 0,
         {}},
        {"statements, AbortOnProblem off: the failure is dropped", TWay::Statements, false, false, false,
         "1,n1|2,n2|3,old|4,n4|5,n5", 4, {}},
        {"live, AbortOnProblem off", TWay::Live, false, false, false, "1,n1|2,n2|3,old|4,n4|5,n5", 4, {}},
        {"statements, only OnUnespectedError: the batch goes, the run goes on", TWay::Statements, true, true, false,
         "3,old|4,n4|5,n5", 2, {"unexpected[ID: 3;NAME: n3]", "undone[ID: 1;NAME: n1]", "undone[ID: 2;NAME: n2]"}},
        {"live, only OnUnespectedError", TWay::Live, true, true, false, "1,n1|2,n2|3,old|4,n4|5,n5", 4,
         {"unexpected[ID: 3;NAME: n3]"}},
    };
    for (const AbortCase& c : cases) {
        SCOPED_TRACE(c.Name);
        StartCase(c.Way, "3,old");
        Move->SetAbortOnProblem(c.AbortOnProblem);
        if (c.UnexpectedHandler) {
            Watch();
            Move->OnAppendError = nullptr;
        }
        const std::string error = ErrorOf([&] { Move->Execute(); });
        EXPECT_EQ(!error.empty(), c.Raises) << error;
        EXPECT_EQ(Server(), c.Server);
        EXPECT_EQ(Move->MovedCount(), c.Moved);
        EXPECT_EQ(Events, c.Events);
        EXPECT_FALSE(Db->InTransaction());
        EXPECT_FALSE(Src->Active());
    }
}

TEST_P(BatchMoveTest, MappingsAndClearedFields) {
    CreateTable("ZV_BMAP", "ID INTEGER NOT NULL PRIMARY KEY, CUSTNAME VARCHAR(20), EXTRA VARCHAR(20)");
    Dst->SetTableName("ZV_BMAP");
    Move->Mappings()->SetText("custname=NAME\nEXTRA=");
    Watch();
    Move->SetRecordCount(2);
    Move->Execute();
    EXPECT_EQ(Dump(*Other, "select ID, CUSTNAME, EXTRA from ZV_BMAP order by ID"), "1,n1,-|2,n2,-");
    EXPECT_EQ(Joined(*Move->RecordValueList()), "ID: 2;CUSTNAME: n2;EXTRA: ");
}

// A source value longer than the destination's string column fails its
// record (reported with the whole record) instead of arriving cut short.
TEST_P(BatchMoveTest, AValueTooLongForItsColumnIsReportedNotCut) {
    CreateTable("ZV_BSHORT", "ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(1)");
    Dst->SetTableName("ZV_BSHORT");
    Watch();
    Move->Execute();
    EXPECT_EQ(Dump(*Other, "select ID, NAME from ZV_BSHORT order by ID"), "");
    EXPECT_EQ(Move->MovedCount(), 0);
    Strings expected;
    // Listed as the source holds it, not as the column would keep it.
    for (int id = 1; id <= 5; ++id)
        expected.push_back("unexpected[ID: " + std::to_string(id) + ";NAME: n" + std::to_string(id) + "]");
    EXPECT_EQ(Events, expected) << "every record tried, none counted";
    ASSERT_EQ(Messages.size(), 5u);
    EXPECT_NE(Messages[0].find("Value of field 'NAME' is longer than its 1 characters"), std::string::npos)
        << Messages[0];
}

// Stop asked from an error event ends the run after that record, as the
// source's end would: what was written before it is committed, the records
// after it are not taken; the next run goes to the end again.
TEST_P(BatchMoveTest, StopFromAnErrorEventEndsTheRunAfterThatRecord) {
    for (TWay way : {TWay::Live, TWay::Statements}) {
        SCOPED_TRACE(way == TWay::Live ? "live" : "statements");
        Exec(*Db, "DELETE FROM ZV_BDST");
        Fresh();
        UseWay(way);
        Preload("3,x");
        Move->SetCommitCount(10);
        int reported = 0;
        const TBatchErrorEvent stop = [&](Rtl::TObject*, const std::string&) {
            ++reported;
            Move->Stop();
        };
        Move->OnAppendError = Move->OnUnespectedError = stop;
        Move->Execute();
        EXPECT_TRUE(Move->Stopped());
        EXPECT_EQ(reported, 1);
        EXPECT_EQ(Move->MovedCount(), 2);
        EXPECT_EQ(Dump(*Other, "select ID, NAME from ZV_BDST order by ID"), "1,n1|2,n2|3,x");

        Move->OnAppendError = Move->OnUnespectedError = [&](Rtl::TObject*, const std::string&) { ++reported; };
        Move->Execute();
        EXPECT_FALSE(Move->Stopped());
        EXPECT_EQ(Dump(*Other, "select ID, NAME from ZV_BDST order by ID"), "1,n1|2,n2|3,x|4,n4|5,n5");
    }
}

// A library dataset in cached-updates mode offers the new values of its
// edited records; the statement way hands those over, the "OLD_" parameters
// take the current ones.
TEST_P(BatchMoveTest, StatementWayReadsNewValuesOfACachedSource) {
    UseWay(TWay::Statements);
    Preload("1,a|2,b");
    auto src = MakeEditDataSet("Srv", "ZV_BSRC", true);
    src->Open();
    src->Edit();
    src->FieldByName("NAME")->SetAsString("edited");
    src->Post();
    Move->SetSource(src.get());
    Move->SetMode(batUpdate);
    Move->SetRecordCount(2);
    Watch();
    Move->Execute();
    EXPECT_EQ(Server(), "1,edited|2,n2");
    EXPECT_EQ(Joined(*Move->RecordValueList()), "NAME: n2;OLD_ID: 2");
    EXPECT_TRUE(Events.empty());
}

TEST_P(BatchMoveTest, FreedComponentsAreForgotten) {
    auto other = std::make_unique<TZAVOTable>(nullptr);
    Move->SetDestination(other.get());
    other.reset();
    EXPECT_EQ(Move->Destination(), nullptr);
    auto source = std::make_unique<TZAVOQuery>(nullptr);
    Move->SetSource(source.get());
    source.reset();
    EXPECT_EQ(Move->Source(), nullptr);
    TBatchMove plain(nullptr);
    EXPECT_TRUE(plain.AbortOnProblem());
    EXPECT_EQ(plain.Mode(), batAppend);
    EXPECT_EQ(plain.CommitCount(), 0);
    EXPECT_EQ(plain.RecordCount(), 0);
}

// The Data Pump's way: the run opens its source itself, and the destination
// was opened for appending only (PacketRecords 0). Both let go of what the
// run has passed (the source reads two rows a packet here, so that record 3
// starts a packet); what the run reports stays as it was, each failure with
// its record's values, and the destination navigated afterwards shows what
// the server holds, not only what the run wrote.
struct ReleaseCase {
    const char* Name;
    TWay Way;
    const char* Server;
    int Moved;
    Strings Events;
    bool Written;  // the destination dataset wrote the rows (else it is left as it is)
};

TEST_P(BatchMoveTest, ACopyThatLetsGoOfItsRowsReportsAsBefore) {
    const ReleaseCase cases[] = {
        {"live: the failing record alone", TWay::Live, "1,n1|2,n2|3,old|4,n4|5,n5", 4, {"unexpected[ID: 3;NAME: n3]"},
         true},
        {"cached: the batch cancelled, each record said", TWay::Cached, "1,n1|2,n2|3,old|5,n5", 3,
         {"unexpected[]", "undone[ID: 3;NAME: n3]", "undone[ID: 4;NAME: n4]"}, true},
        {"statements: the failing record alone", TWay::Statements, "1,n1|2,n2|3,old|4,n4|5,n5", 4,
         {"append error[ID: 3;NAME: n3]"}, false},
    };
    for (const ReleaseCase& c : cases) {
        SCOPED_TRACE(c.Name);
        StartCase(c.Way, "3,old");
        Src->SetPacketRecords(2);
        Dst->SetPacketRecords(0);
        Dst->Open();
        Move->SetCommitCount(2);
        Watch();
        EXPECT_EQ(ErrorOf([&] { Move->Execute(); }), "");
        EXPECT_EQ(Server(), c.Server);
        EXPECT_EQ(Move->MovedCount(), c.Moved);
        EXPECT_EQ(Events, c.Events);
        EXPECT_FALSE(Src->Active());
        EXPECT_FALSE(Src->DropPassedRows()) << "the source's setting is its own again";
        EXPECT_EQ(DumpFields(*Dst, {"ID", "NAME"}), c.Written ? c.Server : "") << "read from the server again";
        EXPECT_FALSE(Db->InTransaction());
        Dst->Close();
    }
}

// A copy of 250 rows holds about one packet of the source (ten rows) and,
// in the destination, what is not yet committed (a batch of ten), far less
// than the rows themselves; a source the application opened, or a
// destination that reads rows, keeps them as before.
TEST_P(BatchMoveTest, ACopyHoldsABoundedNumberOfRows) {
    for (int id = 6; id <= 250; ++id)
        Exec(*Db, "INSERT INTO ZV_BSRC VALUES (" + std::to_string(id) + ", 'n" + std::to_string(id) + "')");
    std::size_t whole = 0;
    {
        TZAVOQuery all(nullptr);
        all.SetDatabaseName("Srv");
        all.SQL()->SetText(Src->SQL()->Text());
        all.Open();
        all.FetchAll();
        whole = all.MemoryUsage();
    }
    struct {
        const char* Name;
        TWay Way;
        bool Released;  // the source opened by the run, the destination for appending only
    } cases[] = {{"live", TWay::Live, true},
                 {"cached", TWay::Cached, true},
                 {"statements", TWay::Statements, true},
                 {"live, source open and destination reading", TWay::Live, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Exec(*Db, "DELETE FROM ZV_BDST");
        Fresh();
        UseWay(c.Way);
        Src->SetPacketRecords(10);
        Dst->SetPacketRecords(c.Released ? 0 : 10);
        Dst->Open();
        if (!c.Released) Src->Open();
        std::size_t source = 0, destination = 0;
        Src->AfterScroll = [&](Db::TDataSet*) {
            source = std::max(source, Src->MemoryUsage());
            destination = std::max(destination, Dst->MemoryUsage());
        };
        Move->SetCommitCount(10);
        Move->Execute();
        Src->AfterScroll = nullptr;
        EXPECT_EQ(Move->MovedCount(), 250);
        if (c.Released) {
            EXPECT_LT(source * 5, whole) << source << " of " << whole;
            EXPECT_LT(destination * 5, whole) << destination << " of " << whole;
        } else {
            EXPECT_GE(source * 2, whole);
            EXPECT_GE(destination * 2, whole);
            EXPECT_EQ(Src->RecordCount(), 250);
        }
        Src->Close();
        Dst->Close();
    }
}

// --- fault loop: a copy of 250 rows with CommitCount 100 into a destination
// on a connection whose Nth execute or commit fails. After each run every
// source record is either on the server or was reported, never both, and
// MovedCount is the count on the server.

class BatchMoveFaultTest : public BatchMoveTest {
protected:
    void SetUp() override {
        BatchMoveTest::SetUp();
        Move.reset();
        Dst.reset();
        Src.reset();
        Other.reset();
        Db.reset();
        Plan = RegisterFaultDriver("Fault" + Driver(), Driver());
        std::string faulty = ScratchAliasSection("Faulty", Driver());
        const std::string driver = "DriverName=" + Driver() + "\n";
        faulty.replace(faulty.find(driver), driver.size(), "DriverName=Fault" + Driver() + "\n");
        UseServerConnections(ScratchAliasSection("Srv", Driver()) + ScratchAliasSection("Other", Driver()) +
                             faulty);
        Db = OpenDatabase("Srv");
        Other = OpenDatabase("Other");
        Faulty = OpenDatabase("Faulty");
        Exec(*Db, "DELETE FROM ZV_BSRC");
        for (int id = 1; id <= 250; ++id)
            Exec(*Db, "INSERT INTO ZV_BSRC VALUES (" + std::to_string(id) + ", 'n" + std::to_string(id) + "')");
        Src = std::make_unique<TZAVOQuery>(nullptr);
        Src->SetDatabaseName("Srv");
        Src->SQL()->SetText("select ID, NAME from ZV_BSRC order by ID");
    }
    void TearDown() override {
        Faulty.reset();
        BatchMoveTest::TearDown();
    }

    // An empty destination, a move on the faulty connection with commit
    // count 100, the way chosen.
    void StartOver(TWay Way) {
        Exec(*Db, "DELETE FROM ZV_BDST");
        Fresh("Faulty");
        Move->SetCommitCount(100);
        if (Way == TWay::Statements) {
            UseWay(Way);
            Update->SetDatabaseName("Faulty");
        }
    }

    std::set<int> ServerIds() {
        std::set<int> ids;
        std::unique_ptr<Db::TDataSet> rows;
        Other->SQLConnection()->Execute("select ID from ZV_BDST", nullptr, &rows);
        for (; !rows->Eof(); rows->Next()) ids.insert(rows->Fields()->Fields(0)->AsInteger());
        return ids;
    }

    std::shared_ptr<TFaultPlan> Plan;
    std::unique_ptr<TZAVODatabase> Faulty;
};

INSTANTIATE_TEST_SUITE_P(Drivers, BatchMoveFaultTest, ::testing::ValuesIn(Backends()), BackendName);

TEST_P(BatchMoveFaultTest, EveryRecordIsOnTheServerOrReported) {
    for (TWay way : {TWay::Live, TWay::Statements})
        for (TFaultKind kind : {TFaultKind::Execute, TFaultKind::Commit}) {
            // Every call near the start and the commit points, every
            // ninth in between: records inside a batch all fail alike.
            for (int n = 1;; n += (n < 8 || n % 100 >= 95 || n % 100 < 8) ? 1 : 9) {
                SCOPED_TRACE(std::string(way == TWay::Live ? "live" : "statements") + ", " + FaultKindName(kind) +
                             " call " + std::to_string(n));
                ASSERT_LT(n, 400) << "the loop never completes";
                StartOver(way);
                std::set<int> reported;
                int events = 0;
                auto report = [&](Rtl::TObject*, const std::string& Msg) {
                    ++events;
                    // A failed commit point is reported once without a
                    // record, then each record of its batch.
                    if (Move->RecordValueList()->Count() == 0) return;
                    const std::string first = Move->RecordValueList()->Strings(0);
                    ASSERT_TRUE(StartsWith(first, "ID: ")) << first;
                    EXPECT_TRUE(reported.insert(std::stoi(first.substr(4))).second) << "reported twice: " << first << " " << Msg;
                };
                Move->OnAppendError = report;
                Move->OnUnespectedError = report;
                // All rows read first: a cursor left open on the source's
                // connection would lock an SQLite file against the commits.
                Src->Open();
                Src->FetchAll();
                Plan->Arm(kind, n);
                const std::string error = ErrorOf([&] { Move->Execute(); });
                Plan->Disarm();
                Src->Close();
                const bool fired = Plan->Fired();
                const std::set<int> onServer = ServerIds();
                EXPECT_EQ(static_cast<int>(onServer.size()), Move->MovedCount());
                EXPECT_FALSE(Faulty->InTransaction());
                if (error.empty()) {
                    for (int id = 1; id <= 250; ++id)
                        EXPECT_NE(onServer.count(id) + reported.count(id), 0u) << "record " << id << " lost";
                } else {
                    EXPECT_TRUE(onServer.empty() || fired) << error;
                }
                for (int id : reported) EXPECT_EQ(onServer.count(id), 0u) << "record " << id << " reported but moved";
                if (!fired) {
                    EXPECT_EQ(onServer.size(), 250u);
                    EXPECT_EQ(events, 0);
                    break;
                }
                if (::testing::Test::HasFailure()) return;
            }
        }
}

// A commit point fails and so does the rollback after it: the run ends with
// the rollback's error, and the batch's records, on the server in no
// committed form, are each reported before.
TEST_P(BatchMoveFaultTest, AFailedRollbackEndsTheRunAfterReportingItsBatch) {
    for (TWay way : {TWay::Live, TWay::Statements}) {
        SCOPED_TRACE(way == TWay::Live ? "live" : "statements");
        StartOver(way);
        Events.clear();
        Watch();
        Src->Open();
        Src->FetchAll();
        Plan->Arm(TFaultKind::Commit, 2);
        Plan->AlsoFail(TFaultKind::Rollback, 1);
        const std::string error = ErrorOf([&] { Move->Execute(); });
        Plan->Disarm();
        Src->Close();
        EXPECT_NE(error, "");
        // The rollback never reached the server: the batch's transaction is
        // still open there, and ends with the connection.
        Faulty->Close();
        EXPECT_EQ(CountOf(*Other, "select count(*) from ZV_BDST"), 100);
        EXPECT_EQ(Move->MovedCount(), 100);
        Strings undone;
        for (const std::string& e : Events)
            if (StartsWith(e, "undone[")) undone.push_back(e);
        ASSERT_EQ(undone.size(), 100u);
        EXPECT_EQ(undone.front(), "undone[ID: 101;NAME: n101]");
        EXPECT_EQ(undone.back(), "undone[ID: 200;NAME: n200]");
    }
}

// The second commit point's answer is lost after the server committed (the
// wrapper raises the client library's lost-connection error then): its
// records are on the server, so they are reported as of unknown outcome,
// never as undone, and counted as moved neither; the next batch goes on.
TEST_P(BatchMoveFaultTest, ABatchWhoseCommitAnswerIsLostHasAnUnknownOutcome) {
    for (TWay way : {TWay::Live, TWay::Cached, TWay::Statements}) {
        SCOPED_TRACE(way == TWay::Live ? "live" : way == TWay::Cached ? "cached" : "statements");
        StartOver(way);
        if (way == TWay::Cached) UseWay(way);
        Events.clear();
        Messages.clear();
        Watch();
        Src->Open();
        Src->FetchAll();
        int commits = 0;
        Plan->AfterCommit = [&](Dbx::TDriverConnection&) {
            if (++commits == 2)
                throw Dbx::EDriverError("Lost connection to server during query", 2013,
                                        Db::TDBErrorKind::ConnectionLost);
        };
        const std::string error = ErrorOf([&] { Move->Execute(); });
        Plan->AfterCommit = nullptr;
        Src->Close();
        EXPECT_EQ(error, "");
        EXPECT_FALSE(Faulty->InTransaction());
        EXPECT_EQ(CountOf(*Other, "select count(*) from ZV_BDST"), 250);
        EXPECT_EQ(Move->MovedCount(), 150);
        ASSERT_EQ(Events.size(), 101u) << (Messages.empty() ? "" : Messages[0]);
        EXPECT_EQ(Events.front(), "unexpected[]");
        EXPECT_NE(Messages.front().find("may have committed"), std::string::npos) << Messages.front();
        EXPECT_EQ(Events[1], "unknown[ID: 101;NAME: n101]");
        EXPECT_EQ(Events.back(), "unknown[ID: 200;NAME: n200]");
        EXPECT_EQ(std::count_if(Events.begin(), Events.end(), [](const std::string& e) { return StartsWith(e, "unknown["); }),
                  100);
    }
}

// A source whose reading fails part way (its Nth fetch): the run ends with
// the error, and the destination holds exactly the batches committed before.
TEST_P(BatchMoveFaultTest, ASourceThatFailsToReadEndsTheRun) {
    for (int n = 1;; ++n) {
        SCOPED_TRACE("fetch call " + std::to_string(n));
        ASSERT_LT(n, 400) << "the loop never completes";
        Exec(*Db, "DELETE FROM ZV_BDST");
        Src = std::make_unique<TZAVOQuery>(nullptr);
        Src->SetDatabaseName("Faulty");
        Src->SQL()->SetText("select ID, NAME from ZV_BSRC order by ID");
        // One connection for both: another one's open cursor would lock an
        // SQLite file against the commits.
        Fresh("Faulty");
        Move->SetCommitCount(100);
        Watch();
        Plan->Arm(TFaultKind::Fetch, n);
        const std::string error = ErrorOf([&] { Move->Execute(); });
        Plan->Disarm();
        const int onServer = CountOf(*Other, "select count(*) from ZV_BDST");
        EXPECT_EQ(onServer, Move->MovedCount());
        EXPECT_EQ(Events, Strings{}) << (Messages.empty() ? "" : Messages[0]) << " / " << error;
        EXPECT_FALSE(Faulty->InTransaction());
        if (!Plan->Fired()) {
            EXPECT_EQ(error, "");
            EXPECT_EQ(onServer, 250);
            break;
        }
        EXPECT_NE(error, "") << "a failed read is never taken for the end of the source";
        EXPECT_EQ(onServer % 100, 0) << "only whole batches";
        if (::testing::Test::HasFailure()) return;
    }
}

}  // namespace
