// Master/detail notices as the library's detail links use them, and what
// links learn when the controls come back after being disabled.
#include <gtest/gtest.h>

#include <functional>

#include "MemDataSet.h"

using namespace Zavolant;
using namespace Zavolant::Db;
using Testing::FillNumbered;
using Testing::TMemDataSet;
using Strings = std::vector<std::string>;

namespace {

// A detail dataset fed by a link that reopens it whenever the master's
// current record may have changed, as a parameterised query does.
class QueryDetail : public TMemDataSet {
public:
    class Link : public TDetailDataLink {
    public:
        // Just stores the pointer: the link is a member of the dataset, which is still being
        // constructed when this runs.
        explicit Link(QueryDetail* D) : FDetail(D) {}
        TDataSet* GetDetailDataSet() const override { return FDetail; }

    protected:
        // Reopens the detail when the master has become active. If the master closed, its Active()
        // is false and the detail keeps its rows; a closed detail is not opened from here.
        void ActiveChanged() override {
            if (FDetail->DataSource() && DataSet() && DataSet()->Active() && FDetail->Active()) FDetail->CloseOpen();
        }
        // Passes the master's request on, so that a pending detail edit is posted or cancelled
        // while the master is still on the old record. The Active test is needed because
        // CheckBrowseMode raises on a closed dataset.
        void CheckBrowseMode() override {
            if (FDetail->Active()) FDetail->CheckBrowseMode();
        }
        // A null Field stands for the whole record. A change to a single master field arrives with
        // that field and does not reopen the detail.
        void RecordChanged(TField* Field) override {
            if (!Field && FDetail->Active()) FDetail->CloseOpen();
        }

    private:
        QueryDetail* FDetail;
    };

    QueryDetail() : FLink(this) {}
    // Detached in the body, while the derived dataset is still whole, because the link's notices
    // call back into it.
    ~QueryDetail() override { FLink.SetDataSource(nullptr); }
    void SetDataSource(TDataSource* Value) override {
        // Tested before the link is touched, so a refused source leaves the previous one in place.
        if (IsLinkedTo(Value)) DatabaseError("Circular datalinks are not allowed", this);
        FLink.SetDataSource(Value);
    }
    // Closes and opens with the controls disabled, so links on this dataset get one notice at the
    // end instead of one for each half. EnableControls must be reached on both paths, or the
    // controls would stay disabled after a failed Open.
    void CloseOpen() {
        DisableControls();
        try {
            Close();
            Open();
        } catch (...) {
            EnableControls();
            throw;
        }
        EnableControls();
        // Counted after both calls succeeded; a reopen that raised does not show up here.
        ++Reopens;
    }
    int Reopens = 0;

protected:
    TDataSource* GetDataSource() const override { return FLink.DataSource(); }

private:
    Link FLink;
};

}  // namespace

