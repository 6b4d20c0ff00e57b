// What an exception from an event handler or a hook leaves behind: which
// events and hooks ran, the state, the rows and the current record.
#include <gtest/gtest.h>

#include <functional>

#include "MemDataSet.h"

using namespace Zavolant;
using namespace Zavolant::Db;
using Testing::TMemDataSet;
using Strings = std::vector<std::string>;

namespace {

// Makes a handler that always throws, whichever event it is put on. The exception derives from
// Rtl::Exception, which is what the test loop expects.
TDataSetNotifyEvent Aborts() {
    return [](TDataSet*) { Rtl::Abort(); };
}

// One failure scenario. Setup brings the dataset to the starting state, Arm plants the failure,
// Action runs into it, and the remaining members describe what must be left behind.
struct Case {
    const char* Name;
    std::function<void(TMemDataSet&)> Setup;  // after Open, before the log is cleared
    std::function<void(TMemDataSet&)> Arm;    // makes a step fail
    std::function<void(TMemDataSet&)> Action;
    // An event whose handler aborts can still be in the list, as with BeforeOpen: the dataset logs
    // the event before it calls the handler.
    Strings Expected;
    TDataSetState StateAfter;
    // Counts stored rows. A row still being inserted is not among them, so the failed insert post
    // expects 2 while the state is dsInsert.
    int RowsAfter;
    const char* NameAfter;  // NAME of the current record afterwards ("" when closed or null)
};

// Needs a dataset in edit or insert state. The value differs from the stored "a" and "b", so
// finding it afterwards shows that the edit survived or was posted.
void Modify(TMemDataSet& d) { d.FieldByName("NAME")->SetAsString("changed"); }

}  // namespace

