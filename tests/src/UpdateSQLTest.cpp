// The update object: parameters from a record's old and new values ("OLD_"
// in any letter case), its queries (made once, following text changes but
// not name changes), the references between it and its dataset, and its
// statements run on each server with the one-row rule.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "DbTablesFixture.h"
#include "datasnap/DBClient.h"
#include "rtl/Exceptions.h"

using namespace Zavolant;
using namespace Zavolant::Testing;
using Rtl::Variant;

namespace {

// Checks the update object at two levels. The first tests run it without a server: parameters are
// filled from a client dataset's old and new record versions, queries are built lazily from the
// three statement texts, and ownership links are followed as either side is freed. The later tests
// run its statements against a scratch table on each backend, reading the table back directly to
// see what reached the server. Throughout, a query obtained from the object is the same one that
// parameter filling and applying work on, so a test can set or inspect its parameters in between.
constexpr const char* SUpdateFailed = "Update failed. Record changed or deleted by another user.";

// A client dataset of ID, NAME and NOTE with the rows (1, a, n1) and
// (2, b, n2) as its base, no change logged.
std::unique_ptr<DataSnap::TClientDataSet> MakeRecords() {
    auto ds = std::make_unique<DataSnap::TClientDataSet>(nullptr);
    ds->FieldDefs()->Add("ID", Db::ftInteger, 0, true);
    ds->FieldDefs()->Add("NAME", Db::ftString, 20);
    ds->FieldDefs()->Add("NOTE", Db::ftString, 20);
    ds->CreateDataSet();
    ds->AppendRecord({1, "a", "n1"});
    ds->AppendRecord({2, "b", "n2"});
    // Appended rows are logged as inserts, which have no old version. Merging the log makes them
    // the base, so a later edit has old values to give; without it the OLD_ parameters would come
    // out null.
    ds->MergeChangeLog();
    return ds;
}

class UpdateSQLTest : public DbTablesTest {};

TEST_F(UpdateSQLTest, ParametersTakeNewValuesOldValuesAndKeepTheirOwnWithoutAField) {
    auto records = MakeRecords();
    records->First();
    records->Edit();
    // The key itself changes, from 1 to 10, so :ID and :OLD_ID must differ and a mix-up of the two
    // versions shows.
    records->FieldByName("ID")->SetAsInteger(10);
    records->FieldByName("NAME")->SetAsString("new");
    records->Post();

    TZAVOUpdateSQL update(nullptr);
    update.ModifySQL()->SetText(
        "update T set ID = :ID, NAME = :NAME, NOTE = :NOTE where ID = :OLD_ID and NAME = :old_name "
        "and NOTE = :Old_Note and X = :NOFIELD and Y = :OLD_NOFIELD");
    Db::TParams* params = update.Query(Db::ukModify)->Params();
    // No field has this name, so filling must leave the value alone. OLD_NOFIELD gets no value at
    // all and is expected to stay null.
    params->ParamByName("NOFIELD")->SetAsString("mine");
    update.SetParamsFromDelta(Db::ukModify, records.get());

    struct Expected {
        const char* Param;
        Variant Value;
    };
    const Expected expected[] = {
        {"ID", Variant(10)},          {"NAME", Variant("new")},      {"NOTE", Variant("n1")},  // unchanged: old value
        {"OLD_ID", Variant(1)},       {"old_name", Variant("a")},    {"Old_Note", Variant("n1")},
        {"NOFIELD", Variant("mine")}, {"OLD_NOFIELD", Variant::Null()},
    };
    for (const Expected& e : expected) {
        Db::TParam* p = params->ParamByName(e.Param);
        EXPECT_EQ(p->Value(), e.Value) << e.Param;
    }
    EXPECT_EQ(params->ParamByName("ID")->DataType(), Db::ftInteger) << "the field's type comes along";
    // The text spells this parameter :old_name; finding it as OLD_NAME shows that the lookup
    // ignores case too.
    EXPECT_EQ(params->ParamByName("OLD_NAME")->DataType(), Db::ftString);
    EXPECT_EQ(params->ParamByName("NOFIELD")->DataType(), Db::ftString);
}

TEST_F(UpdateSQLTest, InsertedAndDeletedRecordsGiveTheirOneVersion) {
    auto records = MakeRecords();
    // The log is not merged this time, so the current record is a pending insert with only a new
    // version.
    records->AppendRecord({3, "c", "n3"});
    TZAVOUpdateSQL update(nullptr);
    update.InsertSQL()->SetText("insert into T values (:ID, :NAME, :OLD_ID)");
    // The insert query has not been asked for yet. Filling works on the same query that the next
    // line fetches, so the values are found there.
    update.SetParamsFromDelta(Db::ukInsert, records.get());
    Db::TParams* insert = update.Query(Db::ukInsert)->Params();
    EXPECT_EQ(insert->ParamByName("ID")->Value(), Variant(3));
    EXPECT_EQ(insert->ParamByName("NAME")->Value(), Variant("c"));
    EXPECT_TRUE(insert->ParamByName("OLD_ID")->IsNull()) << "an inserted record has no old version";

    // A browsed record without changes: old and new are the same.
    records->First();
    update.DeleteSQL()->SetText("delete from T where ID = :OLD_ID and NAME = :NAME");
    update.SetParamsFromDelta(Db::ukDelete, records.get());
    Db::TParams* del = update.Query(Db::ukDelete)->Params();
    EXPECT_EQ(del->ParamByName("OLD_ID")->Value(), Variant(1));
    EXPECT_EQ(del->ParamByName("NAME")->Value(), Variant("a"));
}

TEST_F(UpdateSQLTest, ParametersWithoutADataSetAreABrokenPrecondition) {
    TZAVOUpdateSQL update(nullptr);
    update.ModifySQL()->SetText("update T set NAME = :NAME");
    EXPECT_THROW(update.SetParamsFromDelta(Db::ukModify, nullptr), Rtl::EAssertionFailed);
    // A second call, because the check above sees only the exception's type; this one looks for
    // the unit name in its message.
    EXPECT_NE(ErrorOf([&] { update.SetParamsFromDelta(Db::ukModify, nullptr); }).find("ZAVODbTables"),
              std::string::npos);
}

TEST_F(UpdateSQLTest, ANewTextRebuildsTheParametersOfAnExistingQuery) {
    TZAVOUpdateSQL update(nullptr);
    update.ModifySQL()->SetText("update T set NAME = :NAME where ID = :OLD_ID");
    TZAVOQuery* query = update.Query(Db::ukModify);
    EXPECT_EQ(query->Owner(), &update);
    EXPECT_EQ(update.Query(Db::ukModify), query) << "made once";
    query->ParamByName("NAME")->SetAsString("stale");
    // Only the text is set here. The pointer taken earlier must show the new statement without
    // another call to Query.
    update.ModifySQL()->SetText("update T set NAME = :NAME, NOTE = :NOTE where ID = :OLD_ID");
    EXPECT_EQ(query->SQL()->Strings(0), "update T set NAME = :NAME, NOTE = :NOTE where ID = :OLD_ID");
    // NAME, NOTE and OLD_ID, one for each placeholder in the new text.
    ASSERT_EQ(query->ParamCount(), 3);
    EXPECT_TRUE(query->ParamByName("NAME")->IsNull()) << "no value of the former text survives";
    EXPECT_NE(query->Params()->FindParam("NOTE"), nullptr);

    // The other kinds keep their own texts; a query made later has its text.
    update.SetSQL(Db::ukDelete, *update.ModifySQL());
    EXPECT_EQ(update.DeleteSQL()->Text(), update.ModifySQL()->Text());
    EXPECT_TRUE(update.InsertSQL()->Text().empty());
    EXPECT_EQ(update.Query(Db::ukDelete)->ParamCount(), 3);
    EXPECT_EQ(update.SQL(Db::ukInsert), update.GetSQLIndex(1));
}

TEST_F(UpdateSQLTest, AQueryKeepsTheDatabaseNameItWasMadeWith) {
    TZAVOUpdateSQL update(nullptr);
    update.SetDatabaseName("A");
    EXPECT_EQ(update.Query(Db::ukModify)->DatabaseName(), "A");
    update.SetDatabaseName("B");
    EXPECT_EQ(update.Query(Db::ukModify)->DatabaseName(), "A");
    // The insert query is first made here, after the rename, so it takes B while the modify query
    // stays on A.
    EXPECT_EQ(update.Query(Db::ukInsert)->DatabaseName(), "B");

    TZAVOQuery dataset(nullptr);
    dataset.SetDatabaseName("A");
    dataset.SetUpdateObject(&update);
    EXPECT_EQ(update.DataSet(), &dataset);
    // The delete kind is used because its query does not exist yet; the other two already have
    // their names fixed. The object's own name is still B.
    EXPECT_EQ(update.Query(Db::ukDelete)->DatabaseName(), "A") << "the dataset's name wins over the object's";
}

TEST_F(UpdateSQLTest, DatasetAndUpdateObjectForgetEachOtherWhenOneIsFreed) {
    auto dataset = std::make_unique<TZAVOQuery>(nullptr);
    auto update = std::make_unique<TZAVOUpdateSQL>(nullptr);
    EXPECT_EQ(update->DataSet(), nullptr);
    dataset->SetUpdateObject(update.get());
    EXPECT_EQ(dataset->UpdateObject(), update.get());
    EXPECT_EQ(update->DataSet(), dataset.get());
    // The dataset goes first here, and the object second below, so each side's pointer is checked
    // for being cleared by the other's end.
    dataset.reset();
    EXPECT_EQ(update->DataSet(), nullptr);

    dataset = std::make_unique<TZAVOQuery>(nullptr);
    dataset->SetUpdateObject(update.get());
    update.reset();
    EXPECT_EQ(dataset->UpdateObject(), nullptr);
}

TEST_F(UpdateSQLTest, AnOwnerFreesTheUpdateObjectWithItsQueries) {
    Rtl::TComponent owner(nullptr);
    auto* update = new TZAVOUpdateSQL(&owner);
    update->ModifySQL()->SetText("update T set NAME = :NAME");
    TZAVOQuery* query = update->Query(Db::ukModify);
    EXPECT_EQ(query->Owner(), update);
    // Only the update object counts here, as the query belongs to it and not to the outer owner.
    // Nothing is deleted by hand: the owner's destructor at the end of the scope frees the chain.
    EXPECT_EQ(owner.ComponentCount(), 1);
}

// --- the statements on each server

class ServerUpdateSQLTest : public ScratchTablesTest {
protected:
    void SetUp() override {
        ScratchTablesTest::SetUp();
        CreateTable("ZV_US", "ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(20)");
        for (int id = 1; id <= 3; ++id) Exec(*Db, "INSERT INTO ZV_US VALUES (" + std::to_string(id) + ", 'n')");
        Update = std::make_unique<TZAVOUpdateSQL>(nullptr);
        Update->ModifySQL()->SetText("update ZV_US set ID = :ID, NAME = :NAME where ID = :old_id");
        Update->InsertSQL()->SetText("insert into ZV_US (ID, NAME) values (:ID, :NAME)");
        Update->DeleteSQL()->SetText("delete from ZV_US where ID = :OLD_ID");
        Records = std::make_unique<TZAVOQuery>(nullptr);
        Records->SetDatabaseName("Srv");
        Records->SQL()->SetText("select ID, NAME from ZV_US order by ID");
        // Posted edits stay in the dataset, so a change the tests see in the table comes from
        // Apply or from a direct statement, not from Post.
        Records->SetCachedUpdates(true);
        Records->SetUpdateObject(Update.get());
        Records->Open();
    }
    void TearDown() override {
        // The dataset goes before the update object it refers to, and both before the base
        // teardown. Left to the destructors, they would outlive that teardown.
        Records.reset();
        Update.reset();
        ScratchTablesTest::TearDown();
    }
    // Reads the table through the connection, past the dataset and its cached changes. Each row
    // gives "ID=NAME " with a trailing space, so the expected strings end in one.
    std::string Rows() {
        std::unique_ptr<Db::TDataSet> rows;
        Db->SQLConnection()->Execute("select ID, NAME from ZV_US order by ID", nullptr, &rows);
        std::string out;
        for (; !rows->Eof(); rows->Next())
            out += rows->FieldByName("ID")->AsString() + "=" + rows->FieldByName("NAME")->AsString() + " ";
        return out;
    }

