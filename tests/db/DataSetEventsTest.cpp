// The order of events and hooks of each dataset operation, with and without errors.
#include <gtest/gtest.h>

#include <functional>

#include "MemDataSet.h"

using namespace Zavolant;
using namespace Zavolant::Db;
using Testing::FillNumbered;
using Testing::TMemDataSet;
using Strings = std::vector<std::string>;

namespace {

// One row of the order table. Expected is compared as a complete list, so an additional event
// fails the row just as a missing one does.
struct OrderCase {
    const char* Name;
    // Zero gives an open dataset with no current record, where the event order differs.
    int Rows;
    std::function<void(TMemDataSet&)> Setup;   // runs after Open, before the log is cleared
    std::function<void(TMemDataSet&)> Action;
    Strings Expected;
    TDataSetState StateAfter;
};

// Needs edit or insert state. The write sets Modified, and that flag decides whether leaving the
// record posts the edit or cancels it.
void Modify(TMemDataSet& ds) { ds.FieldByName("NAME")->SetAsString("changed"); }

}  // namespace

// Runs each row on a fresh dataset and compares hooks and events in one log. Internal names are
// the overrides of the test dataset; the others are the events a user can set.
TEST(DataSetEvents, OrderOfEachOperation) {
    // Some rows differ from what symmetry suggests. Opening an empty dataset has no AfterScroll,
    // cancelling an insert does not reach InternalCancel, a Locate that finds nothing stops after
    // BeforeScroll, and closing during an edit neither posts nor cancels with events. Edit on an
    // empty dataset runs the complete insert sequence and ends in dsInsert.
    const OrderCase cases[] = {
        {"open with rows", 2, nullptr, [](TMemDataSet& d) { d.Open(); },
         {"BeforeOpen", "OpenCursor", "InternalOpen", "AfterOpen", "AfterScroll"}, dsBrowse},
        {"open empty", 0, nullptr, [](TMemDataSet& d) { d.Open(); },
         {"BeforeOpen", "OpenCursor", "InternalOpen", "AfterOpen"}, dsBrowse},
        {"close", 2, [](TMemDataSet& d) { d.Open(); }, [](TMemDataSet& d) { d.Close(); },
         {"BeforeClose", "CloseCursor", "InternalClose", "AfterClose"}, dsInactive},
        {"open when open", 2, [](TMemDataSet& d) { d.Open(); }, [](TMemDataSet& d) { d.Open(); }, {}, dsBrowse},
        {"edit", 2, [](TMemDataSet& d) { d.Open(); }, [](TMemDataSet& d) { d.Edit(); },
         {"BeforeEdit", "InternalEdit", "AfterEdit"}, dsEdit},
        {"edit on empty inserts", 0, [](TMemDataSet& d) { d.Open(); }, [](TMemDataSet& d) { d.Edit(); },
         {"BeforeInsert", "BeforeScroll", "InternalInsert", "OnNewRecord", "AfterInsert", "AfterScroll"}, dsInsert},
        {"post edit", 2, [](TMemDataSet& d) { d.Open(); d.Edit(); Modify(d); }, [](TMemDataSet& d) { d.Post(); },
         {"BeforePost", "InternalPost", "AfterPost"}, dsBrowse},
        {"cancel edit", 2, [](TMemDataSet& d) { d.Open(); d.Edit(); }, [](TMemDataSet& d) { d.Cancel(); },
         {"BeforeCancel", "InternalCancel", "AfterCancel"}, dsBrowse},
        {"insert", 2, [](TMemDataSet& d) { d.Open(); }, [](TMemDataSet& d) { d.Insert(); },
         {"BeforeInsert", "BeforeScroll", "InternalInsert", "OnNewRecord", "AfterInsert", "AfterScroll"}, dsInsert},
        {"append", 2, [](TMemDataSet& d) { d.Open(); }, [](TMemDataSet& d) { d.Append(); },
         {"BeforeInsert", "BeforeScroll", "InternalInsert", "OnNewRecord", "AfterInsert", "AfterScroll"}, dsInsert},
        {"cancel insert", 2, [](TMemDataSet& d) { d.Open(); d.Insert(); }, [](TMemDataSet& d) { d.Cancel(); },
         {"BeforeCancel", "AfterCancel"}, dsBrowse},
        {"post insert", 2, [](TMemDataSet& d) { d.Open(); d.Append(); d.FieldByName("ID")->SetAsInteger(9); },
         [](TMemDataSet& d) { d.Post(); }, {"BeforePost", "InternalPost", "AfterPost"}, dsBrowse},
        {"delete", 2, [](TMemDataSet& d) { d.Open(); }, [](TMemDataSet& d) { d.Delete(); },
         {"BeforeDelete", "BeforeScroll", "InternalDelete", "AfterDelete", "AfterScroll"}, dsBrowse},
        {"delete while inserting cancels", 2, [](TMemDataSet& d) { d.Open(); d.Insert(); },
         [](TMemDataSet& d) { d.Delete(); }, {"BeforeCancel", "AfterCancel"}, dsBrowse},
        {"next", 2, [](TMemDataSet& d) { d.Open(); }, [](TMemDataSet& d) { d.Next(); },
         {"BeforeScroll", "AfterScroll"}, dsBrowse},
        {"next at the end still scrolls", 1, [](TMemDataSet& d) { d.Open(); }, [](TMemDataSet& d) { d.Next(); },
         {"BeforeScroll", "AfterScroll"}, dsBrowse},
        {"next posts a modified edit", 2, [](TMemDataSet& d) { d.Open(); d.Edit(); Modify(d); },
         [](TMemDataSet& d) { d.Next(); }, {"BeforePost", "InternalPost", "AfterPost", "BeforeScroll", "AfterScroll"},
         dsBrowse},
        {"next cancels an unmodified edit", 2, [](TMemDataSet& d) { d.Open(); d.Edit(); },
         [](TMemDataSet& d) { d.Next(); },
         {"BeforeCancel", "InternalCancel", "AfterCancel", "BeforeScroll", "AfterScroll"}, dsBrowse},
        {"first", 2, [](TMemDataSet& d) { d.Open(); }, [](TMemDataSet& d) { d.First(); },
         {"BeforeScroll", "AfterScroll"}, dsBrowse},
        {"locate found", 3, [](TMemDataSet& d) { d.Open(); },
         [](TMemDataSet& d) { d.Locate("ID", 3, {}); }, {"BeforeScroll", "AfterScroll"}, dsBrowse},
        {"locate not found", 3, [](TMemDataSet& d) { d.Open(); },
         [](TMemDataSet& d) { d.Locate("ID", 7, {}); }, {"BeforeScroll"}, dsBrowse},
        {"close while editing drops the edit", 2, [](TMemDataSet& d) { d.Open(); d.Edit(); Modify(d); },
         [](TMemDataSet& d) { d.Close(); }, {"BeforeClose", "CloseCursor", "InternalClose", "AfterClose"},
         dsInactive},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TMemDataSet ds;
        FillNumbered(ds, c.Rows);
        if (c.Setup) c.Setup(ds);
        // Drops what Open and the rest of Setup logged. Rows without a Setup start on a closed
        // dataset.
        ds.Log.clear();
        c.Action(ds);
        EXPECT_EQ(ds.Log, c.Expected);
        EXPECT_EQ(ds.State(), c.StateAfter);
    }
}

