// Data sources, data links, master/detail notices, connections and the screen cursor hook.
#include <gtest/gtest.h>

#include "MemDataSet.h"

using namespace Zavolant;
using namespace Zavolant::Db;
using Testing::TMemDataSet;
using Strings = std::vector<std::string>;

namespace {

// Records every notice it gets.
class RecordingLink : public TDataLink {
public:
    // Entries are in the order the notices came, so comparing the whole vector checks order as
    // well as content.
    Strings Log;

protected:
    // Active() is read while the notice is handled, so the entry shows the state the link already
    // has when it is told, not the one it is leaving.
    void ActiveChanged() override { Log.push_back(Active() ? "active" : "inactive"); }
    void CheckBrowseMode() override { Log.push_back("checkbrowse"); }
    void DataSetChanged() override { Log.push_back("changed"); }
    void DataSetScrolled(int Distance) override { Log.push_back("scrolled " + std::to_string(Distance)); }
    void EditingChanged() override { Log.push_back(Editing() ? "editing" : "not editing"); }
    // A null Field means the notice is not about one field, and is logged as "*". Edit therefore
    // gives "record *", while a write to NAME gives "record NAME".
    void RecordChanged(TField* Field) override { Log.push_back("record " + (Field ? Field->FieldName() : "*")); }
    void UpdateData() override { Log.push_back("updatedata"); }
};

// Row values go by column position, so {1, "a"} stores ID 1 and NAME "a". The rows must follow the
// column order used here. Tests call this while the dataset is closed.
void Fill(TMemDataSet& ds) {
    ds.AddColumn("ID", ftInteger);
    ds.AddColumn("NAME", ftString, 10);
    ds.AddRow({1, "a"});
    ds.AddRow({2, "b"});
}

}  // namespace

// The steps share one dataset and build on each other: "post" needs the edit begun two steps
// before, and "enabled" ends the block begun by "disabled". Moving or removing a step changes what
// later ones should expect.
TEST(DataSource, LinkNotices) {
    TMemDataSet ds;
    Fill(ds);
    TDataSource src(nullptr);
    RecordingLink link;
    // The link joins the source before the source has a dataset, and the dataset is still closed
    // when it arrives. Neither step is a change of activity, so the log stays empty.
    link.SetDataSource(&src);
    src.SetDataSet(&ds);
    EXPECT_TRUE(link.Log.empty());
    // Two rows show the less obvious order. On "post" the link is first asked to hand over its
    // data, and only then told that editing ended. While controls are disabled, Next and Prior
    // send nothing, and enabling them sends a single "changed" in place of both moves.
    struct Step {
        const char* Name;
        // The lambdas hold ds by reference and run in the loop below, so building the table does
        // not touch the dataset.
        std::function<void()> Action;
        Strings Expected;
    } steps[] = {
        {"open", [&] { ds.Open(); }, {"active"}},
        {"next", [&] { ds.Next(); }, {"checkbrowse", "scrolled 1"}},
        {"first", [&] { ds.First(); }, {"checkbrowse", "changed"}},
        {"edit", [&] { ds.Edit(); }, {"checkbrowse", "editing", "record *"}},
        {"field change", [&] { ds.FieldByName("NAME")->SetAsString("x"); }, {"record NAME"}},
        {"post", [&] { ds.Post(); }, {"updatedata", "checkbrowse", "not editing", "changed"}},
        {"disabled", [&] { ds.DisableControls(); ds.Next(); ds.Prior(); }, {}},
        {"enabled", [&] { ds.EnableControls(); }, {"changed"}},
        {"close", [&] { ds.Close(); }, {"inactive"}},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.Name);
        link.Log.clear();
        s.Action();
        EXPECT_EQ(link.Log, s.Expected);
    }
    // The one DisableControls in the steps was matched by one EnableControls, so no block may be
    // left over.
    EXPECT_FALSE(ds.ControlsDisabled());
}

TEST(DataSource, AutoEditAndStateEvents) {
    TMemDataSet ds;
    Fill(ds);
    TDataSource src(nullptr);
    src.SetDataSet(&ds);
    int stateChanges = 0, dataChanges = 0;
    src.OnStateChange = [&](Rtl::TObject*) { ++stateChanges; };
    src.OnDataChange = [&](TDataSource*, TField*) { ++dataChanges; };
    ds.Open();
    EXPECT_EQ(src.State(), dsBrowse);
    src.SetAutoEdit(false);
    // With AutoEdit off, Edit on the source is a request that is quietly ignored: no exception,
    // and the dataset stays in browse state.
    src.Edit();
    EXPECT_EQ(ds.State(), dsBrowse);
    src.SetAutoEdit(true);
    // This link joins a source whose dataset is already open. Its Edit works through the source,
    // which now has AutoEdit on, and returns true because the dataset did enter edit state.
    RecordingLink link;
    link.SetDataSource(&src);
    EXPECT_TRUE(link.Edit());
    EXPECT_EQ(ds.State(), dsEdit);
    EXPECT_EQ(src.State(), dsEdit);
    ds.Cancel();
    // Open, Edit and Cancel each change the state once, which makes three. The checks are lower
    // bounds, so extra notices do not break the test.
    EXPECT_GE(stateChanges, 3);
    EXPECT_GE(dataChanges, 1);
}

