// Navigation, editing, calculated fields, filters and searching, through the
// in-memory test dataset.
#include <gtest/gtest.h>

#include "MemDataSet.h"

using namespace Zavolant;
using namespace Zavolant::Db;
using Rtl::Variant;
using Testing::TMemDataSet;

namespace {

// Gives every test the same four rows in a closed dataset; a test opens it itself, which leaves
// room to set fields or flags first. The lower-case carl and the null city are there for the case
// and null rules of filters and searches.
class DataSetTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Error messages begin with this name, so the texts compared in the tests start with
        // People.
        ds.SetName("People");
        ds.AddColumn("ID", ftInteger);
        ds.AddColumn("NAME", ftString, 10);
        ds.AddColumn("CITY", ftString, 10);
        ds.AddRow({1, "Anna", "Oslo"});
        ds.AddRow({2, "Bert", "Rome"});
        ds.AddRow({3, "carl", Variant::Null()});
        ds.AddRow({4, "Dora", "Oslo"});
    }
    // Walks the dataset as a user would and so respects an active filter. It moves the cursor:
    // afterwards the dataset is at Eof, on the last record.
    std::vector<int> Ids() {
        std::vector<int> ids;
        for (ds.First(); !ds.Eof(); ds.Next()) ids.push_back(ds.FieldByName("ID")->AsInteger());
        return ids;
    }
    TMemDataSet ds;
};

}  // namespace

