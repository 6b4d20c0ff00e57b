#pragma once
// What the Data Pump's benchmarks share: wall time of a body, statements run
// through an alias, the two SQLite aliases "Source" and "Target" in a
// folder of the run's own, and the wizard taken to its mapping page.
#include <QListWidget>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>
#include <unistd.h>

#include "FWizardPump.h"
#include "ZAVODbTables.h"

namespace ZavolantBench {

inline double Seconds(const std::function<void()>& Body) {
    const auto start = std::chrono::steady_clock::now();
    Body();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Runs each statement on Alias's database; one that fails (a table not
// there yet) is passed over.
inline void Exec(const std::string& Alias, const std::vector<std::string>& Sqls) {
    using namespace Zavolant;
    TZAVODatabase db(nullptr);
    db.SetName("Bench" + Alias);
    db.SetAliasName(Alias);
    db.SetDatabaseName("Bench" + Alias);
    db.Open();
    for (const auto& sql : Sqls) {
        try {
            db.SQLConnection()->ExecuteDirect(sql);
        } catch (const Db::EDatabaseError&) {
        }
    }
    db.Close();
}

// The connections file of the aliases Source and Target (SQLite files in
// Dir), written into Dir and made current.
inline void UseSqliteAliases(const std::filesystem::path& Dir) {
    const std::string ini = (Dir / "connections.ini").string();
    std::ofstream(ini) << "[Source]\nDriverName=Sqlite\nDatabase=" << (Dir / "source.db").string()
                       << "\nCreateDatabase=True\n[Target]\nDriverName=Sqlite\nDatabase=" << (Dir / "target.db").string()
                       << "\nCreateDatabase=True\n";
    Zavolant::SetCustomConfigFileName(ini);
}

// A new folder named after Name and the process, with the aliases of
// UseSqliteAliases in it.
inline std::filesystem::path MakeSqliteAliases(const std::string& Name) {
    const auto dir = std::filesystem::temp_directory_path() / (Name + "-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    UseSqliteAliases(dir);
    return dir;
}

// Shows the wizard and takes it to the mapping page: Source to Target, the
// first table.
inline void ToMappingPage(Zavolant::TfmWizardPump& W) {
    W.show();
    W.lbAlias->setCurrentRow(0);
    W.NextPage();
    W.lbDest->setCurrentRow(1);
    W.NextPage();
    W.SelectTable(0);
    W.NextPage();
}

}  // namespace ZavolantBench