// The cases follow one pattern. A failing Before event leaves state and rows untouched, while a
// failing After event comes too late to undo the work: after AfterDelete aborts one row remains
// and "b" is current. A failed post keeps the edit or insert open, except in AppendRecord, which
// cancels its own new row and ends on "b".
TEST(EventErrors, AnExceptionStopsTheOperationWhereItHappens) {
    auto open = [](TMemDataSet& d) { d.Open(); };
    // Leaves an unposted change behind, so that cases about Post, Cancel and moves have something
    // to lose.
    auto edit = [](TMemDataSet& d) { d.Open(); d.Edit(); Modify(d); };
    const Case cases[] = {
        {"BeforeOpen aborts", nullptr, [](TMemDataSet& d) { d.BeforeOpen = Aborts(); },
         [](TMemDataSet& d) { d.Open(); }, {"BeforeOpen"}, dsInactive, 2, ""},
        {"AfterOpen fails: the dataset is open", nullptr, [](TMemDataSet& d) { d.AfterOpen = Aborts(); },
         [](TMemDataSet& d) { d.Open(); }, {"BeforeOpen", "OpenCursor", "InternalOpen", "AfterOpen"}, dsBrowse, 2,
         "a"},
        {"BeforeClose aborts: still open", open, [](TMemDataSet& d) { d.BeforeClose = Aborts(); },
         [](TMemDataSet& d) { d.Close(); }, {"BeforeClose"}, dsBrowse, 2, "a"},
        {"BeforeEdit aborts", open, [](TMemDataSet& d) { d.BeforeEdit = Aborts(); },
         [](TMemDataSet& d) { d.Edit(); }, {"BeforeEdit"}, dsBrowse, 2, "a"},
        {"edit fails, handler says fail", open,
         [](TMemDataSet& d) {
             d.FailEdit = 1;
             // The log entry comes from this handler, which shows that it was asked after
             // InternalEdit failed and before the error reached the caller.
             d.OnEditError = [&d](TDataSet*, EDatabaseError&, TDataAction& A) {
                 d.Log.push_back("OnEditError");
                 // daFail lets the error go on to the caller, so Edit throws and the dataset stays
                 // in browse state.
                 A = daFail;
             };
         },
         [](TMemDataSet& d) { d.Edit(); }, {"BeforeEdit", "InternalEdit", "OnEditError"}, dsBrowse, 2, "a"},
        {"BeforeInsert aborts", open, [](TMemDataSet& d) { d.BeforeInsert = Aborts(); },
         [](TMemDataSet& d) { d.Insert(); }, {"BeforeInsert"}, dsBrowse, 2, "a"},
        {"BeforeScroll aborts an append", open, [](TMemDataSet& d) { d.BeforeScroll = Aborts(); },
         [](TMemDataSet& d) { d.Append(); }, {"BeforeInsert", "BeforeScroll"}, dsBrowse, 2, "a"},
        {"BeforePost aborts: still editing", edit, [](TMemDataSet& d) { d.BeforePost = Aborts(); },
         [](TMemDataSet& d) { d.Post(); }, {"BeforePost"}, dsEdit, 2, "changed"},
        {"AfterPost fails: the record is stored", edit, [](TMemDataSet& d) { d.AfterPost = Aborts(); },
         [](TMemDataSet& d) { d.Post(); }, {"BeforePost", "InternalPost", "AfterPost"}, dsBrowse, 2, "changed"},
        {"insert post fails: still inserting", [](TMemDataSet& d) { d.Open(); d.Append(); Modify(d); },
         [](TMemDataSet& d) { d.FailPost = 1; }, [](TMemDataSet& d) { d.Post(); }, {"BeforePost", "InternalPost"},
         dsInsert, 2, "changed"},
        {"AppendRecord whose post fails cancels the new row", open, [](TMemDataSet& d) { d.FailPost = 1; },
         [](TMemDataSet& d) { d.AppendRecord({"x"}); },
         {"BeforeInsert", "BeforeScroll", "InternalInsert", "OnNewRecord", "AfterInsert", "AfterScroll", "BeforePost",
          "InternalPost", "BeforeCancel", "AfterCancel"},
         dsBrowse, 2, "b"},
        {"BeforeCancel aborts: still editing", edit, [](TMemDataSet& d) { d.BeforeCancel = Aborts(); },
         [](TMemDataSet& d) { d.Cancel(); }, {"BeforeCancel"}, dsEdit, 2, "changed"},
        {"BeforeDelete aborts", open, [](TMemDataSet& d) { d.BeforeDelete = Aborts(); },
         [](TMemDataSet& d) { d.Delete(); }, {"BeforeDelete"}, dsBrowse, 2, "a"},
        {"delete fails without handler", open, [](TMemDataSet& d) { d.FailDelete = 1; },
         [](TMemDataSet& d) { d.Delete(); }, {"BeforeDelete", "BeforeScroll", "InternalDelete"}, dsBrowse, 2, "a"},
        {"AfterDelete fails: the row is gone", open, [](TMemDataSet& d) { d.AfterDelete = Aborts(); },
         [](TMemDataSet& d) { d.Delete(); }, {"BeforeDelete", "BeforeScroll", "InternalDelete", "AfterDelete"},
         dsBrowse, 1, "b"},
        {"BeforeScroll aborts a move", open, [](TMemDataSet& d) { d.BeforeScroll = Aborts(); },
         [](TMemDataSet& d) { d.Next(); }, {"BeforeScroll"}, dsBrowse, 2, "a"},
        {"a move whose post fails stays put", edit, [](TMemDataSet& d) { d.FailPost = 1; },
         [](TMemDataSet& d) { d.Next(); }, {"BeforePost", "InternalPost"}, dsEdit, 2, "changed"},
        {"BeforeRefresh aborts", open, [](TMemDataSet& d) { d.BeforeRefresh = Aborts(); },
         [](TMemDataSet& d) { d.Refresh(); }, {}, dsBrowse, 2, "a"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // Each case gets a new dataset, so handlers and failure settings do not carry over to the
        // next one.
        TMemDataSet ds;
        ds.AddColumn("NAME", ftString, 10);
        ds.AddRow({"a"});
        ds.AddRow({"b"});
        // Cases that start from a closed dataset give nullptr here, and calling an empty
        // std::function would throw.
        if (c.Setup) c.Setup(ds);
        // Arming follows the setup, because a handler such as an aborting BeforeOpen or a failing
        // post must hit the action and not the preparation.
        c.Arm(ds);
        // Drops the entries written by the setup, so Expected lists only what the action caused.
        ds.Log.clear();
        // The base class covers both kinds of failure used in the table: the abort from a handler
        // and the database error from a hook.
        EXPECT_THROW(c.Action(ds), Rtl::Exception);
        EXPECT_EQ(ds.Log, c.Expected);
        EXPECT_EQ(ds.State(), c.StateAfter);
        EXPECT_EQ(ds.RowCount(), c.RowsAfter);
        // The current record can be read only while the dataset is open; the case that ends closed
        // has no name to compare.
        if (ds.Active()) { EXPECT_EQ(ds.FieldByName("NAME")->AsString(), c.NameAfter); }
    }
}

TEST(EventErrors, BeforeEventsSeeTheStateOfTheOperation) {
    // What each Before/After handler sees as State, in order.
    TMemDataSet ds;
    ds.AddColumn("NAME", ftString, 10);
    ds.AddRow({"a"});
    Strings seen;
    auto note = [&](const char* name) {
        // The state is read when the event fires, and is written as its number. The name is
        // captured by value, since the parameter is gone by then.
        return [&seen, name](TDataSet* d) { seen.push_back(std::string(name) + ":" + std::to_string(d->State())); };
    };
    ds.BeforeOpen = note("BeforeOpen");
    ds.AfterOpen = note("AfterOpen");
    ds.BeforeEdit = note("BeforeEdit");
    ds.AfterEdit = note("AfterEdit");
    ds.BeforePost = note("BeforePost");
    ds.AfterPost = note("AfterPost");
    ds.BeforeInsert = note("BeforeInsert");
    ds.OnNewRecord = note("OnNewRecord");
    ds.AfterInsert = note("AfterInsert");
    ds.BeforeCancel = note("BeforeCancel");
    ds.AfterCancel = note("AfterCancel");
    ds.BeforeDelete = note("BeforeDelete");
    ds.AfterDelete = note("AfterDelete");
    ds.BeforeClose = note("BeforeClose");
    ds.AfterClose = note("AfterClose");
    // One pass through the life of a dataset: Post and Cancel each return it to browse state, from
    // which the next operation starts. Delete removes the only row, yet AfterDelete still sees
    // browse.
    ds.Open();
    ds.Edit();
    Modify(ds);
    ds.Post();
    ds.Insert();
    ds.Cancel();
    ds.Delete();
    ds.Close();
    // 0 inactive, 1 browse, 2 edit, 3 insert
    EXPECT_EQ(seen, (Strings{"BeforeOpen:0", "AfterOpen:1", "BeforeEdit:1", "AfterEdit:2", "BeforePost:2",
                             "AfterPost:1", "BeforeInsert:1", "OnNewRecord:3", "AfterInsert:3", "BeforeCancel:3",
                             "AfterCancel:1", "BeforeDelete:1", "AfterDelete:1", "BeforeClose:1", "AfterClose:0"}));
}

namespace {
// Writes a field of the record it has just stored, inside Post, as a dataset
// that learns a generated key from its server does.
class KeyAfterPostDataSet : public TMemDataSet {
public:
    // Gets one entry for each InternalPost, taken after the inherited part has stored the record.
    std::vector<TDataSetState> StatesAfterInternalPost;

protected:
    void InternalPost() override {
        // The record must be stored first: the write to ID below stands for a value known only
        // once that has happened.
        TMemDataSet::InternalPost();
        // Recorded before the field write, so the entry shows the state that write depends on.
        StatesAfterInternalPost.push_back(State());
        FieldByName("ID")->SetAsInteger(99);  // allowed: still editing
    }
};
}  // namespace

TEST(EventErrors, StateDuringAndRightAfterInternalPost) {
    KeyAfterPostDataSet ds;
    ds.AddColumn("ID", ftInteger);
    ds.AddRow({1});
    ds.Open();
    ds.Edit();
    ds.FieldByName("ID")->SetAsInteger(2);
    ds.Post();
    ds.Append();
    ds.Post();
    // The first entry comes from Edit and Post, the second from Append and Post. The dataset must
    // keep its editing state until InternalPost has returned; going to browse earlier would make
    // the write to ID fail.
    EXPECT_EQ(ds.StatesAfterInternalPost, (std::vector<TDataSetState>{dsEdit, dsInsert}));
    EXPECT_EQ(ds.State(), dsBrowse);
}

namespace {
// Checks, from inside the open chain, what the dataset says about itself.
class SelfCheckingDataSet : public TMemDataSet {
public:
    // One opening adds three entries: before the inherited OpenCursor, after it, and on entering
    // DoAfterOpen.
    std::vector<bool> ActiveSeen;

protected:
    void OpenCursor(bool InfoQuery) override {
        ActiveSeen.push_back(Active());
        // Throws if the dataset counts as open, which would end Open with an exception and fail
        // the test.
        CheckInactive();  // a change made while the cursor opens must not find it open
        TMemDataSet::OpenCursor(InfoQuery);
        ActiveSeen.push_back(Active());
    }
    void DoAfterOpen() override {
        // Read before the inherited call, so it shows that the dataset is already active when the
        // after-open step begins.
        ActiveSeen.push_back(Active());
        TMemDataSet::DoAfterOpen();
    }
};
}  // namespace

TEST(EventErrors, ActiveReadsFalseWhileTheCursorOpens) {
    SelfCheckingDataSet ds;
    ds.AddColumn("A", ftInteger);
    ds.Open();
    // The middle false is the telling one: the cursor is open by then, but the dataset does not
    // call itself active until OpenCursor has returned.
    EXPECT_EQ(ds.ActiveSeen, (std::vector<bool>{false, false, true}));
    // Opening an open dataset opens no cursor.
    ds.Open();
    // A second cursor opening would have added entries, so a size still at 3 shows that the call
    // did nothing.
    EXPECT_EQ(ds.ActiveSeen.size(), 3u);
}