// The calls must fail on the closed state before they look at their arguments; even MoveBy(0),
// which would go nowhere, raises.
TEST_F(DataSetTest, ClosedDatasetRefusesWork) {
    struct Case {
        const char* Name;
        std::function<void()> Action;
    } cases[] = {
        {"First", [&] { ds.First(); }},   {"Next", [&] { ds.Next(); }},     {"Edit", [&] { ds.Edit(); }},
        {"Insert", [&] { ds.Insert(); }}, {"Delete", [&] { ds.Delete(); }}, {"Locate", [&] { ds.Locate("ID", 1, {}); }},
        {"CheckBrowseMode", [&] { ds.CheckBrowseMode(); }}, {"Last", [&] { ds.Last(); }},
        {"Prior", [&] { ds.Prior(); }}, {"MoveBy", [&] { ds.MoveBy(0); }}, {"SetRecNo", [&] { ds.SetRecNo(1); }},
        {"Append", [&] { ds.Append(); }}, {"Refresh", [&] { ds.Refresh(); }},
        {"Lookup", [&] { ds.Lookup("ID", 1, "NAME"); }}, {"CheckActive", [&] { ds.CheckActive(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        try {
            c.Action();
            // Reached when the call did not raise. It records the failure without leaving the
            // test, so the remaining cases still run.
            ADD_FAILURE() << "no error";
        } catch (const EDatabaseError& e) {
            EXPECT_EQ(e.Message(), "People: Cannot perform this operation on a closed dataset");
        }
    }
    try {
        // Post looks at the edit state and not at whether the dataset is open, so its message
        // differs from the ones above.
        ds.Post();
        ADD_FAILURE() << "no error";
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message(), "People: Dataset not in edit or insert mode");
    }
    ds.Open();
    try {
        ds.CheckInactive();
        ADD_FAILURE() << "no error";
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message(), "People: Cannot perform this operation on an open dataset");
    }
}

TEST_F(DataSetTest, NavigationAndEofBof) {
    ds.Open();
    EXPECT_TRUE(ds.Bof());
    EXPECT_FALSE(ds.Eof());
    EXPECT_EQ(ds.RecNo(), 1);
    EXPECT_EQ(ds.RecordCount(), 4);
    EXPECT_EQ(Ids(), (std::vector<int>{1, 2, 3, 4}));
    EXPECT_TRUE(ds.Eof());
    EXPECT_EQ(ds.FieldByName("ID")->AsInteger(), 4);  // still on the last record

    ds.Last();
    // Last sets Eof at once, while after a loop it takes a Next that cannot move. Prior clears it
    // again.
    EXPECT_TRUE(ds.Eof());
    EXPECT_FALSE(ds.Bof());
    ds.Prior();
    EXPECT_FALSE(ds.Eof());
    EXPECT_EQ(ds.RecNo(), 3);
    // The result is the distance really moved. From record 3 there are two records above, so -5
    // gives -2 and stops at the first with Bof set.
    EXPECT_EQ(ds.MoveBy(-5), -2);
    EXPECT_TRUE(ds.Bof());
    EXPECT_EQ(ds.FieldByName("ID")->AsInteger(), 1);
    EXPECT_EQ(ds.MoveBy(2), 2);
    EXPECT_EQ(ds.RecNo(), 3);
    ds.SetRecNo(2);
    EXPECT_EQ(ds.FieldByName("NAME")->AsString(), "Bert");
    // A number past the end is not an error: the cursor stops on the last record with Eof set.
    ds.SetRecNo(99);
    EXPECT_TRUE(ds.Eof());
    EXPECT_EQ(ds.FieldByName("ID")->AsInteger(), 4);
}

TEST_F(DataSetTest, EmptyDataset) {
    TMemDataSet empty;
    empty.AddColumn("ID", ftInteger);
    empty.Open();
    EXPECT_TRUE(empty.IsEmpty());
    EXPECT_TRUE(empty.Eof());
    EXPECT_TRUE(empty.Bof());
    // Fields can be read without a current record; they give null and do not raise.
    EXPECT_TRUE(empty.FieldByName("ID")->IsNull());
    EXPECT_EQ(empty.MoveBy(1), 0);
    EXPECT_THROW(empty.Delete(), EDatabaseError);
    empty.Append();
    // The record being added already counts, although it has not been posted.
    EXPECT_FALSE(empty.IsEmpty());
    empty.FieldByName("ID")->SetAsInteger(7);
    empty.Post();
    EXPECT_EQ(empty.RecordCount(), 1);
    // After the Post the new row is the current record, so neither end flag hides it.
    EXPECT_FALSE(empty.Eof());
    EXPECT_EQ(empty.FieldByName("ID")->AsInteger(), 7);
}

TEST_F(DataSetTest, EditPostCancel) {
    ds.Open();
    ds.Next();
    ds.Edit();
    EXPECT_EQ(ds.State(), dsEdit);
    // Edit alone does not count as a change; the first field write does.
    EXPECT_FALSE(ds.Modified());
    ds.FieldByName("NAME")->SetAsString("Bernhard Long Name");  // cut to the size of 10
    EXPECT_TRUE(ds.Modified());
    EXPECT_EQ(ds.FieldByName("NAME")->AsString(), "Bernhard L");
    EXPECT_EQ(ds.Row(1)[1].AsString(), "Bert");  // nothing stored before Post
    ds.Post();
    EXPECT_EQ(ds.Row(1)[1].AsString(), "Bernhard L");
    EXPECT_EQ(ds.RecNo(), 2);

    ds.Edit();
    ds.FieldByName("CITY")->Clear();
    ds.Cancel();
    // Cancel brings the old value back into the field. The stored row was not touched, because
    // edits go to it in Post.
    EXPECT_EQ(ds.FieldByName("CITY")->AsString(), "Rome");
    EXPECT_EQ(ds.Row(1)[2].AsString(), "Rome");
}

TEST_F(DataSetTest, InsertAppendAndDelete) {
    ds.Open();
    ds.Next();  // on 2
    // Insert puts the new record in front of the current one. The cursor is on 2, so 10 lands
    // between 1 and 2.
    ds.Insert();
    EXPECT_TRUE(ds.FieldByName("ID")->IsNull());
    // Two values for three columns: they are assigned from the first field on, and CITY is left as
    // it was.
    ds.SetFields({10, "Ida"});
    ds.Post();
    EXPECT_EQ(ds.FieldByName("ID")->AsInteger(), 10);
    EXPECT_EQ(Ids(), (std::vector<int>{1, 10, 2, 3, 4}));

    // An empty Variant leaves its field null and lets the value after it reach CITY.
    ds.AppendRecord({11, Variant(), "Bern"});
    EXPECT_EQ(ds.FieldByName("ID")->AsInteger(), 11);
    EXPECT_TRUE(ds.FieldByName("NAME")->IsNull());
    // The cursor is on 11 after the append, so 12 goes in front of it and not at the end.
    ds.InsertRecord({12});
    EXPECT_EQ(Ids(), (std::vector<int>{1, 10, 2, 3, 4, 12, 11}));

    // Delete moves to the following record, or to the new last one.
    ds.First();
    ds.Delete();
    EXPECT_EQ(ds.FieldByName("ID")->AsInteger(), 10);
    EXPECT_EQ(ds.ReadDuringDelete, "1");  // the fields read the deleted record meanwhile
    ds.Last();
    ds.Delete();
    EXPECT_EQ(ds.FieldByName("ID")->AsInteger(), 12);
    // Seven rows before, less ID 1 and ID 11.
    EXPECT_EQ(ds.RecordCount(), 5);

    ds.Append();
    ds.Cancel();
    // A cancelled append returns to the record that was current before it.
    EXPECT_EQ(ds.FieldByName("ID")->AsInteger(), 12);
}

TEST_F(DataSetTest, ReadOnlyChecks) {
    ds.SetReadOnly(true);
    ds.Open();
    // The member pointers let one loop check the four calls that can start a change. They must
    // fail at once, not at the later Post.
    for (auto action : {&TDataSet::Edit, &TDataSet::Insert, &TDataSet::Append, &TDataSet::Delete}) {
        try {
            (ds.*action)();
            ADD_FAILURE() << "no error";
        } catch (const EDatabaseError& e) {
            EXPECT_EQ(e.Message(), "People: Cannot modify a read-only dataset");
        }
    }
}

TEST_F(DataSetTest, FieldWriteChecks) {
    ds.Open();
    try {
        // The dataset is open but in browse state, so the dataset refuses the write and its name
        // leads the message. The read-only refusal below comes from the field and has no such
        // prefix.
        ds.FieldByName("NAME")->SetAsString("x");
        ADD_FAILURE() << "no error";
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message(), "People: Dataset not in edit or insert mode");
    }
    ds.FieldByName("ID")->SetReadOnly(true);
    ds.Edit();
    try {
        ds.FieldByName("ID")->SetAsInteger(5);
        ADD_FAILURE() << "no error";
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message(), "Field 'ID' cannot be modified");
    }
    try {
        ds.FieldByName("NOPE");
        ADD_FAILURE() << "no error";
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message(), "People: Field 'NOPE' not found");
    }
    // FindField answers null for an unknown name where FieldByName raises. Both the hit and the
    // miss are asked for in lower case, as names are matched without regard to case.
    EXPECT_EQ(ds.FindField("nope"), nullptr);
    EXPECT_EQ(ds.FindField("name"), ds.Fields()->Fields(1));
}

