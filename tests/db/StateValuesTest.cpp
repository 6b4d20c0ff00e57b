// Old, new and current versions of a field's value in each state of the base
// dataset, and writing the new version.
#include <gtest/gtest.h>

#include <functional>

#include "MemDataSet.h"

using namespace Zavolant;
using namespace Zavolant::Db;
using Rtl::Variant;
using Testing::TMemDataSet;

namespace {

// Unassigned and null get different marks, so an expected "<null>" fails when a version comes back
// unassigned, and an empty text is mistaken for neither.
std::string Show(const Variant& V) {
    if (V.IsEmpty()) return "<unassigned>";
    if (V.IsNull()) return "<null>";
    return V.AsString();
}

struct VersionCase {
    const char* Name;
    // Left empty, the record is looked at as Open leaves it, in browse state.
    std::function<void(TMemDataSet&)> Setup;  // after Open, on the first record ("Anna")
    const char* Old;
    const char* New;
    const char* Cur;
    const char* Value;
};

}  // namespace

// In this table New goes with Value and Cur goes with Old. While Anna is being changed to Ada, Old
// and Cur are Anna, New and Value are Ada. Post makes all four Ada, Cancel makes them Anna again,
// and a record being inserted has no old version, so Old and Cur are null.
TEST(StateValues, VersionsOfTheRecordInEachState) {
    const VersionCase cases[] = {
        {"closed", [](TMemDataSet& d) { d.Close(); }, "<null>", "<null>", "<null>", "<null>"},
        {"browse", nullptr, "Anna", "Anna", "Anna", "Anna"},
        {"edit, unchanged", [](TMemDataSet& d) { d.Edit(); }, "Anna", "Anna", "Anna", "Anna"},
        {"edit, changed", [](TMemDataSet& d) { d.Edit(); d.FieldByName("NAME")->SetAsString("Ada"); }, "Anna", "Ada",
         "Anna", "Ada"},
        {"edit, cleared", [](TMemDataSet& d) { d.Edit(); d.FieldByName("NAME")->Clear(); }, "Anna", "<null>", "Anna",
         "<null>"},
        {"insert, new", [](TMemDataSet& d) { d.Insert(); }, "<null>", "<null>", "<null>", "<null>"},
        {"insert, given", [](TMemDataSet& d) { d.Append(); d.FieldByName("NAME")->SetAsString("Zoe"); }, "<null>",
         "Zoe", "<null>", "Zoe"},
        {"after post", [](TMemDataSet& d) { d.Edit(); d.FieldByName("NAME")->SetAsString("Ada"); d.Post(); }, "Ada",
         "Ada", "Ada", "Ada"},
        {"after cancel", [](TMemDataSet& d) { d.Edit(); d.FieldByName("NAME")->SetAsString("Ada"); d.Cancel(); },
         "Anna", "Anna", "Anna", "Anna"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TMemDataSet ds;
        ds.AddColumn("NAME", ftString, 10);
        ds.AddRow({"Anna"});
        ds.AddRow({"Bert"});
        // A persistent field, so that it outlives a close.
        auto* f = new TStringField(&ds);
        f->SetFieldName("NAME");
        f->SetSize(10);
        // Attached before Open, with the dataset as its owner, so nothing here deletes it. The
        // setups reach the column by name while the checks below read through f.
        f->SetDataSet(&ds);
        ds.Open();
        // Calling an empty std::function would throw, so the browse case is left out here.
        if (c.Setup) c.Setup(ds);
        // Taken after the setup, which itself may change the state.
        TDataSetState before = ds.State();
        EXPECT_EQ(Show(f->OldValue()), c.Old);
        EXPECT_EQ(Show(f->NewValue()), c.New);
        EXPECT_EQ(Show(f->CurValue()), c.Cur);
        EXPECT_EQ(Show(f->Value()), c.Value);
        EXPECT_EQ(ds.State(), before);  // reading a version leaves the state as it was
    }
}

// Writing NewValue acts as an ordinary assignment: allowed in edit and insert, with one OnChange
// and the dataset marked as modified. A refusal raises an error, sends no OnChange and leaves the
// value. The column holds ten characters, so 12345678901 is stored as "1234567890".
TEST(StateValues, WritingTheNewVersion) {
    struct Case {
        const char* Name;
        std::function<void(TMemDataSet&)> Setup;
        Variant Written;
        const char* Error;  // nullptr: allowed
        const char* ValueAfter;
    } cases[] = {
        {"browse", nullptr, "Ada", "T: Dataset not in edit or insert mode", "Anna"},
        {"edit", [](TMemDataSet& d) { d.Edit(); }, "Ada", nullptr, "Ada"},
        {"edit, converted to the field's kind", [](TMemDataSet& d) { d.Edit(); }, 12345678901LL, nullptr,
         "1234567890"},
        {"edit, null", [](TMemDataSet& d) { d.Edit(); }, Variant::Null(), nullptr, "<null>"},
        {"insert", [](TMemDataSet& d) { d.Append(); }, "Zoe", nullptr, "Zoe"},
        {"edit, read-only field",
         [](TMemDataSet& d) { d.Edit(); d.FieldByName("NAME")->SetReadOnly(true); }, "Ada",
         "Field 'NAME' cannot be modified", "Anna"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TMemDataSet ds;
        ds.SetName("T");
        ds.AddColumn("NAME", ftString, 10);
        ds.AddRow({"Anna"});
        ds.Open();
        if (c.Setup) c.Setup(ds);
        TField* f = ds.FieldByName("NAME");
        int changes = 0;
        f->OnChange = [&](TField*) { ++changes; };
        try {
            f->SetNewValue(c.Written);
            // Getting this far means that the write was accepted, which is wrong for a case that
            // names an error.
            EXPECT_EQ(c.Error, nullptr);
            EXPECT_EQ(changes, 1);
            EXPECT_TRUE(ds.Modified());
        } catch (const EDatabaseError& e) {
            // Must stop the test: comparing the message with a null pointer on the next line would
            // be undefined.
            ASSERT_NE(c.Error, nullptr) << e.Message();
            EXPECT_EQ(e.Message(), c.Error);
            EXPECT_EQ(changes, 0);
        }
        EXPECT_EQ(Show(f->Value()), c.ValueAfter);
        EXPECT_EQ(Show(f->NewValue()), c.ValueAfter);
    }
}

namespace {
// Keeps a second version of each row and shows it while in dsCurValue, as a
// dataset with a server copy of its rows would.
class TwoVersionDataSet : public TMemDataSet {
public:
    // One value per row, in row order; the test must fill it to match the rows it adds.
    std::vector<Variant> Server;
    int StateReads = 0;

protected:
    Variant GetStateFieldValue(TDataSetState AState, const TField* Field) override {
        // Counts each version read, whether it is answered here or by the base class.
        ++StateReads;
        // The class has a version of its own for dsCurValue alone; the base class answers the
        // rest.
        if (AState != dsCurValue) return TMemDataSet::GetStateFieldValue(AState, Field);
        TDataSetState saved = SetTempState(AState);
        // Record numbers start at 1, the vector at 0.
        Variant v = Server.at(static_cast<size_t>(RecNo() - 1));
        RestoreState(saved);
        return v;
    }
};
}  // namespace

TEST(StateValues, SubclassesSeeEveryVersionReadAndCanSwitchStateQuietly) {
    TwoVersionDataSet ds;
    ds.AddColumn("N", ftInteger);
    ds.AddRow({1});
    ds.AddRow({2});
    ds.Server = {10, 20};
    TDataSource src(nullptr);
    src.SetDataSet(&ds);
    int stateChanges = 0;
    ds.Open();
    // Connected after Open, so that the step from closed to browse is not counted.
    src.OnStateChange = [&](Rtl::TObject*) { ++stateChanges; };
    // On the second row a wrong index would show, as 10 in place of 20.
    ds.Next();
    TField* n = ds.FieldByName("N");
    EXPECT_EQ(n->CurValue().AsInteger(), 20);
    EXPECT_EQ(n->OldValue().AsInteger(), 2);
    EXPECT_EQ(ds.StateReads, 2);
    EXPECT_EQ(stateChanges, 0);  // the temporary state was never announced
    EXPECT_EQ(ds.State(), dsBrowse);
}