TEST(DataLinkNotices, QueryStyleDetailFollowsItsMaster) {
    TMemDataSet master;
    FillNumbered(master, 3);
    TDataSource source(nullptr);
    source.SetDataSet(&master);
    QueryDetail detail;
    FillNumbered(detail, 2);
    // The detail is opened first and the master is still closed when the source is attached, so
    // the first step starts from an open detail and an inactive master.
    detail.Open();
    detail.SetDataSource(&source);
    EXPECT_EQ(detail.DataSource(), &source);

    // The steps share one master and run in this order, each starting where the one before
    // stopped. With three rows, Next goes to record 2 and MoveBy(2) can go just one further, to 3;
    // the Next after that has nowhere to go and causes no reopen.
    struct Step {
        const char* Name;
        std::function<void()> Action;
        int Reopens;  // reopens the step causes
    } steps[] = {
        {"master opens", [&] { master.Open(); }, 1},
        {"master moves", [&] { master.Next(); }, 1},
        {"master moves by two, stopping at the end", [&] { master.MoveBy(2); }, 1},
        {"master at the end does not move", [&] { master.Next(); }, 0},
        {"master edits: the whole record is announced", [&] { master.Edit(); }, 1},
        {"one master field changes", [&] { master.FieldByName("NAME")->SetAsString("x"); }, 0},
        {"master posts", [&] { master.Post(); }, 1},
        {"master reopened with controls disabled",
         [&] {
             master.DisableControls();
             master.Close();
             master.Open();
             master.EnableControls();
         },
         1},
        {"moves with controls disabled count once", [&] {
             master.DisableControls();
             master.First();
             master.Next();
             master.EnableControls();
         },
         1},
        {"master closes: the detail stays", [&] { master.Close(); }, 0},
        {"source disabled, master opens", [&] { source.SetEnabled(false); master.Open(); }, 0},
        {"source enabled again", [&] { source.SetEnabled(true); }, 1},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.Name);
        // Reopens keeps growing over the steps, so the difference is compared and not the total.
        int before = detail.Reopens;
        s.Action();
        EXPECT_EQ(detail.Reopens - before, s.Reopens);
        EXPECT_TRUE(detail.Active());
    }

    // A pending edit of the detail is posted before the master moves.
    detail.Edit();
    detail.FieldByName("NAME")->SetAsString("kept");
    // The master's move first asks its links for browse mode, which posts the detail's edit, and
    // then reopens the detail. The text is therefore already in the stored row when the detail is
    // read again.
    master.First();
    EXPECT_EQ(detail.Row(0)[1].AsString(), "kept");
    EXPECT_EQ(detail.State(), dsBrowse);
    // An unmodified one is cancelled.
    detail.Edit();
    // The move also reopens the detail, which logs more events. The first entry after the clear is
    // enough to show that the cancel came before them.
    detail.Log.clear();
    master.Next();
    EXPECT_EQ(detail.Log.at(0), "BeforeCancel");
}

namespace {
// Counts the events of a TMasterDataLink. The link is public so that the test can set its field
// names and source directly.
class MasterLinked : public TMemDataSet {
public:
    MasterLinked() : Link(this) {
        Link.OnMasterChange = [this](TMasterDataLink*) { ++Changes; };
        Link.OnMasterDisable = [this](TMasterDataLink*) { ++Disables; };
    }
    // The handlers capture this and write to the counters, so the link is detached before the
    // members are destroyed.
    ~MasterLinked() override { Link.SetDataSource(nullptr); }
    TMasterDataLink Link;
    int Changes = 0, Disables = 0;

protected:
    TDataSource* GetDataSource() const override { return Link.DataSource(); }
};
}  // namespace

TEST(DataLinkNotices, MasterLinkFindsTheNewFieldsAfterAQuietReopen) {
    TMemDataSet master;
    FillNumbered(master, 2);
    TDataSource source(nullptr);
    source.SetDataSet(&master);
    MasterLinked detail;
    detail.AddColumn("MASTER_ID", ftInteger);
    detail.Open();
    // Set while there is no source, so the name cannot be checked yet. It is resolved when the
    // master opens, which is also the first counted change.
    detail.Link.SetFieldNames("ID");
    detail.Link.SetDataSource(&source);
    master.Open();
    EXPECT_EQ(detail.Changes, 1);
    ASSERT_EQ(detail.Link.Fields().size(), 1u);
    EXPECT_EQ(detail.Link.Fields()[0], master.FieldByName("ID"));

    // Default fields are made anew on open; the link must not keep the old ones.
    master.DisableControls();
    // Active is true both before and after this pair, so a link that looked at that alone would
    // miss that the field objects were replaced and would hold pointers to freed ones.
    master.Close();
    master.Open();
    master.EnableControls();
    ASSERT_EQ(detail.Link.Fields().size(), 1u);
    EXPECT_EQ(detail.Link.Fields()[0], master.FieldByName("ID"));
    EXPECT_EQ(detail.Changes, 2);
    master.Edit();
    // Taken after Edit, which announces the whole record and may itself count as a change; the
    // check below is then about the field write alone.
    int before = detail.Changes;
    master.FieldByName("ID")->SetAsInteger(9);  // a master field of the new set
    EXPECT_EQ(detail.Changes, before + 1);
    master.Cancel();

    // Unknown master field names are refused while the master is open.
    EXPECT_THROW(detail.Link.SetFieldNames("ID;NOPE"), EDatabaseError);
    // ID alone would resolve, but the list is left empty and not half filled when a later name
    // fails.
    EXPECT_TRUE(detail.Link.Fields().empty());
}