TEST_F(DataSetTest, CheckBrowseModePostsOrCancels) {
    ds.Open();
    ds.Edit();
    ds.CheckBrowseMode();  // unmodified: cancelled
    EXPECT_EQ(ds.State(), dsBrowse);
    // The last log entry tells the two ways back to browse state apart; the state alone would look
    // the same after a post.
    EXPECT_EQ(ds.Log.back(), "AfterCancel");
    ds.Edit();
    ds.FieldByName("CITY")->SetAsString("Pisa");
    ds.CheckBrowseMode();  // modified: posted
    EXPECT_EQ(ds.State(), dsBrowse);
    EXPECT_EQ(ds.Row(0)[2].AsString(), "Pisa");
}

TEST_F(DataSetTest, FieldValuesAndBookmarks) {
    ds.Open();
    ds.Next();
    // Several names separated by semicolons give an array in that order; a single name gives the
    // plain value.
    Variant v = ds.FieldValues("ID;NAME");
    ASSERT_TRUE(v.IsArray());
    EXPECT_EQ(v.Item(0).AsInteger(), 2);
    EXPECT_EQ(v.Item(1).AsString(), "Bert");
    EXPECT_EQ(ds.FieldValues("CITY").AsString(), "Rome");

    TBookmark b = ds.Bookmark();
    ds.Last();
    EXPECT_TRUE(ds.BookmarkValid(b));
    // Returns to the bookmarked record and clears the Eof flag that Last had set.
    ds.GotoBookmark(b);
    EXPECT_EQ(ds.FieldByName("ID")->AsInteger(), 2);
    EXPECT_FALSE(ds.Eof());
}

