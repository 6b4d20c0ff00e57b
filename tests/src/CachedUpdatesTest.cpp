// Cached updates: posts and deletes wait in the change log; ApplyUpdates
// sends them, CommitUpdates clears them. On every server: the rows after
// each post, apply, commit and rollback, after each failure nothing lost and
// nothing applied twice; the database component applying two datasets as one.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "EditFixture.h"

using namespace Zavolant;
using namespace Zavolant::Testing;
using Rtl::Variant;

namespace {

class CachedUpdatesTest : public EditServerTest {
protected:
    void SetUp() override {
        EditServerTest::SetUp();
        CreateTable("ZV_CACHE", "ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(20)");
        CreateTable("ZV_CACHE2", "ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(20)");
        for (const char* table : {"ZV_CACHE", "ZV_CACHE2"})
            for (const char* row : {"1, 'one'", "2, 'two'", "3, 'three'"})
                Exec(*Db, std::string("INSERT INTO ") + table + " VALUES (" + row + ")");
        Ds = MakeEditDataSet("Srv", "ZV_CACHE", true);
        Ds->Open();
    }
    void TearDown() override {
        Ds.reset();
        EditServerTest::TearDown();
    }
    std::string Server(const std::string& Table = "ZV_CACHE") {
        return Dump(*Db, "select ID, NAME from " + Table + " order by ID");
    }
    static void Rename(TEditDataSet& DataSet, int Id, const std::string& Name) {
        ASSERT_TRUE(DataSet.Locate("ID", Variant(Id), {}));
        DataSet.Edit();
        DataSet.FieldByName("NAME")->SetAsString(Name);
        DataSet.Post();
    }
    static void Add(TEditDataSet& DataSet, int Id, const std::string& Name) {
        DataSet.Append();
        DataSet.FieldByName("ID")->SetAsInteger(Id);
        DataSet.FieldByName("NAME")->SetAsString(Name);
        DataSet.Post();
    }