    std::unique_ptr<TZAVOUpdateSQL> Update;
    std::unique_ptr<TZAVOQuery> Records;
};

TEST_P(ServerUpdateSQLTest, ApplyRunsEachKindWithTheRecordsValues) {
    Records->Locate("ID", Variant(2), {});
    Records->Edit();
    Records->FieldByName("ID")->SetAsInteger(20);
    Records->FieldByName("NAME")->SetAsString("changed");
    Records->Post();
    // The record was 2 and is now 20, so this runs as set ID = 20, NAME = 'changed' where ID = 2.
    // With the new ID in the condition no row would match.
    Update->Apply(Db::ukModify);
    EXPECT_EQ(Rows(), "1=n 3=n 20=changed ");

    Records->AppendRecord({4, "added"});
    Update->Apply(Db::ukInsert);
    EXPECT_EQ(Rows(), "1=n 3=n 4=added 20=changed ");

    Records->Locate("ID", Variant(3), {});
    // Record 3 was never edited, so :OLD_ID is simply its present value, 3.
    Update->Apply(Db::ukDelete);
    EXPECT_EQ(Rows(), "1=n 4=added 20=changed ");
    EXPECT_EQ(Update->Query(Db::ukDelete)->RowsAffected(), 1);
}

TEST_P(ServerUpdateSQLTest, AStatementThatChangesNoSingleRowFails) {
    Records->Locate("ID", Variant(2), {});
    // The dataset still holds record 2, so both statements below look for a row that is gone and
    // affect none.
    Exec(*Db, "DELETE FROM ZV_US WHERE ID = 2");  // another user
    EXPECT_EQ(ErrorOf([&] { Update->Apply(Db::ukDelete); }), SUpdateFailed);
    EXPECT_EQ(ErrorOf([&] { Update->Apply(Db::ukModify); }), SUpdateFailed);

    // An insert with plain values adds one row or raises an error of its own. Selecting from the
    // table lets it succeed with no row, once row 3 is deleted below.
    Update->InsertSQL()->SetText("insert into ZV_US (ID, NAME) select ID + 100, NAME from ZV_US where ID = :ID");
    Records->Last();
    EXPECT_EQ(Records->FieldByName("ID")->AsInteger(), 3);
    Exec(*Db, "DELETE FROM ZV_US WHERE ID = 3");
    EXPECT_EQ(ErrorOf([&] { Update->Apply(Db::ukInsert); }), SUpdateFailed) << "an insert of no row";

    Update->ModifySQL()->SetText("update ZV_US set NAME = :NAME");
    // Without a condition the statement reaches the whole table, now just row 1. That row already
    // reads 'n' and is set to 'n', so it must count as affected even though its value stays the
    // same.
    EXPECT_EQ(ErrorOf([&] { Update->Apply(Db::ukModify); }), "") << "one row left";
    Exec(*Db, "INSERT INTO ZV_US VALUES (5, 'n')");
    EXPECT_EQ(ErrorOf([&] { Update->Apply(Db::ukModify); }), SUpdateFailed) << "two rows";
    // The count stays readable after the failure: rows 1 and 5 were both updated, and two is
    // refused just as none is.
    EXPECT_EQ(Update->Query(Db::ukModify)->RowsAffected(), 2);
}

TEST_P(ServerUpdateSQLTest, WithoutADataSetTheParametersStayAsTheyWere) {
    TZAVOUpdateSQL update(nullptr);
    // There is no dataset to supply a database name, so the object's own is used, and it must be
    // set before the query is first made.
    update.SetDatabaseName("Srv");
    update.ModifySQL()->SetText("update ZV_US set NAME = :NAME where ID = :OLD_ID");
    update.Query(Db::ukModify)->ParamByName("NAME")->SetAsString("given");
    update.Query(Db::ukModify)->ParamByName("OLD_ID")->SetAsInteger(3);
    // With no record to read from, Apply runs with the values given by hand, so only row 3 is
    // renamed.
    update.Apply(Db::ukModify);
    EXPECT_EQ(Rows(), "1=n 2=n 3=given ");
}

// Repeats the server tests for each entry of the backend list, so the one-row rule is checked
// against each driver's own row count.
INSTANTIATE_TEST_SUITE_P(Drivers, ServerUpdateSQLTest, ::testing::ValuesIn(Backends()), BackendName);

}  // namespace