struct ErrorCase {
    const char* Name;
    // How many times the hook fails before it succeeds. With 2 and daRetry, InternalPost runs
    // three times and OnPostError twice, and then AfterPost follows.
    int FailTimes;
    TDataAction Action;  // what the error handler answers
    bool Raises;
    // Tested before Raises, so a row that sets it expects EAbort and its Raises value is not
    // looked at.
    bool RaisesAbort;
    Strings Expected;
    TDataSetState StateAfter;
};

TEST(DataSetEvents, PostErrorsGoThroughOnPostError) {
    const ErrorCase cases[] = {
        {"no handler", 1, daFail, true, false, {"BeforePost", "InternalPost"}, dsEdit},
        {"fail", 1, daFail, true, false, {"BeforePost", "InternalPost", "OnPostError"}, dsEdit},
        {"abort", 1, daAbort, true, true, {"BeforePost", "InternalPost", "OnPostError"}, dsEdit},
        {"retry", 2, daRetry, false, false,
         {"BeforePost", "InternalPost", "OnPostError", "InternalPost", "OnPostError", "InternalPost", "AfterPost"},
         dsBrowse},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TMemDataSet ds;
        FillNumbered(ds, 2);
        ds.Open();
        // Compared as std::string, since comparing two char pointers would compare addresses. In
        // this row the event stays unset, so its Action value is unused and the error goes
        // straight to the caller.
        if (std::string(c.Name) != "no handler")
            ds.OnPostError = [&](TDataSet*, EDatabaseError& E, TDataAction& A) {
                EXPECT_EQ(E.Message(), "post failed");  // the dataset has no name: no prefix
                // Written to the dataset's own log so that the handler's place among the hooks can
                // be checked.
                ds.Log.push_back("OnPostError");
                A = c.Action;
            };
        ds.Edit();
        Modify(ds);
        // Armed after Edit and the field write, so the failure hits the Post under test.
        ds.FailPost = c.FailTimes;
        ds.Log.clear();
        if (c.RaisesAbort)
            EXPECT_THROW(ds.Post(), Rtl::EAbort);
        else if (c.Raises)
            EXPECT_THROW(ds.Post(), EDatabaseError);
        else
            EXPECT_NO_THROW(ds.Post());
        EXPECT_EQ(ds.Log, c.Expected);
        EXPECT_EQ(ds.State(), c.StateAfter);
        // After a failed post the edit is still there to be posted again.
        if (c.StateAfter == dsEdit) {
            EXPECT_EQ(ds.FieldByName("NAME")->AsString(), "changed");
            // The single failure was used up by the first attempt, so this Post goes through
            // without changing anything else. In the rows that fail, it is what stores the value
            // checked after the block.
            ds.Post();
        }
        // Holds in every row: either the Post under test succeeded, or the second one did.
        EXPECT_EQ(ds.Row(0)[1].AsString(), "changed");
    }
}

