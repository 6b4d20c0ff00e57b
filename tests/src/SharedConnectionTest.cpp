// TZAVOSQLConnection: sharing among database components of one name,
// closing only for the last connected user, and loading the parameters from
// the alias's section of the connections file. A small stand-in component
// plays the database component: connect and disconnect do what the database
// component does with its shared connection.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "DbTablesFixture.h"

using namespace Zavolant;
using Zavolant::Testing::ErrorOf;
using Zavolant::Testing::WriteWholeFile;

namespace {

// Registers with the connection for its whole lifetime, connected or not. It reports its own
// connected state, so several components on one open connection can differ.
class TTestDatabase : public Db::TCustomConnection, public TZAVOConnectionUser {
public:
    TTestDatabase(TZAVOSQLConnection& Connection, bool Shared)
        : Db::TCustomConnection(nullptr), FConnection(Connection), FShared(Shared) {
        // The connection keeps a pointer to this component from here on. The destructor takes it
        // back, so the connection must outlive the component.
        FConnection.AddReference(this);
    }
    ~TTestDatabase() override { FConnection.RemoveReference(this); }
    bool HandleShared() const override { return FShared; }

protected:
    void DoConnect() override {
        // Comes before anything is touched: when the check throws, this component stays
        // unconnected and the first one keeps its open connection.
        FConnection.CheckDatabaseNameUnique(this);
        // Only the first user loads and opens. UpdateDriverParams closes an open connection, so
        // calling it for a later user would cut off the earlier ones.
        if (!FConnection.Connected()) {
            FConnection.UpdateDriverParams();
            FConnection.Open();
        }
        FConnected = true;
    }
    void DoDisconnect() override {
        // Called while this component still reports itself connected. Its own state does not hold
        // the connection open, only that of other users does.
        FConnection.TryClose(this);
        FConnected = false;
    }
    bool GetConnected() const override { return FConnected; }

private:
    TZAVOSQLConnection& FConnection;
    bool FShared;
    bool FConnected = false;
};

class SharedConnectionTest : public Testing::ConnectionsFileTest {
protected:
    void SetUp() override {
        UseConnectionsFile(Connections("DriverName=Sqlite\nDatabase=" + Dir.File("a.db") + "\nCreateDatabase=True\n"));
        Conn.SetLoginPrompt(false);
        // Only picks the section. The parameters are read later, by UpdateDriverParams, which a
        // test calls itself or reaches through a component's Open.
        Conn.SetConnectionName("Alias");
    }

    // Puts the alias between a section for another driver and one without lines, so reading past
    // either end of the section would show. AliasLines must end with a newline, or "[Empty]" would
    // join its last line.
    static std::string Connections(const std::string& AliasLines) {
        return "[Other]\nDriverName=MySQL\n[Alias]\n" + AliasLines + "[Empty]\n";
    }
    void WriteConnections(const std::string& AliasLines) { WriteWholeFile(File, Connections(AliasLines)); }

    // As a fixture member it outlives the components, which are locals of the test bodies and
    // deregister in their destructors.
    TZAVOSQLConnection Conn{nullptr};
};

TEST_F(SharedConnectionTest, SharedComponentsShareTheOpenConnection) {
    TTestDatabase first(Conn, true), second(Conn, true);
    first.Open();
    ASSERT_TRUE(Conn.Connected());
    // Kept to compare by identity: a connection closed and opened again could also report
    // Connected.
    Dbx::TDBXConnection* open = Conn.DBXConnection();
    // The file changes, but the second component takes the open connection.
    WriteConnections("DriverName=NoSuchDriver\n");
    second.Open();
    EXPECT_TRUE(second.Connected());
    EXPECT_EQ(Conn.DBXConnection(), open);
    EXPECT_EQ(Conn.DriverName(), "Sqlite");
    first.Close();
    EXPECT_TRUE(Conn.Connected()) << "the second component still uses it";
    second.Close();
    EXPECT_FALSE(Conn.Connected());
}

TEST_F(SharedConnectionTest, ASecondComponentNeedsHandleSharedOnAll) {
    // One refusal on either side is enough. The remaining pair, true/true, is the test above.
    const struct {
        bool First, Second;
    } cases[] = {{false, true}, {true, false}, {false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.First) + "/" + std::to_string(c.Second));
        TTestDatabase first(Conn, c.First), second(Conn, c.Second);
        first.Open();
        EXPECT_EQ(ErrorOf([&] { second.Open(); }), "Name not unique in this context");
        EXPECT_FALSE(second.Connected());
        EXPECT_TRUE(first.Connected());
        EXPECT_TRUE(Conn.Connected());
        // Leaves Conn closed for the next round, whose first component would otherwise find it
        // open and skip loading and opening.
        first.Close();
    }
    // A component that cannot tell never shares.
    struct TPlain : Db::TCustomConnection {
        TPlain() : Db::TCustomConnection(nullptr) {}
        // Counts as a connected user without opening anything, so the check below has someone to
        // object to.
        bool GetConnected() const override { return true; }
    } plain;
    TTestDatabase shared(Conn, true);
    // TPlain does not register itself, so the test adds it and must remove it again before it is
    // destroyed.
    Conn.AddReference(&plain);
    EXPECT_EQ(ErrorOf([&] { Conn.CheckDatabaseNameUnique(&shared); }), "Name not unique in this context");
    Conn.RemoveReference(&plain);
}