    std::unique_ptr<TEditDataSet> Ds;
};

const char* const Start = "1,one|2,two|3,three";

TEST_P(CachedUpdatesTest, ChangesWaitForApplyAndLeaveTheLogAtCommit) {
    Rename(*Ds, 1, "uno");
    ASSERT_TRUE(Ds->Locate("ID", Variant(3), {}));
    Ds->Delete();
    Add(*Ds, 4, "four");
    EXPECT_EQ(Server(), Start) << "nothing is sent before ApplyUpdates";
    EXPECT_TRUE(Ds->UpdatesPending());
    int before = 0, after = 0;
    Ds->BeforeApplyUpdates = [&](Db::TDataSet*) { ++before; };
    Ds->AfterApplyUpdates = [&](Db::TDataSet*) { ++after; };
    Ds->ApplyUpdates();
    EXPECT_EQ(Server(), "1,uno|2,two|4,four");
    EXPECT_EQ(before, 1);
    EXPECT_EQ(after, 1);
    EXPECT_TRUE(Ds->UpdatesPending()) << "the log stays until CommitUpdates";
    Ds->CommitUpdates();
    EXPECT_FALSE(Ds->UpdatesPending());
    EXPECT_EQ(DumpFields(*Ds, {"ID", "NAME"}), Server());
    // Nothing pending: no event, nothing to commit.
    Ds->ApplyUpdates();
    EXPECT_EQ(before, 1);
    EXPECT_FALSE(Ds->HasReconcileData());
    Ds->CommitUpdates();
    EXPECT_EQ(Server(), "1,uno|2,two|4,four");
}

TEST_P(CachedUpdatesTest, ApplyPostsAnOpenEditFirst) {
    ASSERT_TRUE(Ds->Locate("ID", Variant(2), {}));
    Ds->Edit();
    Ds->FieldByName("NAME")->SetAsString("due");
    Ds->ApplyUpdates();
    EXPECT_EQ(Ds->State(), Db::dsBrowse);
    EXPECT_EQ(Server(), "1,one|2,due|3,three");
    Ds->CommitUpdates();
}

// A second ApplyUpdates without CommitUpdates never sends an applied change
// again: the first apply committed on its own, so its changes leave the log.
TEST_P(CachedUpdatesTest, ASecondApplyDoesNotSendTheChangesTwice) {
    Add(*Ds, 4, "four");
    Ds->ApplyUpdates();
    Ds->ApplyUpdates();
    EXPECT_EQ(Server(), "1,one|2,two|3,three|4,four");
    Rename(*Ds, 4, "quattro");
    Ds->ApplyUpdates();
    Ds->CommitUpdates();
    EXPECT_EQ(Server(), "1,one|2,two|3,three|4,quattro");
    EXPECT_FALSE(Ds->UpdatesPending());
}

// The second of three records fails: the apply as a whole is undone, every
// change stays in the log, and once the cause is gone one apply sends all.
TEST_P(CachedUpdatesTest, AFailingRecordKeepsEveryChange) {
    Rename(*Ds, 1, "uno");
    Rename(*Ds, 2, "due");
    Rename(*Ds, 3, "tre");
    Exec(*Other, "UPDATE ZV_CACHE SET NAME = 'changed' WHERE ID = 2");
    const std::string error = ErrorOf([&] { Ds->ApplyUpdates(); });
    ASSERT_EQ(error.rfind("Update error: \"", 0), 0u) << error;
    EXPECT_EQ(error.substr(error.size() - 2), "\n\"");
    EXPECT_EQ(Ds->ErrorList().Count(), 1) << "the third record is not tried";
    EXPECT_EQ(Server(), "1,one|2,changed|3,three");
    Ds->CommitUpdates();
    EXPECT_TRUE(Ds->UpdatesPending());
    EXPECT_EQ(DumpFields(*Ds, {"ID", "NAME"}), "1,uno|2,due|3,tre");
    Exec(*Other, "UPDATE ZV_CACHE SET NAME = 'two' WHERE ID = 2");
    Ds->ApplyUpdates();
    Ds->CommitUpdates();
    EXPECT_EQ(Server(), "1,uno|2,due|3,tre");
    EXPECT_FALSE(Ds->UpdatesPending());
}

TEST_P(CachedUpdatesTest, DatabaseAppliesTwoDataSetsAsOne) {
    auto second = MakeEditDataSet("Srv", "ZV_CACHE2", true);
    second->Open();
    Add(*Ds, 4, "four");
    Rename(*second, 1, "uno");
    Exec(*Other, "UPDATE ZV_CACHE2 SET NAME = 'changed' WHERE ID = 1");
    const std::string error = ErrorOf([&] { Db->ApplyUpdates({Ds.get(), second.get()}); });
    EXPECT_EQ(error.rfind("Update error: \"", 0), 0u) << error;
    EXPECT_FALSE(Db->InTransaction());
    EXPECT_EQ(Server(), Start) << "the first dataset's insert was rolled back with the second's failure";
    EXPECT_EQ(Server("ZV_CACHE2"), "1,changed|2,two|3,three");
    EXPECT_TRUE(Ds->UpdatesPending());
    EXPECT_TRUE(second->UpdatesPending());
    // The cause gone, the same call applies both once and clears both logs.
    Exec(*Other, "UPDATE ZV_CACHE2 SET NAME = 'one' WHERE ID = 1");
    Db->ApplyUpdates({Ds.get(), second.get()});
    EXPECT_EQ(Server(), "1,one|2,two|3,three|4,four");
    EXPECT_EQ(Server("ZV_CACHE2"), "1,uno|2,two|3,three");
    EXPECT_FALSE(Ds->UpdatesPending());
    EXPECT_FALSE(second->UpdatesPending());
    // An empty list starts and commits a transaction and does nothing else.
    Db->ApplyUpdates({});
    EXPECT_FALSE(Db->InTransaction());
}

TEST_P(CachedUpdatesTest, ADataSetOfAnotherDatabaseIsRefused) {
    auto foreign = MakeEditDataSet("Other", "ZV_CACHE2", true);
    foreign->Open();
    Add(*Ds, 4, "four");
    Rename(*foreign, 1, "uno");
    EXPECT_EQ(ErrorOf([&] { Db->ApplyUpdates({Ds.get(), foreign.get()}); }),
              "Cannot update, EditZV_CACHE2 is not owned by Srv");
    EXPECT_EQ(Server(), Start);
    EXPECT_EQ(Server("ZV_CACHE2"), Start);
    EXPECT_TRUE(Ds->UpdatesPending());
    EXPECT_TRUE(foreign->UpdatesPending());
}

// In the caller's open transaction a second apply is refused; rolled back,
// the next apply sends the changes again, once.
TEST_P(CachedUpdatesTest, AnApplyInTheCallersTransaction) {
    Add(*Ds, 4, "four");
    Db->StartTransaction();
    Ds->ApplyUpdates();
    EXPECT_EQ(ErrorOf([&] { Ds->ApplyUpdates(); }),
              "EditZV_CACHE: Cannot apply updates again before the transaction that applied them ends");
    Db->Rollback();
    EXPECT_EQ(Server(), Start);
    Ds->ApplyUpdates();
    Ds->CommitUpdates();
    EXPECT_EQ(Server(), "1,one|2,two|3,three|4,four");
    EXPECT_FALSE(Ds->UpdatesPending());
}

TEST_P(CachedUpdatesTest, UpdateRecordTypesAndValuesNeedCachedMode) {
    Rename(*Ds, 1, "uno");
    ASSERT_TRUE(Ds->Locate("ID", Variant(2), {}));
    Ds->Delete();
    Ds->SetUpdateRecordTypes(Db::TUpdateRecordTypes{}.Include(Db::rtDeleted));
    EXPECT_TRUE(Ds->UpdateRecordTypes().Contains(Db::rtDeleted));
    EXPECT_FALSE(Ds->UpdateRecordTypes().Contains(Db::rtModified));
    EXPECT_EQ(DumpFields(*Ds, {"ID"}), "2");
    Ds->SetUpdateRecordTypes(Db::TUpdateRecordTypes{}.Include(Db::rtModified).Include(Db::rtUnmodified));
    ASSERT_TRUE(Ds->Locate("ID", Variant(1), {}));
    EXPECT_EQ(Ds->FieldByName("NAME")->OldValue().AsString(), "one");
    Ds->CancelUpdates();

    auto live = MakeEditDataSet("Srv", "ZV_CACHE2");
    const char* const notCached = "EditZV_CACHE2: Not in cached update mode";
    EXPECT_TRUE(live->UpdateRecordTypes().Empty()) << "closed: the empty set";
    live->Open();
    EXPECT_EQ(ErrorOf([&] { live->UpdateRecordTypes(); }), notCached);
    EXPECT_EQ(ErrorOf([&] { live->SetUpdateRecordTypes({}); }), notCached);
    EXPECT_EQ(ErrorOf([&] { live->FieldByName("NAME")->OldValue(); }), notCached);
    EXPECT_EQ(ErrorOf([&] { live->FieldByName("NAME")->CurValue(); }), notCached);
}

// A key the server generates for a cached insert reaches the client record
// at CommitUpdates; an edit or delete keeps its key.
TEST_P(CachedUpdatesTest, GeneratedKeysAfterCachedInserts) {
    CreateTable("ZV_CAUTO", AutoKey() + ", NAME VARCHAR(20)");
    Exec(*Db, "INSERT INTO ZV_CAUTO (NAME) VALUES ('seed')");
    Exec(*Db, "INSERT INTO ZV_CAUTO (NAME) VALUES ('gone')");
    auto ds = MakeEditDataSet("Srv", "ZV_CAUTO", true);
    ds->Open();
    ds->Last();
    ds->Delete();
    ds->First();
    ds->Edit();
    ds->FieldByName("NAME")->SetAsString("seed2");
    ds->Post();
    for (const char* name : {"a", "b"}) {
        ds->Append();
        ds->FieldByName("NAME")->SetAsString(name);
        ds->Post();
    }
    ds->ApplyUpdates();
    ds->CommitUpdates();
    EXPECT_EQ(DumpFields(*ds, {"ID", "NAME"}), Dump(*Db, "select ID, NAME from ZV_CAUTO order by ID"));
    EXPECT_EQ(Dump(*Db, "select NAME from ZV_CAUTO order by ID"), "seed2|a|b");
    EXPECT_FALSE(ds->UpdatesPending());
}

// With an update object the provider runs its statements instead of its own:
// "OLD_" parameters (any letter case) take the values before the change, the
// others the new values (the old one where a field did not change); a
// statement that meets no row fails the record with the update object's text.
TEST_P(CachedUpdatesTest, UpdateObjectRunsItsStatementsWithOldAndNewValues) {
    TZAVOUpdateSQL update(nullptr);
    update.ModifySQL()->SetText("update ZV_CACHE set ID = :ID, NAME = :NAME where ID = :old_id");
    // Inserts go elsewhere, to show that the object's statement ran.
    update.InsertSQL()->SetText("insert into ZV_CACHE2 (ID, NAME) values (:ID, :NAME)");
    update.DeleteSQL()->SetText("delete from ZV_CACHE where ID = :OLD_ID");
    Ds->SetUpdateObject(&update);
    EXPECT_EQ(update.DataSet(), Ds.get());

    ASSERT_TRUE(Ds->Locate("ID", Variant(1), {}));
    Ds->Edit();
    Ds->FieldByName("ID")->SetAsInteger(10);
    Ds->FieldByName("NAME")->SetAsString("ten");
    Ds->Post();
    ASSERT_TRUE(Ds->Locate("ID", Variant(2), {}));
    Ds->Edit();
    Ds->FieldByName("ID")->SetAsInteger(20);  // NAME unchanged: its old value is sent
    Ds->Post();
    ASSERT_TRUE(Ds->Locate("ID", Variant(3), {}));
    Ds->Delete();
    Add(*Ds, 4, "four");
    Ds->ApplyUpdates();
    Ds->CommitUpdates();
    EXPECT_EQ(Server(), "10,ten|20,two");
    EXPECT_EQ(Server("ZV_CACHE2"), "1,one|2,two|3,three|4,four");
    EXPECT_FALSE(Ds->UpdatesPending());

    // A row deleted meanwhile: the delete meets nothing.
    ASSERT_TRUE(Ds->Locate("ID", Variant(20), {}));
    Ds->Delete();
    Exec(*Other, "DELETE FROM ZV_CACHE WHERE ID = 20");
    const std::string error = ErrorOf([&] { Ds->ApplyUpdates(); });
    EXPECT_EQ(Ds->ErrorList().Text(), std::string("Update failed. Record changed or deleted by another user.\r\n"));
    EXPECT_EQ(error, "Update error: \"" + Ds->ErrorList().Text() + "\"");
    Ds->CommitUpdates();
    EXPECT_TRUE(Ds->UpdatesPending()) << "the failed delete stays in the log";
    Ds->SetUpdateObject(nullptr);
}

// Sequences of edits, applies and commits, each a row: the client's rows,
// what a second connection sees on the server, and the changes left in the
// log at the end. A change made after an apply is never dropped: the next
// apply sends exactly what the server does not hold yet, once.
struct TSequenceCase {
    // Blank separated: "E1b" NAME of ID 1 := b, "I4d" append ID 4 NAME d,
    // "D1" delete ID 1, "A" ApplyUpdates, "C" CommitUpdates, "X"
    // CancelUpdates, "R" close and open, "T" the database component's
    // StartTransaction, "K" its Commit, "B" its Rollback.
    const char* Ops;
    const char* Client;
    const char* Server;
    int ChangesLeft;
};

class CachedSequenceTest : public CachedUpdatesTest {
protected:
    void Run(const std::string& Ops) {
        std::istringstream in(Ops);
        std::string op;
        while (in >> op) {
            const int id = op.size() > 1 ? op[1] - '0' : 0;
            const std::string name = op.size() > 2 ? op.substr(2) : "";
            switch (op[0]) {
                case 'E': Rename(*Ds, id, name); break;
                case 'I': Add(*Ds, id, name); break;
                case 'D':
                    ASSERT_TRUE(Ds->Locate("ID", Variant(id), {})) << op;
                    Ds->Delete();
                    break;
                case 'A': Ds->ApplyUpdates(); break;
                case 'C': Ds->CommitUpdates(); break;
                case 'X': Ds->CancelUpdates(); break;
                case 'R':
                    Ds->Close();
                    Ds->Open();
                    break;
                case 'T': Db->StartTransaction(); break;
                case 'K': Db->Commit(); break;
                case 'B': Db->Rollback(); break;
                default: FAIL() << op;
            }
        }
    }
};

TEST_P(CachedSequenceTest, NoChangeIsLostOrSentTwice) {
    const TSequenceCase cases[] = {
        {"E1b A E1c A C", "1,c|2,two|3,three", "1,c|2,two|3,three", 0},
        {"E1b A D1 A C", "2,two|3,three", "2,two|3,three", 0},
        {"I4d A E4e A C", "1,one|2,two|3,three|4,e", "1,one|2,two|3,three|4,e", 0},
        {"I4d A D4 A C", Start, Start, 0},
        {"E1b A X E1c A C", "1,c|2,two|3,three", "1,c|2,two|3,three", 0},
        // CommitUpdates clears only what reached the server.
        {"E1b A E1c C", "1,c|2,two|3,three", "1,b|2,two|3,three", 1},
        {"E1b A E1c C A C", "1,c|2,two|3,three", "1,c|2,two|3,three", 0},
        // Reopened, the rows come from the server again: the answer to the
        // apply before has nothing left to clear.
        {"E1b A R E1c A C", "1,c|2,two|3,three", "1,c|2,two|3,three", 0},
        {"E1b A R C", "1,b|2,two|3,three", "1,b|2,two|3,three", 0},
        // Applied in the caller's transaction: committed, the later edit stays
        // pending; rolled back, the next apply sends both as one.
        {"T E1b A E1c K C", "1,c|2,two|3,three", "1,b|2,two|3,three", 1},
        {"T E1b A E1c K C A C", "1,c|2,two|3,three", "1,c|2,two|3,three", 0},
        {"T E1b A E1c B A C", "1,c|2,two|3,three", "1,c|2,two|3,three", 0},
    };
    for (const TSequenceCase& c : cases) {
        SCOPED_TRACE(c.Ops);
        Run(c.Ops);
        EXPECT_EQ(DumpFields(*Ds, {"ID", "NAME"}), c.Client);
        EXPECT_EQ(Dump(*Other, "select ID, NAME from ZV_CACHE order by ID"), c.Server);
        EXPECT_EQ(Ds->ChangeCount(), c.ChangesLeft);
        // Back to the start for the next sequence.
        Ds->Close();
        Exec(*Db, "DELETE FROM ZV_CACHE");
        for (const char* row : {"1, 'one'", "2, 'two'", "3, 'three'"})
            Exec(*Db, std::string("INSERT INTO ZV_CACHE VALUES (") + row + ")");
        Ds->Open();
    }
}

INSTANTIATE_TEST_SUITE_P(Drivers, CachedSequenceTest, ::testing::ValuesIn(Backends()), BackendName);

INSTANTIATE_TEST_SUITE_P(Drivers, CachedUpdatesTest, ::testing::ValuesIn(Backends()), BackendName);

}  // namespace
