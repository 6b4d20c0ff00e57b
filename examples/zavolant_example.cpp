// The main job of ./run.sh: writes a sample connections file with an SQLite
// alias, records it for the current user, shows what the lookup finds, then
// connects a database component to the alias, lists the tables of the demo
// database (making its sample table the first time) and prints the sample
// table's rows through the table component.
//
//   zavolant_example [folder]
//
// The folder defaults to $XDG_DATA_HOME/Zavolant (~/.local/share/Zavolant).
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

#include "ZAVODbTables.h"
#include "db/Field.h"
#include "db/Params.h"
#include "dbx/drivers/Drivers.h"
#include "rtl/Classes.h"
#include "rtl/IniFiles.h"
#include "rtl/Registry.h"

using namespace Zavolant;

namespace {

const char* const AliasName = "ZavolantDemo";
const char* const SampleTable = "SAMPLE_ITEMS";

std::string DefaultFolder() {
    if (const char* x = std::getenv("XDG_DATA_HOME"); x && x[0] == '/') return std::string(x) + "/Zavolant";
    const char* home = std::getenv("HOME");
    if (!home || !*home) throw Rtl::Exception("Neither XDG_DATA_HOME nor HOME is set; give a folder as argument");
    return std::string(home) + "/.local/share/Zavolant";
}

void MakeFolders(const std::string& Folder) {
    std::string path;
    for (auto& part : Rtl::SplitString(Folder, '/')) {
        if (part.empty()) continue;
        path += "/" + part;
        if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
            throw Rtl::EInOutError("Cannot create folder \"" + path + "\": " + std::strerror(errno));
    }
}

std::string AbsolutePath(const std::string& Path) {
    if (!Path.empty() && Path[0] == '/') return Path;
    char* cwd = ::getcwd(nullptr, 0);
    if (!cwd) throw Rtl::EInOutError("Cannot read the working folder");
    std::string result = std::string(cwd) + "/" + Path;
    std::free(cwd);
    return result;
}

int Run(int argc, char** argv) {
    std::string folder = AbsolutePath(argc > 1 ? argv[1] : DefaultFolder());
    MakeFolders(folder);
    std::string configFile = folder + "/ZAVOConnections5.ini";
    std::string database = folder + "/demo.db";

    // The sample connections file: one alias on an SQLite database beside it.
    Rtl::TMemIniFile ini(configFile);
    ini.WriteString(AliasName, "DriverName", "Sqlite");
    ini.WriteString(AliasName, "Database", database);
    // The demo database is made on the first run; an alias without this line
    // fails on a missing file rather than making an empty one.
    ini.WriteString(AliasName, "CreateDatabase", "True");
    ini.UpdateFile();
    std::cout << "Connections file written:  " << configFile << "\n";

    // Make sure the registry key exists, then record the file for the user.
    GetConfigFileName(true, configFile);
    SetConfigFileNameInRegistry(configFile);
    std::cout << "Recorded for the user in:  " << Rtl::TRegistry::StoreFileName() << "\n"
              << "                           HKEY_CURRENT_USER" << ConfigRegistryKey << "\\"
              << ConfigRegistryValue << "\n";

    // What any program of this user now finds.
    std::string found = GetConfigFileName(false, "");
    std::cout << "GetConfigFileName finds:   " << found << "\n";

    Rtl::TMemIniFile reread(found);
    Rtl::TStringList lines;
    reread.ReadSectionValues(AliasName, lines);
    std::cout << "Alias [" << AliasName << "]:\n";
    for (int i = 0; i < lines.Count(); ++i) std::cout << "  " << lines.Strings(i) << "\n";
    if (lines.Count() == 0) throw Rtl::Exception(std::string("Alias ") + AliasName + " not found in " + found);

    // A database component on the alias: the library registers no driver,
    // the program does.
    Dbx::Drivers::RegisterSqliteDriver();
    TZAVODatabase db(nullptr);
    db.SetName("DemoDatabase");
    db.SetAliasName(AliasName);
    db.SetDatabaseName(AliasName);
    db.Open();
    std::cout << "Connected " << db.Name() << " to alias " << db.AliasName() << " (driver "
              << db.SQLConnection()->DriverName() << ")\n";

    Rtl::TStringList tables;
    db.GetTableNames(tables);
    if (tables.IndexOf(SampleTable) < 0) {
        db.SQLConnection()->ExecuteDirect(std::string("CREATE TABLE ") + SampleTable +
                                          " (ID INTEGER PRIMARY KEY, NAME VARCHAR(40) NOT NULL)");
        std::cout << "Sample table created:      " << SampleTable << "\n";
        db.GetTableNames(tables);
    }
    std::cout << "GetTableNames lists " << tables.Count() << " table(s):\n";
    for (int i = 0; i < tables.Count(); ++i) std::cout << "  " << tables.Strings(i) << "\n";

    // The sample table through the table component: it builds its select
    // statement (ordered by the primary key) and fetches the rows.
    TZAVOTable table(nullptr);
    table.SetName("SampleTable");
    table.SetDatabaseName(AliasName);
    table.SetTableName(SampleTable);
    table.Open();
    if (table.RecordCount() == 0) {
        table.Close();
        Db::TParams row;
        row.CreateParam(Db::ftInteger, "ID", Db::ptInput);
        row.CreateParam(Db::ftString, "NAME", Db::ptInput);
        const char* const names[] = {"first sample", "second sample", "third sample"};
        for (int id = 1; id <= 3; ++id) {
            row.ParamByName("ID")->SetAsInteger(id);
            row.ParamByName("NAME")->SetAsString(names[id - 1]);
            db.Execute(std::string("INSERT INTO ") + SampleTable + " (ID, NAME) VALUES (?, ?)", &row);
        }
        std::cout << "Sample rows inserted:      3\n";
        table.Open();
    }
    std::cout << "TZAVOTable " << table.TableName() << " runs: " << table.InternalDataSet()->CommandText() << "\n";
    for (table.First(); !table.Eof(); table.Next())
        std::cout << "  " << table.FieldByName("ID")->AsInteger() << "  " << table.FieldByName("NAME")->AsString()
                  << "\n";
    std::cout << table.RecordCount() << " row(s)\n";
    table.Close();
    db.Close();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return Run(argc, argv);
    } catch (const std::exception& e) {
        std::cerr << "Error: " << e.what() << "\n";
        return 1;
    }
}
