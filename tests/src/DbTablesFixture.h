#pragma once
// What the library's component tests share: a per-user store of their own, a
// connections file of their own, a clean unit state around each test, and
// small helpers to run SQL through a database component. The session and
// database component tests use two SQLite aliases ("A" and "B", each on its
// own database file) and an empty one.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ZAVODbTables.h"
#include "db/Field.h"
#include "dbx/SqlBackends.h"
#include "dbx/SqlExpr.h"
#include "dbx/drivers/Drivers.h"
#include "fixtures/Servers.h"
#include "fixtures/TempDir.h"

namespace Zavolant::Testing {

// The servers under test, one record each (Backends() is the one list).
using Dbx::Testing::Backend;
using Dbx::Testing::BackendName;
using Dbx::Testing::Backends;
using Dbx::Testing::BackendsWith;

// The message of what Call raises; "" when it raises nothing.
template <typename F>
std::string ErrorOf(F Call) {
    try {
        Call();
    } catch (const Rtl::Exception& e) {
        return e.Message();
    }
    return "";
}

// The value of "SELECT COUNT(*) ..." (or any one-value query) on the
// component's shared connection.
inline int CountOf(TZAVODatabase& Database, const std::string& Sql) {
    std::unique_ptr<Db::TDataSet> rows;
    Database.SQLConnection()->Execute(Sql, nullptr, &rows);
    return rows->Fields()->Fields(0)->AsInteger();
}

inline void Exec(TZAVODatabase& Database, const std::string& Sql) { Database.SQLConnection()->ExecuteDirect(Sql); }

// Runs each statement, passing over the ones the server refuses (dropping
// what a former run may or may not have left).
inline void ExecEach(TZAVODatabase& Database, const std::vector<std::string>& Sqls) {
    for (const auto& sql : Sqls) {
        try {
            Exec(Database, sql);
        } catch (const Db::EDatabaseError&) {
        }
    }
}

// A component named Name on alias Alias with database name DatabaseName.
inline std::unique_ptr<TZAVODatabase> MakeDatabase(const std::string& Name, const std::string& Alias,
                                                   const std::string& DatabaseName) {
    auto db = std::make_unique<TZAVODatabase>(nullptr);
    db->SetName(Name);
    db->SetAliasName(Alias);
    db->SetDatabaseName(DatabaseName);
    return db;
}

// A component named Name on the alias of that name, with that database name,
// open.
inline std::unique_ptr<TZAVODatabase> OpenDatabase(const std::string& Name) {
    auto db = MakeDatabase(Name, Name, Name);
    db->Open();
    return db;
}

// Scratch databases on the servers, one per driver for the whole test program
// (made at first use), and the alias section that reaches one: "[Alias]",
// "DriverName=" and the scratch database's parameters, then Extra lines.
inline std::map<std::string, std::unique_ptr<ScratchDatabase>>& ScratchDatabases() {
    static std::map<std::string, std::unique_ptr<ScratchDatabase>> scratch;
    return scratch;
}
inline std::string ScratchAliasSection(const std::string& Alias, const std::string& Driver,
                                       const std::string& Extra = "") {
    Dbx::Drivers::RegisterAllDrivers();
    auto& scratch = ScratchDatabases()[Driver];
    if (!scratch) scratch = std::make_unique<ScratchDatabase>(Driver);
    std::string section = "[" + Alias + "]\nDriverName=" + Driver + "\n" + Extra;
    for (const auto& [name, value] : scratch->Params().Items()) section += name + "=" + value + "\n";
    return section;
}

// Aliases "V3" and "V4" on Driver's scratch database, through the older and
// the newer metadata interface.
inline std::string ScratchVersionAliases(const std::string& Driver) {
    std::string text;
    for (const char* version : {"3.0", "4.0"})
        text += ScratchAliasSection(std::string("V") + version[0], Driver,
                                    std::string("MetaDataVersion=") + version + "\n");
    return text;
}

// A test on each server's scratch database (the server's record is the
// parameter), with a per-user store and a connections file (File, in Dir) of
// its own; the scratch databases go at the end of the suite.
class ServerAliasTest : public ::testing::TestWithParam<Backend> {
protected:
    static void TearDownTestSuite() { ScratchDatabases().clear(); }

    const std::string& Driver() const { return GetParam().Driver; }

    // Registers every driver and starts from a clean unit state with Text as
    // the connections file (ScratchAliasSection registers them too, since it
    // runs first as the argument).
    void UseServerConnections(const std::string& Text) {
        Dbx::Drivers::RegisterAllDrivers();
        ZAVODbTablesFinalize();
        WriteWholeFile(File, Text);
        SetCustomConfigFileName(File);
    }

    // A component on alias V3 or V4 of ScratchVersionAliases (the older or
    // the newer metadata interface).
    static std::unique_ptr<TZAVODatabase> MakeOnVersion(const std::string& Alias) {
        return MakeDatabase("Db" + Alias, Alias, "Meta" + Alias);
    }