// The objects are held by unique_ptr so that the test picks the order of destruction: dataset
// first, then source, with the link outliving both.
TEST(DataSource, DestructionClearsReferences) {
    auto ds = std::make_unique<TMemDataSet>();
    Fill(*ds);
    auto src = std::make_unique<TDataSource>(nullptr);
    RecordingLink link;
    link.SetDataSource(src.get());
    src->SetDataSet(ds.get());
    ds->Open();
    // The dataset goes away while open and still attached. The source must drop its pointer and
    // the link must turn inactive, or both would refer to a dead object.
    ds.reset();
    EXPECT_EQ(src->DataSet(), nullptr);
    EXPECT_FALSE(link.Active());
    src.reset();
    EXPECT_EQ(link.DataSource(), nullptr);
}

namespace {
// A detail dataset with a master link, as the library's tables build it.
class DetailDataSet : public TMemDataSet {
public:
    // The handlers are set in the constructor body, when the counters declared after Link already
    // hold their zeros.
    DetailDataSet() : Link(this) {
        Link.OnMasterChange = [this](TMasterDataLink*) { ++MasterChanges; };
        Link.OnMasterDisable = [this](TMasterDataLink*) { ++MasterDisables; };
    }
    void SetDataSource(TDataSource* Value) override {
        // The check comes before the link is touched, so a refused source leaves the former master
        // in place. Passing this puts the dataset's name in front of the message.
        if (IsLinkedTo(Value)) DatabaseError("Circular datalinks are not allowed", this);
        Link.SetDataSource(Value);
    }
    TMasterDataLink Link;
    int MasterChanges = 0, MasterDisables = 0;

protected:
    // The answer is read from the link itself, so there is no second copy of the source that could
    // get out of step.
    TDataSource* GetDataSource() const override { return Link.DataSource(); }
};
}  // namespace

TEST(DataSource, MasterDetail) {
    TMemDataSet master;
    master.SetName("Master");
    Fill(master);
    TDataSource masterSource(nullptr);
    masterSource.SetDataSet(&master);

    DetailDataSet detail;
    detail.SetName("Detail");
    detail.AddColumn("MASTER_ID", ftInteger);
    detail.AddRow({1});
    detail.Open();
    // The name is given while the master is closed. It is turned into a field when the master
    // opens, which is when Fields() is seen to hold one entry.
    detail.Link.SetFieldNames("ID");
    detail.SetDataSource(&masterSource);
    EXPECT_EQ(detail.DataSource(), &masterSource);
    EXPECT_EQ(detail.Link.GetDetailDataSet(), &detail);

    master.Open();  // the master opens with its field found
    EXPECT_EQ(detail.MasterChanges, 1);
    EXPECT_EQ(detail.Link.Fields().size(), 1u);
    master.Next();  // a new current record
    EXPECT_EQ(detail.MasterChanges, 2);
    master.Edit();  // the whole record is announced as changed
    EXPECT_EQ(detail.MasterChanges, 3);
    master.FieldByName("NAME")->SetAsString("z");  // not a master field
    EXPECT_EQ(detail.MasterChanges, 3);
    master.FieldByName("ID")->SetAsInteger(7);  // a master field
    EXPECT_EQ(detail.MasterChanges, 4);
    // Ends the master's edit, so that First below is a plain move with nothing of the master's own
    // to post.
    master.Cancel();

    // The master moving posts the detail's pending edit first.
    detail.Edit();
    detail.FieldByName("MASTER_ID")->SetAsInteger(5);
    master.First();
    EXPECT_EQ(detail.State(), dsBrowse);
    // Row(0) reads the stored row, so 5 proves the edit was posted and not cancelled.
    EXPECT_EQ(detail.Row(0)[0].AsInteger(), 5);

    // The count so far does not matter here; only the step of one made by Close is checked.
    int disables = detail.MasterDisables;
    master.Close();
    EXPECT_EQ(detail.MasterDisables, disables + 1);

    // A data source that shows the detail itself would close the circle.
    TDataSource detailSource(nullptr);
    detailSource.SetName("DetailSource");
    detailSource.SetDataSet(&detail);
    try {
        detail.SetDataSource(&detailSource);
        ADD_FAILURE();
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message(), "Detail: Circular datalinks are not allowed");
    }
    EXPECT_EQ(detail.DataSource(), &masterSource);
    EXPECT_TRUE(detail.IsLinkedTo(&detailSource));
    // masterSource shows the master, which has no link leading back to the detail, so it is a
    // legal source for it.
    EXPECT_FALSE(detail.IsLinkedTo(&masterSource));
    // And the other way round: the master's source may not show a dataset linked to it.
    TDataSource other(nullptr);
    other.SetName("Other");
    other.SetDataSet(&detail);
    master.SetDataSource(&other);  // the base class has no link: nothing happens
    EXPECT_EQ(master.DataSource(), nullptr);
    try {
        masterSource.SetDataSet(&detail);  // detail's master is masterSource
        ADD_FAILURE();
    } catch (const EDatabaseError& e) {
        // Unlike the message above, this one has no component name in front; masterSource was
        // never given one.
        EXPECT_EQ(e.Message(), "Circular datalinks are not allowed");
    }
}