TEST(DataSetEvents, EditAndDeleteErrors) {
    TMemDataSet ds;
    FillNumbered(ds, 3);
    ds.Open();

    // Without a handler the error leaves Edit directly, and the dataset must stay in browse state.
    ds.FailEdit = 1;
    EXPECT_THROW(ds.Edit(), EDatabaseError);
    EXPECT_EQ(ds.State(), dsBrowse);

    int calls = 0;
    // Answers retry on the first call and fail from the second on, so a hook that kept failing
    // could not loop forever. Here calls becomes 1, the retry succeeds and the handler is not
    // asked again.
    ds.OnEditError = [&](TDataSet*, EDatabaseError&, TDataAction& A) { A = ++calls < 2 ? daRetry : daFail; };
    ds.FailEdit = 1;
    ds.Edit();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(ds.State(), dsEdit);
    // Back to browse state before the delete checks begin.
    ds.Cancel();

    ds.FailDelete = 1;
    ds.OnDeleteError = [](TDataSet*, EDatabaseError&, TDataAction& A) { A = daAbort; };
    EXPECT_THROW(ds.Delete(), Rtl::EAbort);
    // An aborted delete must leave the three rows as they were.
    EXPECT_EQ(ds.RowCount(), 3);

    ds.FailDelete = 1;
    ds.OnDeleteError = [](TDataSet*, EDatabaseError&, TDataAction& A) { A = daRetry; };
    ds.Log.clear();
    ds.Delete();
    // A retry repeats InternalDelete alone; BeforeDelete and BeforeScroll are not sent a second
    // time.
    EXPECT_EQ(ds.Log, (Strings{"BeforeDelete", "BeforeScroll", "InternalDelete", "InternalDelete", "AfterDelete",
                               "AfterScroll"}));
    EXPECT_EQ(ds.RowCount(), 2);
}

