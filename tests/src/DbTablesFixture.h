#pragma once
// What the session and database component tests share: a per-user store of
// their own, a connections file with two SQLite aliases ("A" and "B", each on
// its own database file) and an empty one, a clean unit state around each
// test, and small helpers to run SQL through a database component.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "ZAVODbTables.h"
#include "db/Field.h"
#include "dbx/SqlExpr.h"
#include "dbx/drivers/Drivers.h"
#include "fixtures/TempDir.h"

namespace Zavolant::Testing {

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

// Every line of a string list, for comparisons.
inline std::vector<std::string> Lines(const Rtl::TStrings& List) { return List.ToVector(); }

class DbTablesTest : public ::testing::Test {
protected:
    void SetUp() override {
        Dbx::Drivers::RegisterSqliteDriver();
        ZAVODbTablesFinalize();
        File = Dir.File("connections.ini");
        WriteConnections("");
        SetCustomConfigFileName(File);
    }
    void TearDown() override { ZAVODbTablesFinalize(); }

    // The aliases A and B (SQLite files a.db and b.db), then Extra.
    void WriteConnections(const std::string& Extra) {
        WriteWholeFile(File, "[A]\nDriverName=Sqlite\nDatabase=" + Dir.File("a.db") +
                                 "\nCreateDatabase=True\n[B]\nDriverName=Sqlite\nDatabase=" + Dir.File("b.db") +
                                 "\nCreateDatabase=True\n[Empty]\n" + Extra);
    }

    // A component named Name on alias Alias with database name DatabaseName.
    std::unique_ptr<TZAVODatabase> MakeDatabase(const std::string& Name, const std::string& Alias,
                                                const std::string& DatabaseName) {
        auto db = std::make_unique<TZAVODatabase>(nullptr);
        db->SetName(Name);
        db->SetAliasName(Alias);
        db->SetDatabaseName(DatabaseName);
        return db;
    }

    ScopedConfigHome Home;
    TempDir Dir;
    std::string File;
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
