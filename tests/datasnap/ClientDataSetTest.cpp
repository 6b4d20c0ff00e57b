// Client datasets on their own: rows made with CreateDataSet, edited,
// logged, merged, cancelled, searched, ordered and saved.
#include <unistd.h>

#include <sstream>

#include <gtest/gtest.h>

#include "datasnap/DBClient.h"
#include "db/DataSource.h"
#include "db/FieldClasses.h"
#include "fixtures/TempDir.h"

using namespace Zavolant;
using namespace Zavolant::DataSnap;
using namespace Zavolant::Db;
using Rtl::Variant;

namespace {

// ID integer, NAME string(20): rows 1 a, 2 b, 3 c, change log empty.
std::unique_ptr<TClientDataSet> MakeDataSet() {
    // No component owns the dataset, so the returned pointer is its sole owner.
    auto ds = std::make_unique<TClientDataSet>(nullptr);
    ds->FieldDefs()->Add("ID", ftInteger, 0, true);
    ds->FieldDefs()->Add("NAME", ftString, 20);
    ds->CreateDataSet();
    for (auto [id, name] : {std::pair{1, "a"}, {2, "b"}, {3, "c"}}) ds->AppendRecord({id, name});
    // Turns the three appends into plain records. Without this each test would start with three
    // pending inserts, and CancelUpdates would leave no rows.
    ds->MergeChangeLog();
    return ds;
}

// Joins ID and NAME of each visible row, as in "1a,2b,3c", in the order and under the filter now
// set. It leaves the cursor at the end, so a caller that needs a certain record must locate it
// afterwards.
std::string Rows(TDataSet& Ds) {
    std::string out;
    for (Ds.First(); !Ds.Eof(); Ds.Next()) {
        if (!out.empty()) out += ",";
        out += Ds.FieldByName("ID")->AsString() + Ds.FieldByName("NAME")->AsString();
    }
    return out;
}

// Unassigned is tested before Null so that "no new value" and "set to Null" stay apart in the
// expected strings.
std::string Show(const Variant& V) { return V.IsEmpty() ? "~" : V.IsNull() ? "-" : V.AsString(); }

// Each delta record as kind:ID:old NAME>new NAME (~ Unassigned, - Null).
std::vector<std::string> DeltaRows(const TDataPacket& Delta) {
    // The packet is loaded into a scratch dataset, so walking it moves no cursor of the dataset
    // under test.
    TClientDataSet d(nullptr);
    // Deleted records are hidden by default, so the three kinds of change are asked for by name.
    d.SetStatusFilter({usModified, usInserted, usDeleted});
    d.SetData(Delta);
    std::vector<std::string> out;
    for (d.First(); !d.Eof(); d.Next()) {
        // "D" needs no test of its own, since the status filter lets only these three kinds
        // through.
        const char* kind = d.UpdateStatus() == usModified ? "M" : d.UpdateStatus() == usInserted ? "I" : "D";
        TField* name = d.FieldByName("NAME");
        // After "E2x" this gives "M:2:b>x". An insert has a Null old value and a delete an
        // Unassigned new one, hence "I:4:->d" and "D:1:a>~".
        out.push_back(std::string(kind) + ":" + d.FieldByName("ID")->AsString() + ":" + Show(name->OldValue()) + ">" +
                      Show(name->NewValue()));
    }
    return out;
}

// Returns void because ASSERT_TRUE needs it. A failed assertion leaves only this function, and the
// calling test goes on with the remaining operations not done.
void RunOps(TClientDataSet& Ds, const std::string& Ops) {
    // Ops: "E2x" edit ID 2 to NAME x, "I4d" append ID 4 NAME d, "D1" delete ID 1; blank separated.
    std::istringstream in(Ops);
    std::string op;
    while (in >> op) {
        // One character holds the ID, so operations reach IDs 0 to 9 only: "I4d" gives id 4, and
        // the name starts at index 2.
        int id = op[1] - '0';
        switch (op[0]) {
            case 'E':
                // Edit and Delete work on the current record, so the cursor has to be placed
                // first.
                ASSERT_TRUE(Ds.Locate("ID", id, {})) << op;
                Ds.Edit();
                Ds.FieldByName("NAME")->SetAsString(op.substr(2));
                Ds.Post();
                break;
            case 'I': Ds.AppendRecord({id, op.substr(2)}); break;
            case 'D':
                ASSERT_TRUE(Ds.Locate("ID", id, {})) << op;
                Ds.Delete();
                break;
        }
    }
}

// Delta lists the expected records in log order. The result of cancelling needs no field, as it is
// the starting rows in every case.
struct ChangeLogCase {
    const char* Ops;
    std::vector<std::string> Delta;
    const char* AfterMerge;
};

class ChangeLogRules : public ::testing::TestWithParam<ChangeLogCase> {};

TEST_P(ChangeLogRules, DeltaMergeAndCancel) {
    const ChangeLogCase& c = GetParam();
    // Merging and cancelling both use up the log, so each gets a fresh dataset with the same
    // operations run on it.
    for (bool merge : {true, false}) {
        auto ds = MakeDataSet();
        RunOps(*ds, c.Ops);
        // The delta must be read before the merge or cancel below empties it.
        EXPECT_EQ(c.Delta, DeltaRows(ds->Delta().Packet)) << c.Ops;
        if (merge) {
            ds->MergeChangeLog();
            EXPECT_EQ(c.AfterMerge, Rows(*ds)) << c.Ops;
            EXPECT_TRUE(DeltaRows(ds->Delta().Packet).empty());
        } else {
            ds->CancelUpdates();
            EXPECT_EQ("1a,2b,3c", Rows(*ds)) << c.Ops;  // exactly as fetched, in place
        }
        EXPECT_EQ(0, ds->ChangeCount());
    }
}

// The log holds one net record per row. "E2x E2y" gives a single b>y, and "I4d D4" leaves nothing.
// "E2x E2b" keeps its record although the name is back to b, with the new value Unassigned because
// it equals the old. "E1x D1" reports the original a, not x. In the last case the second edit of
// ID 3 stays in the place of the first, ahead of the delete and the insert.
INSTANTIATE_TEST_SUITE_P(
    Table, ChangeLogRules,
    ::testing::Values(ChangeLogCase{"E2x", {"M:2:b>x"}, "1a,2x,3c"},
                      ChangeLogCase{"E2x E2y", {"M:2:b>y"}, "1a,2y,3c"},
                      ChangeLogCase{"E2x E2b", {"M:2:b>~"}, "1a,2b,3c"},
                      ChangeLogCase{"I4d", {"I:4:->d"}, "1a,2b,3c,4d"},
                      ChangeLogCase{"I4d E4e", {"I:4:->e"}, "1a,2b,3c,4e"},
                      ChangeLogCase{"I4d D4", {}, "1a,2b,3c"},
                      ChangeLogCase{"D1", {"D:1:a>~"}, "2b,3c"},
                      ChangeLogCase{"E1x D1", {"D:1:a>~"}, "2b,3c"},
                      ChangeLogCase{"D2 I4d", {"D:2:b>~", "I:4:->d"}, "1a,3c,4d"},
                      ChangeLogCase{"E3x D1 I4d E3y", {"M:3:c>y", "D:1:a>~", "I:4:->d"}, "2b,3y,4d"}));

TEST(ClientDataSet, UndoRevertAndStatus) {
    auto ds = MakeDataSet();
    RunOps(*ds, "E1x D2 I4d");
    EXPECT_EQ(3, ds->ChangeCount());
    EXPECT_TRUE(ds->UpdatesPending());
    // RunOps left the cursor on the appended record, while the status and old values below belong
    // to the current one.
    ASSERT_TRUE(ds->Locate("ID", 1, {}));
    EXPECT_EQ(usModified, ds->UpdateStatus());
    EXPECT_EQ("a", ds->FieldByName("NAME")->OldValue().AsString());
    EXPECT_EQ("x", ds->FieldByName("NAME")->NewValue().AsString());
    EXPECT_TRUE(ds->FieldByName("ID")->NewValue().IsEmpty());  // unchanged

    // A deleted record stays in the log with its values until merged or undone, so it can still be
    // shown.
    ds->SetStatusFilter({usDeleted});
    EXPECT_EQ("2b", Rows(*ds));
    ds->SetStatusFilter({});

    // Undo takes the newest change first, so the three operations come back in reverse: insert,
    // delete, then the edit.
    EXPECT_TRUE(ds->UndoLastChange(true));  // the insert
    EXPECT_EQ("1x,3c", Rows(*ds));
    EXPECT_TRUE(ds->UndoLastChange(true));  // the delete: back in its place
    EXPECT_EQ("1x,2b,3c", Rows(*ds));
    // Rows ran to the end of the dataset, and RevertRecord acts on the current record only.
    ASSERT_TRUE(ds->Locate("ID", 1, {}));
    ds->RevertRecord();
    EXPECT_EQ("1a,2b,3c", Rows(*ds));
    // The revert took the last entry out of the log, so there is nothing left to undo and the
    // result is false.
    EXPECT_FALSE(ds->UndoLastChange(true));
    EXPECT_EQ(0, ds->ChangeCount());
}

// An empty set does not mean "no rows": it is the normal view, with all but the deleted records.
// Naming all four statuses is what adds 2b to it.
TEST(ClientDataSet, StatusFilterShowsOnlyThoseRecords) {
    const struct {
        TUpdateStatusSet Filter;
        const char* Rows;
    } cases[] = {
        {{}, "1x,3c,4d"},
        {{usModified}, "1x"},
        {{usInserted}, "4d"},
        {{usDeleted}, "2b"},
        {{usUnmodified}, "3c"},
        {{usModified, usInserted, usDeleted}, "1x,2b,4d"},
        {{usUnmodified, usModified, usInserted, usDeleted}, "1x,2b,3c,4d"},
    };
    auto ds = MakeDataSet();
    // Leaves one record of each status: 1 modified, 2 deleted, 3 unmodified, 4 inserted.
    RunOps(*ds, "E1x D2 I4d");
    for (const auto& c : cases) {
        ds->SetStatusFilter(c.Filter);
        EXPECT_EQ(c.Rows, Rows(*ds)) << c.Rows;
    }
    // Merged, the changes are plain records again.
    ds->SetStatusFilter({usUnmodified});
    // Before the merge this filter shows 3c alone. Afterwards 1x and 4d count as unmodified too,
    // and the deleted 2b is gone for good.
    ds->MergeChangeLog();
    EXPECT_EQ("1x,3c,4d", Rows(*ds));
}

TEST(ClientDataSet, WithoutLogChangesNothingIsLogged) {
    auto ds = MakeDataSet();
    // Switched off only after MakeDataSet has merged, so the log is empty here and stays so.
    ds->SetLogChanges(false);
    RunOps(*ds, "E1x D2 I4d");
    EXPECT_EQ(0, ds->ChangeCount());
    EXPECT_EQ("1x,3c,4d", Rows(*ds));
    // With nothing logged there is no earlier state to return to, so cancelling keeps the edited
    // rows.
    ds->CancelUpdates();
    EXPECT_EQ("1x,3c,4d", Rows(*ds));
}

TEST(ClientDataSet, EmptyDataSetAndFieldDefsKeptWhenClosed) {
    auto ds = MakeDataSet();
    RunOps(*ds, "E1x");
    // Drops the rows and the pending edit together but leaves the dataset open.
    ds->EmptyDataSet();
    EXPECT_TRUE(ds->Active());
    EXPECT_EQ(0, ds->RecordCount());
    EXPECT_EQ(0, ds->ChangeCount());
    ds->Close();
    // The definitions outlive Close, so CreateDataSet can build the same two columns again without
    // adding them anew.
    EXPECT_EQ(2, ds->FieldDefs()->Count());
    ds->CreateDataSet();
    EXPECT_EQ(0, ds->RecordCount());
}

TEST(ClientDataSet, ReadOnlyRefusesEdits) {
    auto ds = MakeDataSet();
    // Set after the rows are in, because appending is refused from here on.
    ds->SetReadOnly(true);
    EXPECT_THROW(ds->Edit(), EDatabaseError);
    EXPECT_THROW(ds->Append(), EDatabaseError);
    EXPECT_THROW(ds->Delete(), EDatabaseError);
}

TEST(ClientDataSet, IndexOrderAndLocate) {
    auto ds = MakeDataSet();
    // ID 9 goes in before 5, so insertion order differs from ID order and the checks below can
    // tell them apart.
    RunOps(*ds, "I9a I5z");
    // The second field settles ties: both 1a and 9a have the name a, and ID puts 1 first.
    ds->SetIndexFieldNames("NAME;ID");
    EXPECT_EQ("1a,9a,2b,3c,5z", Rows(*ds));
    ds->AppendRecord({7, "b"});  // a new record takes its place in the order
    EXPECT_EQ("1a,9a,2b,7b,3c,5z", Rows(*ds));

    ds->IndexDefs()->Add("ByNameDesc", "NAME", {ixDescending});
    // Choosing an index by name clears IndexFieldNames. Only NAME is descending here: rows with
    // equal names still come with the lower ID first, 2b before 7b.
    ds->SetIndexName("ByNameDesc");
    EXPECT_EQ("", ds->IndexFieldNames());
    EXPECT_EQ("5z,3c,2b,7b,1a,9a", Rows(*ds));
    ds->SetIndexName("NoSuchIndex");  // kept, orders nothing
    EXPECT_EQ("NoSuchIndex", ds->IndexName());
    EXPECT_EQ("1a,2b,3c,9a,5z,7b", Rows(*ds));

    ds->SetIndexFieldNames("ID");
    EXPECT_TRUE(ds->Locate("ID", 5, {}));
    EXPECT_EQ("z", ds->FieldByName("NAME")->AsString());
    EXPECT_FALSE(ds->Locate("ID", 4, {}));
    EXPECT_EQ("z", ds->FieldByName("NAME")->AsString());  // cursor stays
    // Both 2b and 7b match when case is ignored. The order is by ID now, so the search stops at 2.
    EXPECT_TRUE(ds->Locate("NAME", "B", {loCaseInsensitive}));
    EXPECT_EQ(2, ds->FieldByName("ID")->AsInteger());
    // Lookup returns a value without moving the cursor, and Null when no row matches. The last
    // check finds the cursor still on ID 2.
    EXPECT_EQ("c", ds->Lookup("ID", 3, "NAME").AsString());
    EXPECT_TRUE(ds->Lookup("ID", 42, "NAME").IsNull());
    EXPECT_EQ(2, ds->FieldByName("ID")->AsInteger());
}

TEST(ClientDataSet, FilterAndRecordCount) {
    auto ds = MakeDataSet();
    RunOps(*ds, "I4b");
    ds->SetFilter("NAME = 'b'");
    ds->SetFiltered(true);
    EXPECT_EQ("2b,4b", Rows(*ds));
    // RecordCount counts the rows that pass the filter, two of the four, and not those stored.
    EXPECT_EQ(2, ds->RecordCount());
    ds->SetFiltered(false);
    EXPECT_EQ(4, ds->RecordCount());
}

TEST(ClientDataSet, MasterDetailShowsMatchingRows) {
    auto master = MakeDataSet();
    TClientDataSet detail(nullptr);
    detail.FieldDefs()->Add("MASTER_ID", ftInteger);
    detail.FieldDefs()->Add("ITEM", ftString, 10);
    detail.CreateDataSet();
    // Master 1 gets two rows, p and r, and master 2 gets one, q, so the count alone shows which
    // master is current.
    for (auto [m, item] : {std::pair{1, "p"}, {2, "q"}, {1, "r"}}) detail.AppendRecord({m, item});
    TDataSource source(nullptr);
    source.SetDataSet(master.get());
    // Index fields and master fields pair up by position: detail MASTER_ID is matched with master
    // ID.
    detail.SetIndexFieldNames("MASTER_ID");
    detail.SetMasterFields("ID");
    detail.SetMasterSource(&source);
    master->First();
    EXPECT_EQ(2, detail.RecordCount());
    master->Next();
    EXPECT_EQ(1, detail.RecordCount());
    EXPECT_EQ("q", detail.FieldByName("ITEM")->AsString());
    // The source is declared after the detail and so destroyed before it. Detaching ends the link
    // while both still exist.
    detail.SetMasterSource(nullptr);
}

// Every field type a packet holds, through a file and back.
TEST(ClientDataSet, SaveAndLoadRoundTripKeepsValuesAndChangeLog) {
    Testing::TempDir dir;
    TClientDataSet ds(nullptr);
    struct Column {
        const char* Name;
        TFieldType Type;
        int Size;
        Variant Value;
    };
    Rtl::TBcd bcd = Rtl::TBcd::FromString("-123.4500");
    // Values that a careless conversion would change: text with a tab, quotes and a line break
    // that XML must escape, a 64-bit integer of 2^53 + 1 that a double cannot hold, a time of 1234
    // milliseconds past midnight, bytes including 0 and 255, and a Null.
    std::vector<Column> columns = {
        {"S", ftString, 30, "tab\there & \"quoted\"\r\nline"},
        {"I", ftInteger, 0, -2147483647},
        {"SI", ftSmallint, 0, -123},
        {"L", ftLargeint, 0, std::int64_t{9007199254740993}},
        {"B", ftBoolean, 0, true},
        {"F", ftFloat, 0, 0.1},
        {"C", ftCurrency, 0, 12.5},
        {"D", ftBCD, 4, bcd},
        {"DA", ftDate, 0, Rtl::TDateTime(46000.0)},
        {"TI", ftTime, 0, Rtl::TDateTime(0.5)},
        {"DT", ftDateTime, 0, Rtl::TDateTime(46000.25)},
        {"TS", ftTimeStamp, 0, Rtl::TDateTime(46000.0 + 1234.0 / 86400000.0)},
        {"M", ftMemo, 0, "memo text"},
        {"BL", ftBlob, 0, Rtl::TBytes{0, 1, 2, 255}},
        {"N", ftInteger, 0, Variant::Null()},
    };
    for (const Column& c : columns) {
        TFieldDef* def = ds.FieldDefs()->Add(c.Name, c.Type, c.Size);
        if (c.Type == ftBCD) def->SetPrecision(12);
    }
    ds.CreateDataSet();
    ds.Append();
    for (const Column& c : columns) ds.FieldByName(c.Name)->SetValue(c.Value);
    ds.Post();
    // Makes the full row a plain record, so the next append is the only pending change the file
    // carries.
    ds.MergeChangeLog();
    ds.Append();
    ds.FieldByName("I")->SetAsInteger(2);
    ds.Post();  // a pending insert travels with the file
    const std::string file = dir.File("all.xml");
    ds.SaveToFile(file, dfXMLUTF8);

    TClientDataSet back(nullptr);
    back.LoadFromFile(file);
    ASSERT_TRUE(back.Active());
    EXPECT_EQ(2, back.RecordCount());
    EXPECT_EQ(1, back.ChangeCount());
    back.First();
    for (const Column& c : columns) {
        Variant v = back.FieldByName(c.Name)->Value();
        EXPECT_TRUE(v == c.Value) << c.Name << ": " << v.AsString();
    }
    // Checks the text as well, so that the four decimals of the scale survive with their trailing
    // zeros.
    EXPECT_EQ("-123.4500", back.FieldByName("D")->AsBCD().ToString());
    // Cancelling in the loaded dataset removes the second row, which shows that the file kept it
    // as an insert and not as plain data.
    back.CancelUpdates();
    EXPECT_EQ(1, back.RecordCount());
}

TEST(ClientDataSet, BadFilesLeaveTheDataSetAsItWas) {
    Testing::TempDir dir;
    auto ds = MakeDataSet();
    // A pending edit lets the checks see that a failed load spares the change log as well as the
    // rows.
    RunOps(*ds, "E2x");
    struct Bad {
        const char* Name;
        const char* Content;
    };
    // Three ways to fail: no XML at all, well-formed XML with another root, and a data packet that
    // breaks off in its metadata.
    for (const Bad& b : {Bad{"text.xml", "this is not xml"}, Bad{"other.xml", "<?xml version=\"1.0\"?><ROOT/>"},
                         Bad{"cut.xml", "<DATAPACKET Version=\"2.0\"><METADATA><FIELDS>"}}) {
        Testing::WriteWholeFile(dir.File(b.Name), b.Content);
        EXPECT_THROW(ds->LoadFromFile(dir.File(b.Name)), EDatabaseError) << b.Name;
        EXPECT_TRUE(ds->Active());
        EXPECT_EQ("1a,2x,3c", Rows(*ds)) << b.Name;
        EXPECT_EQ(1, ds->ChangeCount());
    }
    EXPECT_THROW(ds->LoadFromFile(dir.File("missing.xml")), EDatabaseError);
    EXPECT_EQ("1a,2x,3c", Rows(*ds));

    std::stringstream bad("<nope/>");
    EXPECT_THROW(ds->LoadFromStream(bad), EDatabaseError);
    std::stringstream good;
    // Saved after all the failed loads, so the copy also shows that the dataset is still fit to be
    // written.
    ds->SaveToStream(good);
    TClientDataSet copy(nullptr);
    copy.LoadFromStream(good);
    EXPECT_EQ("1a,2x,3c", Rows(copy));
}

TEST(ClientDataSet, OpenFromFileNameAndCloneCursor) {
    Testing::TempDir dir;
    auto ds = MakeDataSet();
    ds->SaveToFile(dir.File("rows.xml"));
    TClientDataSet other(nullptr);
    other.SetFileName(dir.File("rows.xml"));
    other.Open();
    EXPECT_EQ("1a,2b,3c", Rows(other));
    other.Close();
    other.SetFileName("");
    // With neither a file name nor data there is nothing to open from.
    EXPECT_THROW(other.Open(), EDatabaseError);

    ds->SetIndexFieldNames("NAME");
    // By NAME this row comes last, by ID it would come first, so its place in the clone shows
    // which order was taken over.
    RunOps(*ds, "I0z");
    TClientDataSet clone(nullptr);
    // With both flags false the clone takes the index of its source, and it sees the pending
    // insert as a change too.
    clone.CloneCursor(ds.get(), false, false);
    EXPECT_EQ("1a,2b,3c,0z", Rows(clone));
    EXPECT_EQ("NAME", clone.IndexFieldNames());
    EXPECT_EQ(1, clone.ChangeCount());
}

// Saving to a name that another user planted as a link fails with the
// database error and leaves the linked file as it was; an own link is
// followed.
TEST(ClientDataSet, SaveToFileFollowsOnlyLinksOfItsOwnUser) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a link another owner";
    Testing::TempDir dir;
    auto ds = MakeDataSet();
    const std::string victim = dir.File("victim.txt"), planted = dir.File("planted.xml"), own = dir.File("own.xml");
    Testing::WriteWholeFile(victim, "kept\n");
    Testing::MakeSymlink(victim, planted, Testing::OtherUserId);
    // Written as try and catch because the message is checked as well as the type. FAIL leaves the
    // test if the save goes through.
    try {
        ds->SaveToFile(planted);
        FAIL() << "no error";
    } catch (const EDatabaseError& e) {
        EXPECT_NE(std::string::npos, e.Message().find("another user")) << e.Message();
    }
    EXPECT_EQ("kept\n", Testing::ReadWholeFile(victim));