TEST_F(DataSetTest, CalculatedAndLookupFields) {
    // A field made before Open is persistent. Once one exists, Open creates no default fields, and
    // a column without a field object, such as CITY here, cannot be reached by name. The dataset
    // is given as owner, so the test does not delete the fields.
    auto* id = new TIntegerField(&ds);
    id->SetFieldName("ID");
    id->SetDataSet(&ds);
    auto* name = new TStringField(&ds);
    name->SetFieldName("NAME");
    name->SetSize(10);
    name->SetDataSet(&ds);
    auto* label = new TStringField(&ds);
    label->SetFieldName("LABEL");
    label->SetFieldKind(fkCalculated);
    label->SetDataSet(&ds);
    int calcs = 0;
    ds.OnCalcFields = [&](TDataSet* d) {
        ++calcs;
        // While this state holds, a calculated field may be written although the dataset is not
        // being edited.
        EXPECT_EQ(d->State(), dsCalcFields);
        d->FieldByName("LABEL")->SetAsString(d->FieldByName("ID")->AsString() + ":" + d->FieldByName("NAME")->AsString());
    };
    ds.Open();
    EXPECT_FALSE(ds.DefaultFields());
    EXPECT_EQ(ds.FieldCount(), 3);  // CITY has no persistent field
    EXPECT_EQ(ds.FieldByName("LABEL")->AsString(), "1:Anna");
    ds.Next();
    EXPECT_EQ(ds.FieldByName("LABEL")->AsString(), "2:Bert");
    ds.Edit();
    ds.FieldByName("NAME")->SetAsString("B");
    // The write to NAME ran the calculation again at once, before any Post.
    EXPECT_EQ(ds.FieldByName("LABEL")->AsString(), "2:B");  // AutoCalcFields
    ds.Post();
    // A calculated field has no column behind it and therefore no column number.
    EXPECT_EQ(label->FieldNo(), -1);

    // A lookup field of another dataset reads through this one.
    TMemDataSet orders;
    orders.AddColumn("PERSON", ftInteger);
    orders.AddRow({3});
    auto* person = new TIntegerField(&orders);
    person->SetFieldName("PERSON");
    person->SetDataSet(&orders);
    auto* who = new TStringField(&orders);
    who->SetFieldName("WHO");
    who->SetFieldKind(fkLookup);
    // The four settings work together: the value of PERSON is searched for in ID of the other
    // dataset, and NAME of the match is the field's value. PERSON is 3, which gives carl.
    who->SetLookupDataSet(&ds);
    who->SetKeyFields("PERSON");
    who->SetLookupKeyFields("ID");
    who->SetLookupResultField("NAME");
    who->SetDataSet(&orders);
    orders.Open();
    int before = ds.RecNo();
    EXPECT_EQ(orders.FieldByName("WHO")->AsString(), "carl");
    EXPECT_EQ(ds.RecNo(), before);  // the lookup did not move the looked-up dataset
    // How often the event fires is left open; the test just needs it to have run.
    EXPECT_GT(calcs, 0);
}

