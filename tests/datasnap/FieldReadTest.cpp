// Field reads on a client dataset take the record's cells in place, while
// reads from the edit buffer go through variants. Both must give the same
// answers (values and errors) for every field type and every accessor.
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "datasnap/DBClient.h"
#include "db/DataSource.h"

using namespace Zavolant;
using namespace Zavolant::DataSnap;
using namespace Zavolant::Db;
using Rtl::Variant;

namespace {

// One field of the test dataset with the value its first row holds. SetUp builds the field
// definitions and both rows from this list, so a new entry here is covered by the fixture's loops
// at once.
struct Column {
    const char* Name;
    TFieldType Type;
    int Size;
    Variant Value;  // of the first row; the second row is all nulls
};

const std::vector<Column>& Columns() {
    // Built on the first call and shared afterwards. The order matters: SetUp adds definitions and
    // row values in this same order, and AppendRecord matches values to fields by position.
    static const std::vector<Column> columns = {
        {"I", ftInteger, 0, Variant(-42)},
        {"S16", ftSmallint, 0, Variant(7)},
        {"L", ftLargeint, 0, Variant(std::int64_t{9000000000})},
        {"F", ftFloat, 0, Variant(2.5)},
        {"C", ftCurrency, 0, Variant(12.25)},
        {"S", ftString, 20, Variant(" 17 ")},
        {"TXT", ftString, 20, Variant("True")},
        {"TS", ftTimeStamp, 0, Variant(Rtl::TDateTime(45418.5))},
        {"DT", ftDateTime, 0, Variant(Rtl::TDateTime(45418.25))},
        {"D", ftDate, 0, Variant(Rtl::TDateTime(45418.0))},
        {"B", ftBoolean, 0, Variant(true)},
        {"BCD", ftFMTBcd, 4, Variant(Rtl::TBcd::FromString("123.4500"))},
    };
    return columns;
}

// Every accessor of a field, each answer as text ("!" + message for an error).
std::vector<std::string> ReadAll(TField* F) {
    // Each read is a separate function so that one accessor raising does not stop the rest; the
    // answers stay in fixed positions, and two result lists can be compared element by element.
    // The Value entry includes the variant's type name, so a different kind with the same text
    // still counts as a difference.
    std::vector<std::function<std::string()>> reads = {
        [&] { return F->AsString(); },
        [&] { return std::to_string(F->AsInteger()); },
        [&] { return std::to_string(F->AsLargeInt()); },
        [&] { return Rtl::FloatToStr(F->AsFloat()); },
        [&] { return Rtl::FloatToStr(F->AsDateTime().Value); },
        [&] { return std::string(F->AsBoolean() ? "T" : "F"); },
        [&] { return Rtl::FloatToStr(F->AsCurrency().ToDouble()); },
        [&] { return F->AsBCD().ToString(); },
        [&] { Variant v = F->Value(); return v.TypeName() + ":" + v.AsString(); },
        [&] { return std::string(F->IsNull() ? "null" : "value"); },
        [&] {
            std::string scratch;
            // The view may point into scratch, so its text is copied into the result before
            // scratch goes out of scope.
            return "view:" + std::string(F->AsStringView(scratch));
        },
        [&] { return F->DisplayText(); },
    };
    std::vector<std::string> out;
    for (auto& read : reads) {
        try {
            out.push_back(read());
        } catch (const Rtl::Exception& e) {
            // The mark keeps an error apart from a string value with the same words. Only Rtl
            // exceptions become answers; any other kind leaves the function and fails the test.
            out.push_back("!" + e.Message());
        }
    }
    return out;
}

// Holds one dataset with a row of values and a row of nulls, rebuilt for each test, so tests may
// edit, filter or close it freely.
class FieldReads : public ::testing::Test {
protected:
    void SetUp() override {
        for (const Column& c : Columns()) {
            TFieldDef* def = Ds.FieldDefs()->Add(c.Name, c.Type, c.Size);
            if (c.Type == ftFMTBcd) def->SetPrecision(18);
        }
        Ds.CreateDataSet();
        std::vector<Variant> values, nulls;
        for (const Column& c : Columns()) {
            values.push_back(c.Value);
            nulls.push_back(Variant::Null());
        }
        Ds.AppendRecord(values);
        Ds.AppendRecord(nulls);
        // Folds the two appended rows into the base data, so the tests start from unmodified
        // records. The null OldValue expected after a later edit of row 2 relies on this.
        Ds.MergeChangeLog();
    }
    TClientDataSet Ds{nullptr};
};

TEST_F(FieldReads, InPlaceAndEditBufferReadsAgree) {
    // Record numbers start at 1: row 1 has the values, row 2 the nulls.
    for (int row = 1; row <= 2; ++row) {
        Ds.SetRecNo(row);
        for (const Column& c : Columns()) {
            TField* f = Ds.FieldByName(c.Name);
            SCOPED_TRACE(std::string(c.Name) + " row " + std::to_string(row));
            std::vector<std::string> browse = ReadAll(f);
            // Edit moves reads to the edit buffer without changing a value, so the same list must
            // come back. Cancel then returns to browsing; without it the next field's first read
            // would not be in place.
            Ds.Edit();
            EXPECT_EQ(ReadAll(f), browse);
            Ds.Cancel();
        }
    }
}

TEST_F(FieldReads, InPlaceReadsFollowTheCursorAndEdits) {
    // The two field pointers are fetched once and kept through moves and edits, so each read has
    // to find the current record's cell anew.
    TField* i = Ds.FieldByName("I");
    TField* s = Ds.FieldByName("S");
    Ds.First();
    EXPECT_EQ(i->AsInteger(), -42);
    Ds.Next();
    EXPECT_TRUE(i->IsNull());
    EXPECT_EQ(s->AsString(), "");
    Ds.Edit();
    s->SetAsString("new");
    i->SetAsInteger(5);
    Ds.Post();
    EXPECT_EQ(s->AsString(), "new");
    EXPECT_EQ(i->AsInteger(), 5);
    // The row was all nulls when the log was merged, so its old value is still null though the
    // posted value is 5.
    EXPECT_TRUE(i->OldValue().IsNull());
    Ds.Next();  // past the last record: the fields still show the last one
    EXPECT_TRUE(Ds.Eof());
    EXPECT_EQ(i->AsInteger(), 5);
    Ds.Close();
    EXPECT_TRUE(Ds.FieldDefs()->Count() > 0);
}

// A view reads what AsString reads; where the record holds the text or the
// bytes (browsing), it points there and copies nothing.
TEST_F(FieldReads, ViewsReadWhatAsStringReadsWithoutACopyWhileBrowsing) {
    // The shared columns include no memo or blob, so a second dataset supplies them, again with a
    // null row after the filled one.
    TClientDataSet blobs(nullptr);
    blobs.FieldDefs()->Add("S", ftString, 20);
    blobs.FieldDefs()->Add("M", ftMemo, 0);
    blobs.FieldDefs()->Add("B", ftBlob, 0);
    blobs.CreateDataSet();
    // The explicit length of 4 keeps the zero byte and what follows; without it the string would
    // end after "a".
    const std::string bytes("a\0b\xff", 4);
    blobs.AppendRecord({Variant("text"), Variant("memo text"), Variant(Rtl::TBytes(bytes.begin(), bytes.end()))});
    blobs.AppendRecord({Variant::Null(), Variant::Null(), Variant::Null()});
    blobs.MergeChangeLog();
    for (TClientDataSet* ds : {&Ds, &blobs}) {
        for (int row = 1; row <= 2; ++row) {
            ds->SetRecNo(row);
            for (TField* f : *ds->Fields()) {
                SCOPED_TRACE(f->FieldName() + " row " + std::to_string(row));
                // Fresh for each field, so text left by an earlier read cannot upset the emptiness
                // check below.
                std::string scratch;
                EXPECT_EQ(std::string(f->AsStringView(scratch)), f->AsString());
                // Only strings and blobs are held to the no-copy rule; other types, such as
                // numbers, may build their text in scratch. The check comes before Edit because
                // reads from the edit buffer may use scratch too.
                if (f->DataType() == ftString || f->IsBlob()) {
                    EXPECT_TRUE(scratch.empty());
                }
                ds->Edit();
                EXPECT_EQ(std::string(f->AsStringView(scratch)), f->AsString());
                ds->Cancel();
            }
        }
    }
    // The loop left this dataset on its null row, so the cursor goes back to the row with the
    // bytes.
    blobs.First();
    std::string scratch;
    EXPECT_EQ(blobs.FieldByName("B")->AsStringView(scratch), bytes);
}

// After each operation the fields show the record the cursor stands on now,
// also where the cursor's position stayed the same.
TEST(FieldReadsAfterChanges, ShowTheCurrentVersionOfTheCurrentRecord) {
    struct Case {
        const char* Name;
        std::function<void(TClientDataSet&)> Op;
        const char* Current;  // ID and NAME under the cursor afterwards
        const char* All;      // every row, in view order
    };
    auto setName = [](TClientDataSet& D, const char* V) {
        D.Edit();
        D.FieldByName("NAME")->SetAsString(V);
        D.Post();
    };
    // Edits the first record and reads it, so that the read before the step is of the edited version.
    auto edited = [&](std::function<void(TClientDataSet&)> Then) {
        // Captures by copy because the returned function runs after the parameter Then is gone.
        return [=](TClientDataSet& D) {
            setName(D, "x");
            EXPECT_EQ(D.FieldByName("NAME")->AsString(), "x");
            Then(D);
        };
    };
    // Sorted by name the cursor starts on 1a; renaming it to "q" moves it behind 2b and 3c, and
    // the cursor must follow it to 1q.
    auto reorder = [&](TClientDataSet& D) {
        D.SetIndexFieldNames("NAME");
        D.Last();
        D.First();
        setName(D, "q");
    };
    // Expected texts join ID and NAME. In "merge then edit", for instance, "x" becomes base data
    // and the next edit gives 1y; after "delete" the cursor stands on 2b; "insert" puts 9z ahead
    // of 1a, where the cursor stood.
    const std::vector<Case> cases = {
        {"post", [&](TClientDataSet& D) { setName(D, "x"); }, "1x", "1x,2b,3c"},
        {"post unlogged", [&](TClientDataSet& D) { D.SetLogChanges(false); setName(D, "x"); }, "1x", "1x,2b,3c"},
        {"cancel updates", edited([](TClientDataSet& D) { D.CancelUpdates(); }), "1a", "1a,2b,3c"},
        {"revert record", edited([](TClientDataSet& D) { D.RevertRecord(); }), "1a", "1a,2b,3c"},
        {"undo", edited([](TClientDataSet& D) { D.UndoLastChange(true); }), "1a", "1a,2b,3c"},
        {"merge then edit", edited([&](TClientDataSet& D) { D.MergeChangeLog(); setName(D, "y"); }), "1y", "1y,2b,3c"},
        {"delete", [](TClientDataSet& D) { D.Delete(); }, "2b", "2b,3c"},
        {"insert", [](TClientDataSet& D) { D.InsertRecord({9, "z"}); }, "9z", "9z,1a,2b,3c"},
        {"index", reorder, "1q", "2b,3c,1q"},
        {"empty and append", [](TClientDataSet& D) { D.EmptyDataSet(); D.AppendRecord({7, "n"}); }, "7n", "7n"},
        {"status filter", [](TClientDataSet& D) { D.Delete(); D.SetStatusFilter({usDeleted}); }, "1a", "1a"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TClientDataSet d(nullptr);
        d.FieldDefs()->Add("ID", ftInteger);
        d.FieldDefs()->Add("NAME", ftString, 10);
        d.CreateDataSet();
        for (auto [id, name] : {std::pair{1, "a"}, {2, "b"}, {3, "c"}}) d.AppendRecord({id, name});
        d.MergeChangeLog();
        d.First();
        // Reads the field before the operation, so an answer kept from the old position would show
        // up afterwards.
        EXPECT_EQ(d.FieldByName("NAME")->AsString(), "a");
        c.Op(d);
        // Checked before the walk below, since First would move the cursor and hide a stale read.
        EXPECT_EQ(d.FieldByName("ID")->AsString() + d.FieldByName("NAME")->AsString(), c.Current);
        std::string all;
        for (d.First(); !d.Eof(); d.Next())
            all += (all.empty() ? "" : ",") + d.FieldByName("ID")->AsString() + d.FieldByName("NAME")->AsString();
        EXPECT_EQ(all, c.All);
    }
}

TEST_F(FieldReads, FilterHandlersReadTheRecordTheyJudge) {
    // While the filter runs, fields must show the candidate record, not the one under the cursor.
    // Row 1 holds -42 and is turned down, row 2 is null and passes, so exactly one null S is
    // collected.
    Ds.OnFilterRecord = [](TDataSet* D, bool& Accept) { Accept = D->FieldByName("I")->IsNull(); };
    Ds.SetFiltered(true);
    std::vector<bool> nulls;
    for (Ds.First(); !Ds.Eof(); Ds.Next()) nulls.push_back(Ds.FieldByName("S")->IsNull());
    EXPECT_EQ(nulls, std::vector<bool>{true});
}

TEST_F(FieldReads, ScrollingStillTellsDataLinksAndEvents) {
    TDataSource source(nullptr);
    source.SetDataSet(&Ds);
    struct Link : TDataLink {
        int Scrolls = 0, Checks = 0;
        void DataSetScrolled(int) override { ++Scrolls; }
        void CheckBrowseMode() override { ++Checks; }
    } link;
    link.SetDataSource(&source);
    int before = 0, after = 0;
    Ds.BeforeScroll = [&](TDataSet*) { ++before; };
    Ds.AfterScroll = [&](TDataSet*) { ++after; };
    Ds.First();
    // Clears what attaching the link and calling First may have counted, so the numbers below come
    // from Next alone.
    before = after = link.Scrolls = link.Checks = 0;
    Ds.Next();
    Ds.Next();  // at the end: no move, but the events and notices still come
    EXPECT_EQ(before, 2);
    EXPECT_EQ(after, 2);
    EXPECT_EQ(link.Checks, 2);
    EXPECT_EQ(link.Scrolls, 2);
    // The browse-mode check still runs and reaches 3, while the scroll count stays at 2.
    Ds.Next();  // already at the end: nothing scrolls
    EXPECT_EQ(link.Checks, 3);
    EXPECT_EQ(link.Scrolls, 2);
    link.SetDataSource(nullptr);
}

}  // namespace