namespace {
class TestConnection : public TCustomConnection {
public:
    TestConnection() : TCustomConnection(nullptr) {}
    Strings Log;
    bool FailConnect = false;

protected:
    void DoConnect() override {
        Log.push_back("DoConnect");
        // The attempt is logged before it can fail, and FUp is set only after this line, so a
        // failed connect still reads as not connected.
        if (FailConnect) DatabaseError("cannot connect", this);
        FUp = true;
    }
    void DoDisconnect() override {
        Log.push_back("DoDisconnect");
        FUp = false;
    }
    bool GetConnected() const override { return FUp; }

private:
    bool FUp = false;
};
}  // namespace

TEST(Connection, ConnectSequenceAndClients) {
    TestConnection c;
    // The name is captured by value because n is gone once ev returns, while the connection is
    // captured by reference because its log is shared.
    auto ev = [&](const char* n) { return [&c, n](TCustomConnection*) { c.Log.push_back(n); }; };
    c.BeforeConnect = ev("BeforeConnect");
    c.AfterConnect = ev("AfterConnect");
    c.BeforeDisconnect = ev("BeforeDisconnect");
    c.AfterDisconnect = ev("AfterDisconnect");
    TMemDataSet a, b;
    c.RegisterClient(&a, [&](TCustomConnection*, bool up) { c.Log.push_back(up ? "client up" : "client down"); });
    // The second client has no callback, so the logs below hold one client entry although two
    // datasets are registered.
    c.RegisterClient(&b);
    EXPECT_EQ(c.DataSetCount(), 2);
    EXPECT_EQ(c.DataSets(1), &b);

    c.Open();
    EXPECT_EQ(c.Log, (Strings{"BeforeConnect", "DoConnect", "client up", "AfterConnect"}));
    c.Log.clear();
    c.Open();  // already connected
    EXPECT_TRUE(c.Log.empty());
    c.Close();
    // Clients are told before DoDisconnect, while the connection is still up; on opening they are
    // told after DoConnect. In both cases they hear of it while the connection is usable.
    EXPECT_EQ(c.Log, (Strings{"BeforeDisconnect", "client down", "DoDisconnect", "AfterDisconnect"}));
    c.Log.clear();
    c.Close();
    EXPECT_TRUE(c.Log.empty());

    c.FailConnect = true;
    EXPECT_THROW(c.SetConnected(true), EDatabaseError);
    // The exception leaves Open midway: no client is told and AfterConnect does not run.
    EXPECT_EQ(c.Log, (Strings{"BeforeConnect", "DoConnect"}));
    EXPECT_FALSE(c.Connected());

    c.UnRegisterClient(&a);
    EXPECT_EQ(c.DataSetCount(), 1);
    // Removing the first client moves the second from index 1 to 0, so an index is not a lasting
    // handle.
    EXPECT_EQ(c.DataSets(0), &b);
    EXPECT_TRUE(c.LoginPrompt());
    c.SetLoginPrompt(false);
    EXPECT_FALSE(c.LoginPrompt());
}

TEST(DBScreen, CursorHook) {
    DBScreen().SetCursor(crSQLWait);  // no hook: only remembered
    EXPECT_EQ(DBScreen().Cursor(), crSQLWait);
    std::vector<int> seen;
    // The hook is global and refers to a local vector, so it must be reset before the test ends,
    // or a later cursor change would write to a dead object.
    ScreenCursorProc = [&](int c) { seen.push_back(c); };
    DBScreen().SetCursor(crDefault);
    ScreenCursorProc = nullptr;
    // Only crDefault arrives: the cursor set before the hook was installed is not replayed.
    EXPECT_EQ(seen, (std::vector<int>{crDefault}));
}