    Testing::MakeSymlink(victim, own, ::geteuid());
    ds->SaveToFile(own);
    TClientDataSet back(nullptr);
    // Reads the target and not the link: the rows are found there only if the save wrote through
    // the link instead of replacing it.
    back.LoadFromFile(victim);
    EXPECT_EQ("1a,2b,3c", Rows(back));
}

// The error report as the Data Pump keeps it: persistent fields, no change
// log, emptied and filled again, saved as an XML data packet in UTF-8.
TEST(ClientDataSet, ReportSavedWithTheExpectedShape) {
    Testing::TempDir dir;
    TClientDataSet report(nullptr);
    for (const char* name : {"OBJECT", "OPERATION"}) {
        // The report is passed as owner and frees the field, so nothing is deleted here.
        auto* f = new TStringField(&report);
        f->SetFieldName(name);
        f->SetSize(30);
        f->SetDataSet(&report);
    }
    auto* error = new TMemoField(&report);
    error->SetFieldName("ERROR");
    error->SetSize(200);
    error->SetDataSet(&report);
    // No field definitions were added: the columns come from the three persistent fields, in the
    // order they were attached.
    report.CreateDataSet();
    report.SetLogChanges(false);
    report.AppendRecord({"OLD", "APPEND", "gone"});
    report.EmptyDataSet();  // a second run starts empty
    report.AppendRecord({"CUSTOMER", "BATCH", "violation of PRIMARY KEY\r\nID=7\r\n"});
    report.AppendRecord({"ORDERS", "UPDATE", "x < y & \"z\""});
    EXPECT_EQ(0, report.ChangeCount());
    report.SaveToFile(dir.File("report.xml"), dfXMLUTF8);

    const std::string xml = Testing::ReadWholeFile(dir.File("report.xml"));
    auto at = [&](const std::string& Part) { return xml.find(Part); };
    EXPECT_EQ(0u, at("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"));
    EXPECT_NE(std::string::npos, at("<DATAPACKET Version=\"2.0\"><METADATA><FIELDS>"));
    const std::size_t object = at("<FIELD attrname=\"OBJECT\" fieldtype=\"string\" WIDTH=\"30\"/>");
    const std::size_t operation = at("<FIELD attrname=\"OPERATION\" fieldtype=\"string\" WIDTH=\"30\"/>");
    const std::size_t memo = at("<FIELD attrname=\"ERROR\" fieldtype=\"bin.hex\" SUBTYPE=\"Text\"");
    // A text not found gives npos, the largest value, which would satisfy operation < memo below.
    // So the memo field is checked to be present first.
    ASSERT_NE(std::string::npos, memo);
    EXPECT_LT(object, operation);
    EXPECT_LT(operation, memo);
    EXPECT_LT(memo, at("</FIELDS><PARAMS/></METADATA><ROWDATA>"));
    // The line breaks must be written as character references, since an XML reader turns raw ones
    // inside an attribute into blanks.
    EXPECT_NE(std::string::npos,
              at("<ROWDATA><ROW OBJECT=\"CUSTOMER\" OPERATION=\"BATCH\" "
                 "ERROR=\"violation of PRIMARY KEY&#013;&#010;ID=7&#013;&#010;\"/>"
                 "<ROW OBJECT=\"ORDERS\" OPERATION=\"UPDATE\" ERROR=\"x &lt; y &amp; &quot;z&quot;\"/></ROWDATA>"));
    EXPECT_EQ(std::string::npos, at("OLD"));
    // With the log off the rows carry no change state, so the attribute for it must not appear.
    EXPECT_EQ(std::string::npos, at("RowState"));
}

}  // namespace