// A trailing asterisk matches the start of a text: 'C*' finds carl once case is ignored, and with
// foNoPartialCompare the asterisk is an ordinary character. Without options, carl sorts after 'B'
// because comparison is case-sensitive and lower-case letters come later.
TEST_F(DataSetTest, Filters) {
    struct Case {
        const char* Filter;
        TFilterOptions Options;
        std::vector<int> Ids;
    } cases[] = {
        {"CITY = 'Oslo'", {}, {1, 4}},
        {"CITY <> 'Oslo'", {}, {2}},  // a null compares as nothing
        {"CITY IS NULL", {}, {3}},
        {"ID >= 2 AND NOT (CITY = 'Rome')", {}, {3, 4}},  // a null comparison is false, NOT makes it true
        {"ID = 1 OR ID = '3'", {}, {1, 3}},
        {"NAME = 'C*'", {}, {}},
        {"NAME = 'C*'", {foCaseInsensitive}, {3}},
        {"NAME = 'c*'", {foNoPartialCompare}, {}},
        {"[NAME] > 'B'", {}, {2, 3, 4}},
        {"", {}, {1, 2, 3, 4}},
    };
    ds.Open();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Filter);
        ds.SetFilterOptions(c.Options);
        ds.SetFilter(c.Filter);
        ds.SetFiltered(true);
        EXPECT_EQ(Ids(), c.Ids);
        // A filtered dataset counts the accepted records, not the stored ones.
        EXPECT_EQ(ds.RecordCount(), static_cast<int>(c.Ids.size()));
        ds.SetFiltered(false);
    }
    ds.SetFilter("ID > 1");
    // Text and event both have to accept a record: the text leaves 2, 3 and 4, and the event then
    // keeps the even ones.
    ds.OnFilterRecord = [](TDataSet* d, bool& Accept) { Accept = d->FieldByName("ID")->AsInteger() % 2 == 0; };
    ds.SetFiltered(true);
    EXPECT_EQ(Ids(), (std::vector<int>{2, 4}));
    ds.Last();
    // Moving backwards skips rejected records too, so Prior goes from 4 past 3 to 2.
    ds.Prior();
    EXPECT_EQ(ds.FieldByName("ID")->AsInteger(), 2);
    EXPECT_THROW(ds.SetFilter("ID = "), EDatabaseError);
}

// Filter texts come from users: any length of AND/OR chain works, nesting is
// limited with a clear error instead of exhausting the stack, and a bad
// number is a dataset error like every other bad filter.
TEST_F(DataSetTest, LongAndDeepFilters) {
    // Join goes between the parts and not after the last one: NOT three times with a space gives
    // "NOT NOT NOT".
    auto repeat = [](const std::string& Part, int Times, const std::string& Join) {
        std::string s;
        for (int i = 0; i < Times; ++i) s += (i ? Join : "") + Part;
        return s;
    };
    // Far beyond the nesting limit, whereas 200 levels must still be accepted. The 200 NOTs are an
    // even number and cancel out, so that filter means ID = 4.
    const int many = 100000;
    struct Case {
        std::string What;
        std::string Filter;
        std::vector<int> Ids;  // empty with Error set: raises
        std::string Error;
    } cases[] = {
        {"long AND chain", repeat("ID > 1", many, " AND "), {2, 3, 4}, ""},
        {"long OR chain", repeat("ID = 9", many, " OR ") + " OR ID = 2", {2}, ""},
        {"200 levels of parentheses", repeat("(", 200, "") + "ID = 4" + repeat(")", 200, ""), {4}, ""},
        {"200 NOTs", repeat("NOT", 200, " ") + " ID = 4", {4}, ""},
        {"deep parentheses", repeat("(", many, "") + "ID = 4" + repeat(")", many, ""), {}, "nested too deeply"},
        {"many NOTs", repeat("NOT", many, " ") + " ID = 4", {}, "nested too deeply"},
        {"bad number", "ID = 1.2.3", {}, "'1.2.3' is not a valid number"},
    };
    ds.Open();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        if (c.Error.empty()) {
            ds.SetFilter(c.Filter);
            ds.SetFiltered(true);
            EXPECT_EQ(Ids(), c.Ids);
            ds.SetFiltered(false);
            continue;
        }
        try {
            // Both calls are inside the try block, so the case does not depend on which of them
            // finds the error.
            ds.SetFilter(c.Filter);
            ds.SetFiltered(true);
            ADD_FAILURE() << "no error";
        } catch (const EDatabaseError& e) {
            EXPECT_NE(std::string(e.Message()).find(c.Error), std::string::npos) << e.Message();
            EXPECT_LT(e.Message().size(), 300u);  // quotes the start of a long text only
        }
        // Leaves no active filter and no text behind for the next case.
        ds.SetFiltered(false);
        ds.SetFilter("");
    }
}