    // Alias "Srv" on Driver's scratch database as the whole connections file,
    // and component Srv on it, open.
    std::unique_ptr<TZAVODatabase> OpenOnScratch(const std::string& Driver) {
        UseServerConnections(ScratchAliasSection("Srv", Driver));
        return OpenDatabase("Srv");
    }

    ScopedConfigHome Home;
    TempDir Dir;
    std::string File = Dir.File("connections.ini");
};

// A test on each server: component Db on
// alias "Srv" of the driver's scratch database, and the tables the test
// makes, dropped at its end. A fixture with more connections opens Db itself.
class ScratchTablesTest : public ServerAliasTest {
protected:
    void SetUp() override { Db = OpenOnScratch(Driver()); }
    void TearDown() override {
        DropTables();
        Db.reset();
        ZAVODbTablesFinalize();
    }

    // A table the test's end drops (one a former run left goes first);
    // Columns as in CREATE TABLE.
    void CreateTable(const std::string& Name, const std::string& Columns) {
        ExecEach(*Db, {"DROP TABLE " + Name});
        Exec(*Db, "CREATE TABLE " + Name + " (" + Columns + ")");
        Tables.push_back(Name);
    }
    // Drops the tables made so far.
    void DropTables() {
        if (Db)
            for (const auto& table : Tables) ExecEach(*Db, {"DROP TABLE " + table});
        Tables.clear();
    }

    std::unique_ptr<TZAVODatabase> Db;
    std::vector<std::string> Tables;
};

// The values of Field over the rows of an open dataset, from the first.
inline std::vector<std::string> Column(Db::TDataSet& DataSet, const std::string& Field) {
    std::vector<std::string> values;
    for (DataSet.First(); !DataSet.Eof(); DataSet.Next()) values.push_back(DataSet.FieldByName(Field)->AsString());
    return values;
}

// Every line of a string list, for comparisons.
inline std::vector<std::string> Lines(const Rtl::TStrings& List) { return List.ToVector(); }

// A per-user store and a connections file (File, in Dir) of the test's own,
// and the unit's state finalized around each test.
class ConnectionsFileTest : public ::testing::Test {
protected:
    // Starts from a clean unit state with File, holding Text, as the custom
    // connections file; the SQLite driver is registered.
    void UseConnectionsFile(const std::string& Text) {
        Dbx::Drivers::RegisterSqliteDriver();
        ZAVODbTablesFinalize();
        WriteWholeFile(File, Text);
        SetCustomConfigFileName(File);
    }
    void TearDown() override { ZAVODbTablesFinalize(); }

    ScopedConfigHome Home;
    TempDir Dir;
    std::string File = Dir.File("connections.ini");
};

class DbTablesTest : public ConnectionsFileTest {
protected:
    void SetUp() override { UseConnectionsFile(Connections("")); }

    // The aliases A and B (SQLite files a.db and b.db), then Extra.
    std::string Connections(const std::string& Extra) const {
        return "[A]\nDriverName=Sqlite\nDatabase=" + Dir.File("a.db") + "\nCreateDatabase=True\n" +
               "[B]\nDriverName=Sqlite\nDatabase=" + Dir.File("b.db") + "\nCreateDatabase=True\n[Empty]\n" + Extra;
    }
    void WriteConnections(const std::string& Extra) { WriteWholeFile(File, Connections(Extra)); }
};

// DbTablesTest with component Db ("DbA" on alias A, database name "A"),
// made closed at the start of each test and freed at its end.
class DatabaseATest : public DbTablesTest {
protected:
    void SetUp() override {
        DbTablesTest::SetUp();
        Db = MakeDatabase("DbA", "A", "A");
    }
    void TearDown() override {
        Db.reset();
        DbTablesTest::TearDown();
    }

    // Opens Db and creates table T (ID, NAME) with rows 1 'one', 2 'two' and
    // 3 'three'.
    void OpenWithTableT() {
        Db->Open();
        Exec(*Db, "CREATE TABLE T (ID INTEGER PRIMARY KEY, NAME VARCHAR(20))");
        Exec(*Db, "INSERT INTO T VALUES (1, 'one')");
        Exec(*Db, "INSERT INTO T VALUES (2, 'two')");
        Exec(*Db, "INSERT INTO T VALUES (3, 'three')");
    }

    std::unique_ptr<TZAVODatabase> Db;
};

// Records the removal notifications it receives for the components it watches.
class TWatcher : public Rtl::TComponent {
public:
    TWatcher() : Rtl::TComponent(nullptr) {}
    void Watch(Rtl::TComponent* C) { FreeNotification(C); }
    std::vector<Rtl::TComponent*> Removed;  // never dereferenced: they are gone

protected:
    void Notification(Rtl::TComponent* AComponent, Rtl::TOperation Operation) override {
        Rtl::TComponent::Notification(AComponent, Operation);
        if (Operation == Rtl::opRemove) Removed.push_back(AComponent);
    }
};

}  // namespace Zavolant::Testing
