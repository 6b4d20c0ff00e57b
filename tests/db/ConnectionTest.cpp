// TCustomConnection: the connect sequence in every situation, the client
// list and the notices its clients get.
#include <gtest/gtest.h>

#include <functional>

#include "MemDataSet.h"

using namespace Zavolant;
using namespace Zavolant::Db;
using Testing::TMemDataSet;
using Strings = std::vector<std::string>;

namespace {

// The events and the two protected overrides write into one Log, so a test can check how events,
// hooks and client callbacks interleave by comparing a single list.
class LoggedConnection : public TCustomConnection {
public:
    explicit LoggedConnection(Rtl::TComponent* AOwner = nullptr) : TCustomConnection(AOwner) {
        // The handlers capture this, and n points to a string literal, so both stay valid for the
        // life of the connection.
        auto ev = [this](const char* n) { return [this, n](TCustomConnection*) { Log.push_back(n); }; };
        BeforeConnect = ev("BeforeConnect");
        AfterConnect = ev("AfterConnect");
        BeforeDisconnect = ev("BeforeDisconnect");
        AfterDisconnect = ev("AfterDisconnect");
    }
    // Closing here, in the derived destructor, lets the DoDisconnect override still run; in the
    // base destructor it would be out of reach. An exception leaving a destructor ends the
    // program, so FailDisconnect must be false by now.
    ~LoggedConnection() override { Close(); }
    Strings Log;
    bool FailConnect = false, FailDisconnect = false;
    using TCustomConnection::SendConnectEvent;

protected:
    // The name is logged before the failure is raised, so a refused attempt shows up in Log while
    // FUp stays false.
    void DoConnect() override {
        Log.push_back("DoConnect");
        if (FailConnect) DatabaseError("refused", this);
        FUp = true;
    }
    // When this raises, FUp keeps its value true and the connection still counts as open, which is
    // what the last row of the sequence table expects.
    void DoDisconnect() override {
        Log.push_back("DoDisconnect");
        if (FailDisconnect) DatabaseError("stuck", this);
        FUp = false;
    }
    bool GetConnected() const override { return FUp; }

private:
    bool FUp = false;
};

// A dataset that records the connection notices it receives.
class ListeningDataSet : public TMemDataSet {
public:
    Strings Heard;
    void DataEvent(TDataEvent Event, const void* Info) override {
        // Info is read as a bool only after the event is known to be deConnectChange; the cast
        // must not move in front of that test.
        if (Event == deConnectChange) Heard.push_back(*static_cast<const bool*>(Info) ? "up" : "down");
        TMemDataSet::DataEvent(Event, Info);
    }
};

}  // namespace