TEST_F(SharedConnectionTest, NoConnectedUserMeansNoCheck) {
    TTestDatabase first(Conn, false), second(Conn, false);
    EXPECT_EQ(Conn.ReferenceCount(), 2);
    EXPECT_EQ(Conn.References(0), &first);
    // Neither component shares, yet the check passes: being registered is not enough, another user
    // has to be connected.
    EXPECT_NO_THROW(Conn.CheckDatabaseNameUnique(&second));
    second.Open();
    EXPECT_TRUE(second.Connected());
}

TEST_F(SharedConnectionTest, TryCloseLeavesTheConnectionToOtherUsers) {
    TTestDatabase first(Conn, true), second(Conn, true);
    Conn.TryClose(&first);  // not connected: nothing
    first.Open();
    second.Open();
    // Both report themselves connected here, so the call for one leaves the connection to the
    // other.
    Conn.TryClose(&first);
    EXPECT_TRUE(Conn.Connected());
    first.Close();
    Conn.TryClose(&first);
    EXPECT_TRUE(Conn.Connected()) << "second is still connected";
    // second still reports itself connected, but no one else does, so the connection closes.
    Conn.TryClose(&second);
    EXPECT_FALSE(Conn.Connected());
}

TEST_F(SharedConnectionTest, AMissingComponentIsABrokenPrecondition) {
    const std::function<void()> calls[] = {[&] { Conn.CheckDatabaseNameUnique(nullptr); },
                                           [&] { Conn.TryClose(nullptr); }};
    for (const auto& call : calls) {
        // Caught by hand to look into the message. ADD_FAILURE does not throw, so the loop still
        // reaches the second call.
        try {
            call();
            ADD_FAILURE() << "no assertion failure";
        } catch (const Rtl::EAssertionFailed& e) {
            EXPECT_NE(e.Message().find("ZAVODbTables"), std::string::npos) << e.Message();
        }
    }
}

TEST_F(SharedConnectionTest, ParamsAreTheSectionsLinesInFileOrder) {
    WriteConnections("Database=" + Dir.File("a.db") + "\nVendorLib=libsqlite3.so.0\nLibraryName=dbxsqlite.so\n" +
                     "GetDriverFunc=getSQLDriverSQLITE\nCreateDatabase=True\nDriverName=Sqlite\n");
    Conn.UpdateDriverParams();
    EXPECT_TRUE(Conn.ParamsLoaded());
    EXPECT_EQ(Conn.Params()->ToVector(),
              (std::vector<std::string>{"Database=" + Dir.File("a.db"), "VendorLib=libsqlite3.so.0",
                                        "LibraryName=dbxsqlite.so", "GetDriverFunc=getSQLDriverSQLITE",
                                        "CreateDatabase=True", "DriverName=Sqlite"}));
    EXPECT_EQ(Conn.DriverName(), "Sqlite");
    EXPECT_EQ(Conn.VendorLib(), "libsqlite3.so.0");
    EXPECT_EQ(Conn.LibraryName(), "dbxsqlite.so");
    EXPECT_EQ(Conn.GetDriverFunc(), "getSQLDriverSQLITE");
    Conn.Open();
    EXPECT_TRUE(Conn.Connected());
}