// A filter must be a condition. What is not one (a text, a number, a field
// of another type, also under NOT or beside AND) is refused with a dataset
// error when the filter is set, and nothing changes; a null counts as false.
TEST(DataSetFilters, ValuesThatAreNoConditionAreRefusedWhenSet) {
    TMemDataSet ds;
    ds.AddColumn("ID", ftInteger);
    ds.AddColumn("NAME", ftString, 10);
    // The three rows hold true, null and false, so a filter on B shows how a null is treated next
    // to a real false.
    ds.AddColumn("B", ftBoolean);
    ds.AddRow({1, "Anna", true});
    ds.AddRow({2, "Bert", Variant::Null()});
    ds.AddRow({3, "Carl", false});
    auto ids = [&] {
        std::vector<int> out;
        for (ds.First(); !ds.Eof(); ds.Next()) out.push_back(ds.FieldByName("ID")->AsInteger());
        return out;
    };
    struct Case {
        const char* Filter;
        std::vector<int> Ids;  // when accepted
        // Null marks an accepted filter. The ids cannot serve for that, because NULL is accepted
        // and still matches no record.
        const char* Error;     // part of the message when refused
    } cases[] = {
        {"NAME", {}, "the field 'NAME' is not Boolean"},
        {"'abc'", {}, "'abc' is not a condition"},
        {"NOT NAME", {}, "the field 'NAME' is not Boolean"},
        {"42", {}, "'42' is not a condition"},
        {"ID = 1 AND [ID]", {}, "the field 'ID' is not Boolean"},
        {"B OR 'x'", {}, "'x' is not a condition"},
        {"NOPE", {}, "NOPE"},
        {"NOPE IS NULL", {}, "NOPE"},
        {"B", {1}, nullptr},
        {"NOT B", {2, 3}, nullptr},  // the null is false, NOT makes it true
        {"B OR ID = 2", {1, 2}, nullptr},
        {"TRUE", {1, 2, 3}, nullptr},
        {"NULL", {}, nullptr},
        {"B = FALSE", {3}, nullptr},
        {"NAME = 'Anna' OR B IS NULL", {1, 2}, nullptr},
    };
    ds.Open();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Filter);
        if (!c.Error) {
            ds.SetFilter(c.Filter);
            ds.SetFiltered(true);
            EXPECT_EQ(ids(), c.Ids);
            ds.SetFiltered(false);
            continue;
        }
        // Refused by SetFiltered, by SetFilter of a filtered dataset and by
        // Open: nothing is changed by the refusal.
        ds.SetFilter(c.Filter);
        // The dataset was not filtered when the text was set, so the text was merely stored;
        // turning the filter on is what checks it.
        EXPECT_THROW(ds.SetFiltered(true), EDatabaseError);
        EXPECT_FALSE(ds.Filtered());
        // With a valid filter in force, the next SetFilter is checked right away and must leave
        // the old text and the old selection, 2 and 3, in place.
        ds.SetFilter("ID > 1");
        ds.SetFiltered(true);
        try {
            ds.SetFilter(c.Filter);
            ADD_FAILURE() << "no error";
        } catch (const EDatabaseError& e) {
            EXPECT_NE(e.Message().find(c.Error), std::string::npos) << e.Message();
        }
        EXPECT_EQ(ds.Filter(), "ID > 1");
        EXPECT_EQ(ids(), (std::vector<int>{2, 3}));
        ds.SetFiltered(false);
        ds.Close();
        // A closed dataset has no fields to check against, so both setters accept the text and the
        // refusal comes from Open.
        ds.SetFilter(c.Filter);
        ds.SetFiltered(true);
        EXPECT_THROW(ds.Open(), EDatabaseError);
        EXPECT_FALSE(ds.Active());
        // The filter has to be off before the dataset can open again for the next case.
        ds.SetFiltered(false);
        ds.Open();
    }
}

