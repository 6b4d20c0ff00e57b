// The session: the default session and its class, finding and naming
// database components, one shared connection per name, alias lists from the
// connections file read once, table lists, and the operations kept only for
// the older interface.
#include <gtest/gtest.h>

#include "DbTablesFixture.h"
#include "db/DBScreen.h"
#include "fixtures/Process.h"
#include "rtl/Registry.h"

using namespace Zavolant;
using namespace Zavolant::Testing;

namespace {

// Adds no behaviour; it exists so that a dynamic_cast can tell which session class made a
// connection.
class TOtherConnection : public TZAVOSQLConnection {
    ZV_DECLARE_CLASS(TOtherConnection)
public:
    using TZAVOSQLConnection::TZAVOSQLConnection;
};
ZV_IMPLEMENT_CLASS(TOtherConnection, TZAVOSQLConnection)

// A session class of an application: its connections are TOtherConnection,
// and its destructor records what the unit still held when it ran.
class TOtherSession : public TZAVOSession {
    ZV_DECLARE_CLASS(TOtherSession)
public:
    using TZAVOSession::TZAVOSession;
    // The results go to static members because the object is gone by the time the test reads them.
    ~TOtherSession() override {
        SawConfigIniFile = ConfigIniFile() != nullptr;
        try {
            // Looking up the name can raise, and an exception that leaves a destructor ends the
            // program, so it is caught and counted as a name no longer held.
            SawCustomName = !GetConfigFileName(false, "").empty();
        } catch (...) {
            SawCustomName = false;
        }
    }
    TZAVOSQLConnectionClass GetSQLConnectionClass() const override { return TOtherConnection::StaticClass(); }
    // The values outlive each session and each test, so a test has to reset them just before the
    // destruction it wants to observe.
    static inline bool SawConfigIniFile = false, SawCustomName = false;
};
ZV_IMPLEMENT_CLASS(TOtherSession, TZAVOSession)

// A session class whose destructor asks for the default session, as an
// application's clean-up code may.
class TAskingSession : public TZAVOSession {
    ZV_DECLARE_CLASS(TAskingSession)
public:
    using TZAVOSession::TZAVOSession;
    // Keeps whatever pointer Session() returns while this session is being destroyed. The
    // finalization is expected to give null here and not to build a new session.
    ~TAskingSession() override { Asked = Session(); }
    static inline TZAVOSession* Asked = nullptr;
};
ZV_IMPLEMENT_CLASS(TAskingSession, TZAVOSession)

class SessionTest : public DbTablesTest {
protected:
    // The session class is a setting that outlives a test. Null puts the plain TZAVOSession back,
    // so a test that chose another class does not affect the next one.
    void TearDown() override {
        DbTablesTest::TearDown();
        SetZAVOSessionClass(nullptr);
    }
};

TEST_F(SessionTest, OneDefaultSessionUnderBothNames) {
    TZAVOSession* session = ZAVOSession();
    EXPECT_EQ(ZAVOSession(), session);
    EXPECT_EQ(Session(), session);
    // No component owns the default session, so it lives until the finalization, a change of class
    // or an explicit delete.
    EXPECT_EQ(session->Owner(), nullptr);
    EXPECT_TRUE(session->SQLHourGlass());
    EXPECT_EQ(session->ConfigMode(), TConfigMode{cfmSession});
    EXPECT_EQ(session->NetFileDir(), "");
    EXPECT_EQ(session->PrivateDir(), "");
    session->SetNetFileDir("/net");
    session->SetPrivateDir("/private");
    EXPECT_EQ(session->NetFileDir(), "/net");
    EXPECT_EQ(session->PrivateDir(), "/private");
}

TEST_F(SessionTest, SessionClassDecidesTheNextDefaultSession) {
    TZAVOSession* first = ZAVOSession();
    SetZAVOSessionClass(TZAVOSession::StaticClass());
    EXPECT_EQ(ZAVOSession(), first) << "the same class keeps the session";

    TWatcher watcher;
    // The watcher records the components that are freed, which lets the test see the destruction
    // without touching the dead object.
    watcher.Watch(first);
    // The old session is freed inside this call, so the pointer first must not be used from here
    // on.
    SetZAVOSessionClass(TOtherSession::StaticClass());
    EXPECT_EQ(watcher.Removed.size(), 1u) << "another class frees the session";
    TZAVOSession* other = ZAVOSession();
    ASSERT_NE(dynamic_cast<TOtherSession*>(other), nullptr);

    // The class's connections are those of all its database components.
    auto db = MakeDatabase("Db", "A", "Main");
    // The component was never opened: asking for its SQLConnection is enough to attach it to the
    // session's shared connection, which is made from the class returned by GetSQLConnectionClass.
    EXPECT_NE(dynamic_cast<TOtherConnection*>(db->SQLConnection()), nullptr);

    // The class changes again, so the TOtherSession is freed while db is still attached to one of
    // its connections.
    SetZAVOSessionClass(nullptr);
    EXPECT_EQ(ZAVOSession()->ClassType(), TZAVOSession::StaticClass());
    EXPECT_EQ(db->SQLConnection()->ClassType(), TZAVOSQLConnection::StaticClass())
        << "the component left the freed session's connection and takes one of the new session";
}

TEST_F(SessionTest, FinalizationFreesTheSessionBeforeTheConnectionsFile) {
    SetZAVOSessionClass(TOtherSession::StaticClass());
    Rtl::TStringList list;
    ZAVOSession()->GetAliasNames(list);  // reads the connections file
    // The flags may still hold values from a TOtherSession freed by an earlier test, so they are
    // cleared after the set-up and before the finalization.
    TOtherSession::SawConfigIniFile = TOtherSession::SawCustomName = false;
    ZAVODbTablesFinalize();
    // Both flags are true only if the destructor ran while the file object and the custom name
    // still existed. The next check then shows that the file object is gone as well.
    EXPECT_TRUE(TOtherSession::SawConfigIniFile);
    EXPECT_TRUE(TOtherSession::SawCustomName);
    EXPECT_EQ(ConfigIniFile(), nullptr);
}

// Each case runs in a child process, where a crash (a freed session used
// again) cannot take the test program with it. Its code: 0 when it held, 2
// when the finalization left a new default session behind.
TEST_F(SessionTest, FreeingTheDefaultSessionLeavesNothingBehind) {
    const struct {
        const char* Case;
        std::function<void()> Run;
    } cases[] = {
        {"deleted by the application, then finalized",
         [] {
             // The finalization that follows must notice that the session is already gone and not
             // free it a second time.
             delete ZAVOSession();
             ZAVODbTablesFinalize();
         }},
        {"deleted with components on it",
         [this] {
             auto mine = MakeDatabase("Mine", "A", "Mine");
             mine->Open();
             // This component is made by the session itself, unlike mine, which belongs to the
             // test. The delete below has to cope with both kinds while they are connected.
             ZAVOSession()->FindDatabase("B")->Open();
             delete ZAVOSession();
             EXPECT_FALSE(mine->Connected());
             EXPECT_EQ(DefaultSessionIfAny(), nullptr);
             mine->Open();  // joins a new default session
             EXPECT_NE(DefaultSessionIfAny(), nullptr);
             ZAVODbTablesFinalize();
         }},
        {"Session() in the session's destructor",
         [] {
             SetZAVOSessionClass(TAskingSession::StaticClass());
             ZAVOSession();
             // Stores a pointer that is not null beforehand, so the null expected at the end can
             // only come from the destructor having run.
             TAskingSession::Asked = ZAVOSession();
             ZAVODbTablesFinalize();
             EXPECT_EQ(TAskingSession::Asked, nullptr);
         }},
        {"SQL wait cursor from a component the finalization closes",
         [] {
             std::vector<int> cursors;
             // The handler refers to the local vector, so it is taken away again before the vector
             // goes out of scope.
             Db::ScreenCursorProc = [&](int Cursor) { cursors.push_back(Cursor); };
             TZAVODatabase* made = ZAVOSession()->FindDatabase("B");
             made->Open();
             // Runs while the finalization closes the component, when it no longer has a session.
             // Showing and hiding the wait cursor must still work then, and must not create a
             // session.
             made->AfterDisconnect = [made](Db::TCustomConnection*) {
                 made->ShowSQLWait();
                 made->HideSQLWait();
                 EXPECT_EQ(made->Session(), nullptr);
             };
             ZAVODbTablesFinalize();
             Db::ScreenCursorProc = nullptr;
             // One show and one hide give exactly two calls: the wait cursor first, then the
             // default one.
             EXPECT_EQ(cursors, (std::vector<int>{Db::crSQLWait, Db::crDefault}));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Case);
        // Taken before the child starts, so that a failure recorded by an earlier case does not
        // make this one return 3.
        const bool failedBefore = HasFailure();
        const int code = RunInChildProcess([&] {
            c.Run();
            // Tested before the expectations, so code 2 is reported even when an expectation has
            // failed too.
            if (DefaultSessionIfAny()) return 2;
            return HasFailure() && !failedBefore ? 3 : 0;
        });
        EXPECT_EQ(code, 0) << "-1: crashed, 1: raised, 2: a new default session, 3: an expectation failed";
    }
    // Once the finalization is over the unit makes a default session again.
    ZAVODbTablesFinalize();
    EXPECT_NE(ZAVOSession(), nullptr);
}

TEST_F(SessionTest, FindDatabaseMatchesNamesIgnoringCaseAndMakesMissingOnes) {
    TZAVOSession* session = ZAVOSession();
    auto upper = MakeDatabase("Upper", "A", "MAIN");
    auto unnamed = MakeDatabase("Unnamed", "A", "");
    // The unnamed component stands beside the named one to show that the search goes by
    // DatabaseName and does not stop at an empty one.
    EXPECT_EQ(session->FindDatabase("main"), upper.get());

    const int before = session->DatabaseCount();
    // No component is called B yet, so the session makes one and uses the name for both its alias
    // and its DatabaseName. Asking again, in any case, returns the same component.
    TZAVODatabase* made = session->FindDatabase("B");
    ASSERT_NE(made, upper.get());
    EXPECT_EQ(made->AliasName(), "B");
    EXPECT_EQ(made->DatabaseName(), "B");
    EXPECT_EQ(made->Owner(), nullptr);
    EXPECT_EQ(session->DatabaseCount(), before + 1);
    // Positions run from 0, so the new component sits at the old count. With two components
    // before, it would be number 2 of three.
    EXPECT_EQ(session->Databases(before), made);
    EXPECT_EQ(session->GetDatabase(before), made);
    EXPECT_NE(session->FindConnection("b"), nullptr) << "made attached to the shared connection";
    EXPECT_EQ(session->FindDatabase("b"), made);
    EXPECT_EQ(session->DatabaseCount(), before + 1);

    // The count itself is the first position past the end, so it raises just as -1 does.
    EXPECT_THROW(session->Databases(session->DatabaseCount()), Rtl::EListError);
    EXPECT_THROW(session->Databases(-1), Rtl::EListError);
}

TEST_F(SessionTest, NamesDifferingInCaseShareOneConnection) {
    auto lower = MakeDatabase("Lower", "A", "main");
    auto upper = MakeDatabase("Upper", "A", "MAIN");
    EXPECT_EQ(lower->SQLConnection(), upper->SQLConnection());
    // Each of the two SQLConnection calls above attached its component, which makes two references
    // on one connection.
    EXPECT_EQ(lower->SQLConnection()->ReferenceCount(), 2);
    EXPECT_EQ(ZAVOSession()->ConnectionCount(), 1);

    // The last one out frees the connection.
    lower.reset();
    // One reference is left, so the connection stays; the next reset takes the last one.
    EXPECT_EQ(ZAVOSession()->ConnectionCount(), 1);
    upper.reset();
    EXPECT_EQ(ZAVOSession()->ConnectionCount(), 0);
    EXPECT_EQ(ZAVOSession()->FindConnection("main"), nullptr);
}

TEST_F(SessionTest, DatabaseNamesSortedOnceEach) {
    auto b = MakeDatabase("D1", "A", "b");
    auto bigA = MakeDatabase("D2", "A", "A");
    auto smallA = MakeDatabase("D3", "A", "a");
    auto none = MakeDatabase("D4", "A", "");
    Rtl::TStringList names{"left over"};
    ZAVOSession()->GetDatabaseNames(names);
    // A and a count as the same name and give one entry. The empty name is listed too and sorts
    // first, and the old content of the list is replaced.
    EXPECT_EQ(Lines(names), (std::vector<std::string>{"", "A", "b"}));
}

TEST_F(SessionTest, AliasListsComeFromTheFileReadOnce) {
    // Must come before the first alias question, because the file is read only once for these
    // lists. The new sections follow the fixture's three in the order of the file.
    WriteConnections("[C]\nDriverName=MySQL\nHostName=127.0.0.1\n[NoDriver]\nDatabase=x\n");
    TZAVOSession* session = ZAVOSession();
    Rtl::TStringList names;
    session->GetAliasNames(names);
    EXPECT_EQ(Lines(names), (std::vector<std::string>{"A", "B", "Empty", "C", "NoDriver"}));

    Rtl::TStringList params{"stale=1"};
    // The alias is found whatever its case, and the stale line is dropped, not merged.
    session->GetAliasParams("c", params);
    EXPECT_EQ(Lines(params), (std::vector<std::string>{"DriverName=MySQL", "HostName=127.0.0.1"}));
    session->GetAliasParams("Unknown", params);
    // An unknown alias is no error here: the list simply comes back empty.
    EXPECT_EQ(params.Count(), 0);

    const struct {
        const char* Alias;
        const char* Driver;
    } drivers[] = {{"A", "Sqlite"}, {"C", "MySQL"}, {"NoDriver", ""}, {"Unknown", ""}};
    for (const auto& d : drivers) EXPECT_EQ(session->GetAliasDriverName(d.Alias), d.Driver) << d.Alias;

    // Added later: not seen by this process's alias lists, but a connect
    // reads the file anew.
    WriteConnections("[Late]\nDriverName=Sqlite\nDatabase=" + Dir.File("late.db") + "\nCreateDatabase=True\n");
    session->GetAliasNames(names);
    EXPECT_EQ(names.IndexOf("Late"), -1);
    auto late = MakeDatabase("Late", "Late", "Late");
    late->Open();
    EXPECT_TRUE(late->Connected());
}

TEST_F(SessionTest, AliasListsPassTheRegistryErrorAndTryAgain) {
    // Without a custom name the file has to be found through the registry, where no entry exists
    // at this point, so the first list request raises.
    SetCustomConfigFileName("");
    TZAVOSession* session = ZAVOSession();
    Rtl::TStringList names;
    EXPECT_THROW(session->GetAliasNames(names), Rtl::ERegistryException);
    // The failed attempt keeps no file object. If one stayed behind, the later call would use it
    // and not look for the file again.
    EXPECT_EQ(ConfigIniFile(), nullptr);
    GetConfigFileName(true, "");
    SetConfigFileNameInRegistry(File);
    session->GetAliasNames(names);
    // The three are the aliases of the fixture's file: A, B and Empty.
    EXPECT_EQ(names.Count(), 3);
}

TEST_F(SessionTest, TableNamesAreTheDriversListWhateverSystemTablesSays) {
    auto db = MakeDatabase("Db", "A", "Main");
    db->Open();
    Exec(*db, "CREATE TABLE ZETA (ID INTEGER)");
    Exec(*db, "CREATE TABLE ALPHA (ID INTEGER)");
    Rtl::TStringList plain{"stale"}, system;
    // The name is matched to the connected component whatever its case, so both calls ask the same
    // database. The two flags differ between the calls and must make no difference to the list.
    ZAVOSession()->GetTableNames("main", "", false, false, plain);
    ZAVOSession()->GetTableNames("MAIN", "", true, true, system);
    EXPECT_EQ(Lines(plain), Lines(system));
    // A count of 2 also proves that the stale entry was removed.
    EXPECT_EQ(plain.Count(), 2);
    EXPECT_GE(plain.IndexOf("ZETA"), 0);
    EXPECT_GE(plain.IndexOf("ALPHA"), 0);

    Rtl::TStringList some;
    // The percent sign stands for any run of characters, so AL% keeps ALPHA and leaves out ZETA.
    ZAVOSession()->GetTableNames("Main", "AL%", false, false, some);
    EXPECT_EQ(Lines(some), (std::vector<std::string>{"ALPHA"}));
}

// No connected component holds the name: the component made for it
// connects to the alias of that name, or fails with the list ended.
TEST_F(SessionTest, TableNamesOfAnUnopenedNameConnectItsAlias) {
    {
        // Uses the alias B under another DatabaseName and is destroyed with the block, so no
        // component called B exists when the cases start.
        auto maker = MakeDatabase("Maker", "B", "Maker");
        maker->Open();
        Exec(*maker, "CREATE TABLE IN_B (ID INTEGER)");
    }
    const struct {
        const char* Name;
        std::vector<std::string> Tables;
        std::string Error;
    } cases[] = {
        {"B", {"IN_B"}, ""},
        {"Nope", {}, "Unknown alias name Nope"},
        {"Empty", {}, "Unknown alias name Empty"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Rtl::TStringList list{"stale"};
        EXPECT_EQ(ErrorOf([&] { ZAVOSession()->GetTableNames(c.Name, "", false, false, list); }), c.Error);
        EXPECT_EQ(Lines(list), c.Tables);
        // The list's update block must be closed on the failing path too, or the list would stay
        // locked for its user.
        EXPECT_EQ(list.UpdateCount(), 0);
        // The component called by the name is connected only in the case without an error.
        EXPECT_EQ(ZAVOSession()->FindDatabase(c.Name)->Connected(), c.Error.empty());
    }
}

TEST_F(SessionTest, OlderInterfaceOperationsRaise) {
    TZAVOSession* session = ZAVOSession();
    Rtl::TStringList lines;
    // AddAlias and AddStandardAlias end in the same message, since both go through
    // InternalAddAlias. SetConfigMode refuses each set here that is not exactly cfmSession:
    // another member, an additional one, or none.
    const struct {
        const char* What;
        std::function<void()> Call;
        const char* Message;
    } cases[] = {
        {"AddAlias", [&] { session->AddAlias("N", "Sqlite", lines); }, "TZAVOSession.InternalAddAlias not implemented"},
        {"AddStandardAlias", [&] { session->AddStandardAlias("N", "/tmp", "PARADOX"); },
         "TZAVOSession.InternalAddAlias not implemented"},
        {"DeleteAlias", [&] { session->DeleteAlias("A"); }, "TZAVOSession.InternalDeleteAlias not implemented"},
        {"ConfigMode virtual", [&] { session->SetConfigMode(TConfigMode{cfmVirtual}); },
         "TZAVOSession.SetConfigMode not implemented"},
        {"ConfigMode session+persistent", [&] { session->SetConfigMode(TConfigMode{cfmSession, cfmPersistent}); },
         "TZAVOSession.SetConfigMode not implemented"},
        {"ConfigMode empty", [&] { session->SetConfigMode(TConfigMode{}); },
         "TZAVOSession.SetConfigMode not implemented"},
    };
    const std::string before = ReadWholeFile(File);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        // The handler for the database error stands first because the general Rtl::Exception
        // handler would otherwise take that error as well, and the wrong class would go unnoticed.
        try {
            c.Call();
            ADD_FAILURE() << "nothing raised";
        } catch (const Db::EDatabaseError&) {
            ADD_FAILURE() << "a plain Exception is expected";
        } catch (const Rtl::Exception& e) {
            EXPECT_EQ(e.Message(), c.Message);
        }
        // A refused call must leave the mode as it was.
        EXPECT_EQ(session->ConfigMode(), TConfigMode{cfmSession});
    }
    EXPECT_EQ(ReadWholeFile(File), before) << "the connections file is not touched";
    // Setting the mode that already holds is accepted, so code that assigns the default does not
    // fail.
    EXPECT_NO_THROW(session->SetConfigMode(TConfigMode{cfmSession}));
}

TEST_F(SessionTest, APlacedSessionLeavesTheDatabasesToTheDefaultOne) {
    Rtl::TComponent form(nullptr);
    // The form owns this session and frees it at the end of the test, so there is no delete here.
    auto* placed = new TZAVOSession(&form);
    TZAVODatabase* first = placed->FindDatabase("Main");
    EXPECT_EQ(placed->FindDatabase("MAIN"), first) << "no new component at every call";
    // The placed session passes the search on: the component is registered with the default
    // session, and the placed one's own count stays 0.
    EXPECT_EQ(ZAVOSession()->FindDatabase("main"), first);
    EXPECT_EQ(placed->DatabaseCount(), 0);
    EXPECT_EQ(first->Owner(), nullptr);

    // It answers the alias questions from the same file.
    Rtl::TStringList names;
    placed->GetAliasNames(names);
    EXPECT_EQ(names.Count(), 3);
}

TEST_F(SessionTest, FinalizationFreesTheComponentsTheSessionMade) {
    auto mine = MakeDatabase("Mine", "A", "Mine");
    mine->Open();
    TZAVODatabase* made = ZAVOSession()->FindDatabase("B");
    made->Open();
    TWatcher watcher;
    watcher.Watch(made);
    // This is the shared connection of mine, not mine itself, which the test owns and which must
    // survive.
    watcher.Watch(mine->SQLConnection());
    ZAVODbTablesFinalize();
    ASSERT_EQ(watcher.Removed.size(), 2u);
    // The component made by the session goes first, while the shared connection it is compared
    // with still exists.
    EXPECT_EQ(watcher.Removed[0], static_cast<Rtl::TComponent*>(made));
    SetCustomConfigFileName(File);  // finalization emptied it
    // The application's own component lives on and forgets the freed connection.
    EXPECT_FALSE(mine->Connected());
    // Reopening attaches the component to a new default session. The count of 1 below is this
    // component alone, as the one called B was freed.
    mine->Open();
    EXPECT_TRUE(mine->Connected());
    EXPECT_EQ(ZAVOSession()->DatabaseCount(), 1);
}

TEST_F(SessionTest, AddAndReleaseConnectionsByName) {
    TZAVOSession* session = ZAVOSession();
    auto db = MakeDatabase("Db", "A", "Main");
    // AddConnection finds or makes the connection for the component's DatabaseName and attaches
    // the component to it, so the count goes from nothing to 1.
    TZAVOSQLConnection* shared = session->AddConnection(db.get());
    EXPECT_EQ(shared->ReferenceCount(), 1) << "not attached before";
    EXPECT_EQ(shared->Owner(), session);
    int index = -1;
    // This form also returns the position in the session's list through its second argument; the
    // first connection has position 0.
    EXPECT_EQ(session->FindConnection("MAIN", index), shared);
    EXPECT_EQ(index, 0);
    EXPECT_EQ(session->FindConnection("Other"), nullptr);

    TWatcher watcher;
    watcher.Watch(shared);
    // The only reference is given back, so shared is freed by this call and must not be used
    // afterwards.
    session->ReleaseConnection(db.get());
    EXPECT_EQ(watcher.Removed.size(), 1u) << "the last reference gone frees it";
    EXPECT_EQ(session->ConnectionCount(), 0);
    EXPECT_NO_THROW(session->ReleaseConnection(db.get())) << "no connection: nothing";

    // A null component is a programming error and raises an assertion, unlike a component without
    // a connection, which is ignored.
    EXPECT_THROW(session->AddConnection(nullptr), Rtl::EAssertionFailed);
    EXPECT_THROW(session->ReleaseConnection(nullptr), Rtl::EAssertionFailed);
}

TEST_F(SessionTest, AFreedSessionLeavesItsComponentsWithoutConnection) {
    auto db = MakeDatabase("Db", "A", "Main");
    db->Open();
    TWatcher watcher;
    watcher.Watch(db.get());
    ZAVODbTablesFinalize();
    EXPECT_TRUE(watcher.Removed.empty()) << "the application's component is not freed";
    EXPECT_FALSE(db->Connected());
    // The component loses its connection but keeps its own settings, such as the alias it needs to
    // connect again.
    EXPECT_EQ(db->AliasName(), "A");
}

}  // namespace