TEST_F(SharedConnectionTest, LoadErrors) {
    // Loads a good set first, so that each failing case can show that it left the parameters and
    // the driver name alone.
    Conn.UpdateDriverParams();
    const auto params = Conn.Params()->ToVector();
    const struct {
        std::string Alias, Path, Message;
    } cases[] = {
        {"Empty", File, "Unknown alias name Empty"},
        {"Missing", File, "Unknown alias name Missing"},
        {"", File, Dbx::SConnectionNameMissing},
        {"Alias", Dir.File("none.ini"), Rtl::Format(Dbx::SMissingDriverRegFile, {Dir.File("none.ini")})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Alias);
        Conn.SetConnectionName(c.Alias);
        // Needed in each round: with the flag set, LoadParamsFromIniFile returns without reading
        // and no error would appear.
        Conn.SetParamsLoaded(false);
        EXPECT_EQ(ErrorOf([&] { Conn.LoadParamsFromIniFile(c.Path); }), c.Message);
        EXPECT_FALSE(Conn.ParamsLoaded());
        EXPECT_EQ(Conn.Params()->ToVector(), params) << "earlier parameters stay";
        EXPECT_EQ(Conn.DriverName(), "Sqlite");
    }
    // Loaded parameters are not read again.
    Conn.SetConnectionName("Missing");
    Conn.SetParamsLoaded(true);
    // Both the alias and the file are missing, yet nothing is raised: the flag is looked at before
    // either of them.
    EXPECT_NO_THROW(Conn.LoadParamsFromIniFile(Dir.File("none.ini")));
}

TEST_F(SharedConnectionTest, UpdateDriverParamsClosesAndCountsAsLoadedEvenAfterAFailure) {
    Conn.UpdateDriverParams();
    Conn.Open();
    Conn.SetConnectionName("Empty");  // a new name closes
    // The new name closed the connection but left Params alone, so this opens with what was loaded
    // for "Alias".
    Conn.Open();
    EXPECT_TRUE(Conn.Connected()) << "the earlier parameters still connect";
    EXPECT_EQ(ErrorOf([&] { Conn.UpdateDriverParams(); }), "Unknown alias name Empty");
    EXPECT_FALSE(Conn.Connected());
    // With the flag set despite the error, LoadParamsFromIniFile reads nothing until
    // SetParamsLoaded(false).
    EXPECT_TRUE(Conn.ParamsLoaded());

    TZAVOSQLConnection unnamed(nullptr);
    EXPECT_NO_THROW(unnamed.UpdateDriverParams());
    EXPECT_FALSE(unnamed.ParamsLoaded()) << "no alias: nothing happens";
}

TEST_F(SharedConnectionTest, MetadataVersion40OnlyWhileOpen) {
    EXPECT_FALSE(Conn.IsMetadataVersion40()) << "never opened";
    Conn.UpdateDriverParams();
    Conn.Open();
    // The section names no MetaDataVersion, so the default applies and counts as 4.0.
    EXPECT_TRUE(Conn.IsMetadataVersion40());
    Conn.Close();
    EXPECT_FALSE(Conn.IsMetadataVersion40());
    WriteConnections("DriverName=Sqlite\nDatabase=" + Dir.File("a.db") + "\nMetaDataVersion=3.0\n");
    Conn.UpdateDriverParams();
    Conn.Open();
    // Open this time, but the file asks for 3.0: being open is necessary, not sufficient.
    EXPECT_FALSE(Conn.IsMetadataVersion40());
}

// The library's spelling and the connection's answer alike for every
// version a connections file may name, so that a dataset and the schema
// lists never disagree about the column names.
TEST_F(SharedConnectionTest, BothSpellingsOfTheMetadataVersionAgree) {
    // The empty entry stands for a file without the setting. No answer is fixed per spelling such
    // as "4.00" or " 4.0"; the two methods, whose names differ only in the case of one letter,
    // just have to agree.
    for (const char* line : {"", "MetaDataVersion=4.0", "MetaDataVersion=3.0", "MetaDataVersion=4.00",
                             "MetaDataVersion= 4.0", "metadataversion=4.0"}) {
        SCOPED_TRACE(line);
        Conn.Close();
        WriteConnections("DriverName=Sqlite\nDatabase=" + Dir.File("a.db") + "\nCreateDatabase=True\n" + line + "\n");
        Conn.UpdateDriverParams();
        EXPECT_EQ(Conn.IsMetadataVersion40(), Conn.IsMetaDataVersion40()) << "closed";
        Conn.Open();
        EXPECT_EQ(Conn.IsMetadataVersion40(), Conn.IsMetaDataVersion40());
        // Compared only while open, since a closed connection answers false whatever its version.
        EXPECT_EQ(Conn.IsMetadataVersion40(), Conn.MetaDataVersion() == Dbx::DefaultMetaDataVersion);
    }
}

TEST_F(SharedConnectionTest, IsAComponentClassOfItsOwn) {
    Rtl::TComponent owner(nullptr);
    // Created through the class reference with an owner, which then holds the component, so the
    // test does not delete it.
    Rtl::TComponent* made = TZAVOSQLConnection::StaticClass()->Create(&owner);
    ASSERT_NE(dynamic_cast<TZAVOSQLConnection*>(made), nullptr);
    EXPECT_TRUE(made->InheritsFrom(Dbx::TSQLConnection::StaticClass()));
    EXPECT_EQ(owner.ComponentCount(), 1);
}

}  // namespace