TEST(Connection, SequenceTable) {
    // Arm may replace a handler as well as set a flag. In the row where BeforeConnect aborts, the
    // logging handler itself is swapped out, so the expected list is empty although the event did
    // fire.
    struct Case {
        const char* Name;
        bool StartConnected;
        std::function<void(LoggedConnection&)> Arm;
        std::function<void(LoggedConnection&)> Action;
        Strings Expected;
        bool Raises;
        bool ConnectedAfter;
    } cases[] = {
        {"open", false, nullptr, [](LoggedConnection& c) { c.Open(); },
         {"BeforeConnect", "DoConnect", "AfterConnect"}, false, true},
        {"Connected := true", false, nullptr, [](LoggedConnection& c) { c.SetConnected(true); },
         {"BeforeConnect", "DoConnect", "AfterConnect"}, false, true},
        {"open when open", true, nullptr, [](LoggedConnection& c) { c.Open(); }, {}, false, true},
        {"close", true, nullptr, [](LoggedConnection& c) { c.Close(); },
         {"BeforeDisconnect", "DoDisconnect", "AfterDisconnect"}, false, false},
        {"close when closed: no disconnect", false, nullptr, [](LoggedConnection& c) { c.Close(); }, {}, false, false},
        {"connect fails: no AfterConnect", false, [](LoggedConnection& c) { c.FailConnect = true; },
         [](LoggedConnection& c) { c.Open(); }, {"BeforeConnect", "DoConnect"}, true, false},
        {"BeforeConnect aborts", false,
         [](LoggedConnection& c) { c.BeforeConnect = [](TCustomConnection*) { Rtl::Abort(); }; },
         [](LoggedConnection& c) { c.Open(); }, {}, true, false},
        {"disconnect fails: no AfterDisconnect", true, [](LoggedConnection& c) { c.FailDisconnect = true; },
         [](LoggedConnection& c) { c.Close(); }, {"BeforeDisconnect", "DoDisconnect"}, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        LoggedConnection conn;
        if (c.StartConnected) conn.Open();
        if (c.Arm) c.Arm(conn);
        // Cleared after the optional Open and after Arm, so Expected holds nothing but what Action
        // causes.
        conn.Log.clear();
        if (c.Raises)
            EXPECT_THROW(c.Action(conn), Rtl::Exception);
        else
            EXPECT_NO_THROW(c.Action(conn));
        EXPECT_EQ(conn.Log, c.Expected);
        EXPECT_EQ(conn.Connected(), c.ConnectedAfter);
        // The case with the failing disconnect leaves the connection open. Its destructor closes
        // it again and would raise a second time if the flag stayed set.
        conn.FailDisconnect = false;
    }
}

TEST(Connection, ClientsInRegistrationOrderAndTheirNotices) {
    LoggedConnection conn;
    ListeningDataSet a, c;
    // Placed between the two datasets in the list, this client makes the two indexes differ: c is
    // Clients(2) but DataSets(1), because DataSets skips what is not a dataset.
    Rtl::TComponent plain(nullptr);  // a client that is not a dataset
    conn.RegisterClient(&a, [&](TCustomConnection* Sender, bool Up) {
        EXPECT_EQ(Sender, &conn);
        conn.Log.push_back(std::string("a ") + (Up ? "up" : "down"));
    });
    conn.RegisterClient(&plain, [&](TCustomConnection*, bool Up) { conn.Log.push_back(Up ? "plain up" : "plain down"); });
    conn.RegisterClient(&c);
    EXPECT_EQ(conn.ClientCount(), 3);
    EXPECT_EQ(conn.DataSetCount(), 2);
    EXPECT_EQ(conn.DataSets(0), &a);
    EXPECT_EQ(conn.DataSets(1), &c);
    EXPECT_EQ(conn.Clients(1), &plain);
    // Index 2 is valid for Clients, which has three entries, but one past the end for DataSets,
    // which has two.
    EXPECT_THROW(conn.DataSets(2), Rtl::EListError);

    // Registering again replaces the event, it does not add the client twice.
    conn.RegisterClient(&c, [&](TCustomConnection*, bool Up) { conn.Log.push_back(Up ? "c up" : "c down"); });
    EXPECT_EQ(conn.ClientCount(), 3);

    conn.Open();
    // Client callbacks run after DoConnect, when the connection is up, and before AfterConnect.
    // They follow registration order, and c keeps its third place although its event was set
    // later.
    EXPECT_EQ(conn.Log, (Strings{"BeforeConnect", "DoConnect", "a up", "plain up", "c up", "AfterConnect"}));
    EXPECT_EQ(a.Heard, (Strings{"up"}));
    EXPECT_EQ(c.Heard, (Strings{"up"}));
    conn.Log.clear();
    conn.Close();
    // Clients hear of the disconnect while the connection is still up.
    EXPECT_EQ(conn.Log, (Strings{"BeforeDisconnect", "a down", "plain down", "c down", "DoDisconnect",
                                 "AfterDisconnect"}));
    EXPECT_EQ(a.Heard, (Strings{"up", "down"}));

    // A client may leave while it is told; the others still hear.
    conn.RegisterClient(&a, [&](TCustomConnection*, bool) { conn.UnRegisterClient(&a); });
    conn.Log.clear();
    // During this Open the callback of a removes a from the list that is being walked. The walk
    // has to survive that without skipping plain or c.
    conn.Open();
    EXPECT_EQ(conn.DataSetCount(), 1);
    EXPECT_EQ(conn.DataSets(0), &c);
    EXPECT_EQ(a.Heard, (Strings{"up", "down"}));  // gone before its dataset notice
    EXPECT_EQ(c.Heard, (Strings{"up", "down", "up"}));
    conn.UnRegisterClient(&a);  // not registered any more: nothing happens
    EXPECT_EQ(conn.ClientCount(), 2);
    // conn is declared first and therefore destroyed last, when a, c and plain are already gone.
    // Closing and unregistering here keeps its destructor from having clients left to tell.
    conn.Close();  // while the clients still live
    conn.UnRegisterClient(&plain);
    conn.UnRegisterClient(&c);
}

TEST(Connection, StreamedConnectedWaitsForLoaded) {
    LoggedConnection conn;
    // With these two states set, SetConnected(true) merely remembers the wish. Loaded then carries
    // it out with the complete event sequence, as a direct Open would.
    conn.IncludeState(Rtl::csReading);
    conn.IncludeState(Rtl::csLoading);
    conn.SetConnected(true);
    EXPECT_FALSE(conn.Connected());
    EXPECT_TRUE(conn.Log.empty());
    conn.Loaded();
    EXPECT_TRUE(conn.Connected());
    EXPECT_EQ(conn.Log, (Strings{"BeforeConnect", "DoConnect", "AfterConnect"}));
}

TEST(Connection, LoginPromptDefaultsOnAndOnLoginIsOnlyStored) {
    LoggedConnection conn;
    EXPECT_TRUE(conn.LoginPrompt());
    bool called = false;
    // The prompt is on and a handler is assigned, yet Open does not call it; a connection class
    // that wants a login has to do so itself.
    conn.OnLogin = [&](TCustomConnection*, Rtl::TStrings*) { called = true; };
    conn.Open();
    EXPECT_FALSE(called);
    conn.SetLoginPrompt(false);
    EXPECT_FALSE(conn.LoginPrompt());
}

TEST(DBScreen, CursorIsRememberedAndPassedOnEvenWhenRestoredAfterAnError) {
    std::vector<int> seen;
    // The hook is global and captures the local vector by reference, so it must be cleared before
    // this test ends.
    ScreenCursorProc = [&](int c) { seen.push_back(c); };
    // Saves the cursor, shows the wait cursor and restores the saved one on both ways out. The
    // catch block rethrows, so the caller still sees the error.
    auto busyWork = [&](bool fail) {
        int saved = DBScreen().Cursor();
        DBScreen().SetCursor(crSQLWait);
        try {
            if (fail) DatabaseError("boom");
        } catch (...) {
            DBScreen().SetCursor(saved);
            throw;
        }
        DBScreen().SetCursor(saved);
    };
    // Gives both runs a known cursor to save. The hook is already set and records this call too,
    // hence the clear that follows.
    DBScreen().SetCursor(crDefault);
    seen.clear();
    busyWork(false);
    EXPECT_THROW(busyWork(true), EDatabaseError);
    ScreenCursorProc = nullptr;
    // Two entries per run, wait and then default; the second pair comes from the run that failed.
    EXPECT_EQ(seen, (std::vector<int>{crSQLWait, crDefault, crSQLWait, crDefault}));
    EXPECT_EQ(crSQLWait, -17);
    DBScreen().SetCursor(crHourGlass);  // without a hook only remembered
    EXPECT_EQ(DBScreen().Cursor(), crHourGlass);
    // The screen object is shared, so the default cursor is put back for whatever test runs next.
    DBScreen().SetCursor(crDefault);
}