// Enabling the controls sends a summary of what happened meanwhile, not a replay: a move gives the
// same single notice as no action at all, and a close followed by an open gives a layout notice,
// with neither inactive nor active.
TEST(DataLinkNotices, WhatALinkHearsWhenControlsComeBack) {
    struct Case {
        const char* Name;
        std::function<void(TMemDataSet&)> WhileDisabled;
        Strings Expected;
    } cases[] = {
        {"nothing happened", nullptr, {"changed"}},
        {"moved", [](TMemDataSet& d) { d.Next(); }, {"changed"}},
        {"closed", [](TMemDataSet& d) { d.Close(); }, {"inactive"}},
        {"closed and opened", [](TMemDataSet& d) { d.Close(); d.Open(); }, {"layout"}},
        {"edited", [](TMemDataSet& d) { d.Edit(); }, {"editing", "changed"}},
    };
    class Recorder : public TDataLink {
    public:
        Strings Log;

    protected:
        void ActiveChanged() override { Log.push_back(Active() ? "active" : "inactive"); }
        void DataSetChanged() override { Log.push_back("changed"); }
        void LayoutChanged() override { Log.push_back("layout"); }
        void EditingChanged() override { Log.push_back(Editing() ? "editing" : "not editing"); }
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TMemDataSet ds;
        FillNumbered(ds, 2);
        TDataSource source(nullptr);
        source.SetDataSet(&ds);
        Recorder link;
        link.SetDataSource(&source);
        ds.Open();
        ds.DisableControls();
        if (c.WhileDisabled) c.WhileDisabled(ds);
        // Cleared just before the controls come back, so the expected lists hold what
        // EnableControls itself sends.
        link.Log.clear();
        ds.EnableControls();
        EXPECT_EQ(link.Log, c.Expected);
        link.SetDataSource(nullptr);
    }
}

TEST(DataLinkNotices, CircularLinksAreRefused) {
    // a -> b -> c (each dataset's master is the previous one's source).
    QueryDetail a, b, c;
    // Names are given because error messages start with the name of the component that raised
    // them; only A and SA raise here.
    a.SetName("A");
    b.SetName("B");
    c.SetName("C");
    TDataSource sa(nullptr), sb(nullptr), sc(nullptr);
    sa.SetName("SA");
    sa.SetDataSet(&a);
    sb.SetDataSet(&b);
    sc.SetDataSet(&c);
    b.SetDataSource(&sa);
    c.SetDataSource(&sb);
    EXPECT_TRUE(a.IsLinkedTo(&sc));  // sc shows c, whose masters lead to a
    EXPECT_TRUE(c.IsLinkedTo(&sc));
    // The search goes from the source through the masters of the dataset it shows. sa shows a,
    // which has no master, so c is not found that way.
    EXPECT_FALSE(c.IsLinkedTo(&sa));
    try {
        a.SetDataSource(&sc);  // c is fed by a through b
        ADD_FAILURE() << "no error";
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message(), "A: Circular datalinks are not allowed");
    }
    EXPECT_EQ(a.DataSource(), nullptr);
    try {
        // The same circle closed from the other end: here the source refuses its new dataset, so
        // the message carries the name SA.
        sa.SetDataSet(&c);  // sa would show c, whose master chain leads to sa
        ADD_FAILURE() << "no error";
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message(), "SA: Circular datalinks are not allowed");
    }
    EXPECT_EQ(sa.DataSet(), &a);
    // Sources are declared after the datasets and destroyed before them, so the links are cut
    // first.
    c.SetDataSource(nullptr);
    b.SetDataSource(nullptr);
}