// A dataset without rows refuses the same filters: the check needs the
// fields, not a record.
TEST(DataSetFilters, AnEmptyDataSetRefusesThemToo) {
    TMemDataSet ds;
    ds.AddColumn("NAME", ftString, 10);
    ds.Open();
    ds.SetFilter("NAME");
    EXPECT_THROW(ds.SetFiltered(true), EDatabaseError);
    EXPECT_FALSE(ds.Filtered());
}

TEST_F(DataSetTest, LocateAndLookup) {
    // Key values are converted to the field's type: the text 4 finds the number 4, while x, which
    // is no number, is simply not found. A null key finds the null city, unlike a comparison with
    // null in a filter. The array needs both parts to match, so row 1, also Oslo, is passed over.
    struct Case {
        const char* Fields;
        Variant Values;
        TLocateOptions Options;
        int FoundId;  // 0: not found
    } cases[] = {
        {"ID", 3, {}, 3},
        {"ID", "4", {}, 4},
        {"NAME", "CARL", {}, 0},
        {"NAME", "CARL", {loCaseInsensitive}, 3},
        {"NAME", "Do", {}, 0},
        {"NAME", "Do", {loPartialKey}, 4},
        {"CITY;ID", Rtl::VarArrayOf({"Oslo", 4}), {}, 4},
        {"CITY", Variant::Null(), {}, 3},
        {"ID", "x", {}, 0},
    };
    ds.Open();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Fields);
        // Starting on record 2, whose ID is not a search target, shows whether a failed Locate
        // left the cursor where it was.
        ds.SetRecNo(2);
        bool found = ds.Locate(c.Fields, c.Values, c.Options);
        EXPECT_EQ(found, c.FoundId != 0);
        EXPECT_EQ(ds.FieldByName("ID")->AsInteger(), found ? c.FoundId : 2);
    }
    ds.First();
    EXPECT_EQ(ds.Lookup("ID", 4, "NAME").AsString(), "Dora");
    // No match gives null, and the cursor stays on record 1 in both lookups.
    EXPECT_TRUE(ds.Lookup("ID", 40, "NAME").IsNull());
    EXPECT_EQ(ds.FieldByName("ID")->AsInteger(), 1);
    // An unknown field name is an error, not a search without a result.
    EXPECT_THROW(ds.Locate("NOPE", 1, {}), EDatabaseError);
}

TEST_F(DataSetTest, FieldDefsUpdateAndDefaultFields) {
    EXPECT_EQ(ds.FieldCount(), 0);
    ds.Open();
    EXPECT_TRUE(ds.DefaultFields());
    EXPECT_EQ(ds.FieldCount(), 3);
    // Field numbers start at 1, list positions at 0.
    EXPECT_EQ(ds.Fields()->Fields(2)->FieldNo(), 3);
    // The field class is chosen from the column's type, ftInteger here.
    EXPECT_TRUE(ds.FieldByName("ID")->InheritsFrom(TIntegerField::StaticClass()));
    EXPECT_EQ(ds.FieldByName("NAME")->Size(), 10);
    ds.Close();
    EXPECT_EQ(ds.FieldCount(), 0);  // default fields go with the cursor
    // The field definitions outlast the cursor, although the field objects made from them do not.
    EXPECT_TRUE(ds.FieldDefs()->Updated());
}