TEST(DataSetEvents, OnlyDatabaseErrorsReachTheErrorEvent) {
    TMemDataSet ds;
    FillNumbered(ds, 1);
    ds.Open();
    bool called = false;
    // Sets a flag if it is called. The conversion error below comes out of the field write, before
    // any Post, and so passes this handler by.
    ds.OnPostError = [&](TDataSet*, EDatabaseError&, TDataAction& A) { called = true; A = daRetry; };
    ds.Edit();
    ds.FieldByName("ID")->OnValidate = [](TField*) { throw Rtl::EConvertError("bad"); };
    EXPECT_THROW(ds.FieldByName("ID")->SetAsInteger(3), Rtl::EConvertError);
    // Taken off before the field is written again.
    ds.FieldByName("ID")->OnValidate = nullptr;
    EXPECT_FALSE(called);
    // A null value in a field that is then made required is what makes the following Post fail.
    // Clear comes first, while the field still accepts being empty.
    ds.FieldByName("ID")->Clear();
    ds.FieldByName("ID")->SetRequired(true);
    // A required field left empty is a database error too, but raised inside InternalPost.
    ds.OnPostError = [&](TDataSet*, EDatabaseError& E, TDataAction& A) {
        // called was still false up to here, so a true value after Post can come from this handler
        // only.
        called = true;
        EXPECT_EQ(E.Message(), "Field 'ID' must have a value");
        A = daFail;
    };
    EXPECT_THROW(ds.Post(), EDatabaseError);
    EXPECT_TRUE(called);
    // The failed Post leaves the dataset in edit state; the pending change is dropped here.
    ds.Cancel();
}

TEST(DataSetEvents, FailedOpenLeavesTheDatasetClosed) {
    TMemDataSet ds;
    // The name appears in front of the error text; without it the message would have no prefix.
    ds.SetName("Orders");
    FillNumbered(ds, 2);
    ds.FailOpen = 1;
    try {
        ds.Open();
        FAIL() << "no error";
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message(), "Orders: open failed");
    }
    // The log was not cleared, so this is everything since construction. After the failure the
    // cursor is closed through the internal hooks; neither AfterOpen nor the close events are
    // sent, as the dataset was never open to its user.
    EXPECT_EQ(ds.Log, (Strings{"BeforeOpen", "OpenCursor", "InternalOpen", "CloseCursor", "InternalClose"}));
    EXPECT_FALSE(ds.Active());
    // Default fields created for the failed open must be gone too, or the next Open would start
    // with leftovers.
    EXPECT_EQ(ds.FieldCount(), 0);
    // The one armed failure is used up, so the same object opens normally now.
    ds.Open();
    EXPECT_TRUE(ds.Active());
    EXPECT_EQ(ds.FieldCount(), 2);
}

TEST(DataSetEvents, NewRecordErrorAbandonsTheInsert) {
    TMemDataSet ds;
    FillNumbered(ds, 2);
    ds.Open();
    // Writes a value before raising, so the abandoned record is already modified. It still must
    // not be stored: the state returns to dsBrowse and the count stays at 2.
    ds.OnNewRecord = [](TDataSet* d) { d->FieldByName("ID")->SetAsInteger(5); throw Rtl::Exception("no"); };
    EXPECT_THROW(ds.Append(), Rtl::Exception);
    EXPECT_EQ(ds.State(), dsBrowse);
    EXPECT_EQ(ds.RowCount(), 2);
    // The dataset is back on an existing record after the insert is given up.
    EXPECT_FALSE(ds.IsEmpty());
}
