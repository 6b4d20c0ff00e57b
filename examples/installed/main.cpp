// An application built from the installed package only, as a ported program
// is: it registers the drivers it links, writes a connections file with an
// alias for SQLite and one for each test server (Firebird and MariaDB, from
// the ZAVOLANT_FB_* and ZAVOLANT_MYSQL_* variables that scripts/servers.sh
// exports), and on each alias makes a table, inserts rows through a query
// with named parameters, reads them back through a table and a
// parameterized query, and drops the table. Then it writes a query in the
// form text format and reads it back. Prints one line per step; exits
// non-zero when any step fails, also when a server is not configured.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ZAVOBDE.h"
#include "ZAVODbTables.h"
#include "dbx/drivers/Drivers.h"
#include "rtl/IniFiles.h"
#include "rtl/Streaming.h"

using namespace Zavolant;

namespace {

struct Row {
    int Id;
    std::optional<std::string> Name;  // nullopt: NULL
    double Amount;
};

const std::vector<Row> kRows = {{1, "ann", 12.25}, {2, "Zo\xC3\xAB's \"caf\xC3\xA9\"", -0.5}, {3, std::nullopt, 0}};

std::string Env(const char* Name) {
    const char* value = std::getenv(Name);
    if (!value || !*value)
        throw Rtl::Exception(std::string(Name) + " is not set: start the test servers (scripts/servers.sh)");
    return value;
}

// The alias sections: name, then the lines under it.
struct Alias {
    std::string Name;
    std::function<std::vector<std::pair<std::string, std::string>>()> Params;
};

std::vector<Alias> Aliases(const std::string& Folder) {
    const std::string unique = std::to_string(::getpid());
    return {
        {"Lite", [=] { return std::vector<std::pair<std::string, std::string>>{
                           {"DriverName", "Sqlite"}, {"Database", Folder + "/installed.db"}, {"CreateDatabase", "True"}}; }},
        {"Fire", [=] {
             return std::vector<std::pair<std::string, std::string>>{
                 {"DriverName", "Firebird"},
                 {"HostName", Env("ZAVOLANT_FB_HOST")},
                 {"Port", Env("ZAVOLANT_FB_PORT")},
                 {"User_Name", Env("ZAVOLANT_FB_USER")},
                 {"Password", Env("ZAVOLANT_FB_PASSWORD")},
                 {"Database", Env("ZAVOLANT_FB_DIR") + "/installed_" + unique + ".fdb"},
                 {"CreateDatabase", "True"}};
         }},
        {"Maria", [=] {
             return std::vector<std::pair<std::string, std::string>>{
                 {"DriverName", "MySQL"},
                 {"HostName", Env("ZAVOLANT_MYSQL_HOST")},
                 {"Port", Env("ZAVOLANT_MYSQL_PORT")},
                 {"User_Name", Env("ZAVOLANT_MYSQL_USER")},
                 {"Password", Env("ZAVOLANT_MYSQL_PASSWORD")},
                 {"Database", "zvinstalled_" + unique},
                 {"CreateDatabase", "True"}};
         }},
    };
}

void Insert(TZAVOQuery& Query, const Row& R) {
    Query.ParamByName("ID")->SetAsInteger(R.Id);
    Db::TParam* name = Query.ParamByName("NAME");
    if (R.Name) {
        name->SetAsString(*R.Name);
    } else {
        name->SetDataType(Db::ftString);
        name->Clear();
    }
    Query.ParamByName("AMOUNT")->SetAsFloat(R.Amount);
    if (Query.ExecSQL() != 1) throw Rtl::Exception("the insert of row " + std::to_string(R.Id) + " did not insert one row");
}

void Expect(bool Condition, const std::string& What) {
    if (!Condition) throw Rtl::Exception(What);
}

// Writes the rows on the alias's database and reads them back.
void RoundTrip(const std::string& AliasName) {
    TZAVODatabase db(nullptr);
    db.SetName("Db" + AliasName);
    db.SetAliasName(AliasName);
    db.SetDatabaseName(AliasName);
    db.Open();
    try {
        db.Execute("DROP TABLE ZV_INSTALLED");
    } catch (const Db::EDatabaseError&) {
        // Not there yet.
    }
    db.Execute("CREATE TABLE ZV_INSTALLED (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(40), AMOUNT NUMERIC(12,2))");
    try {
        TZAVOQuery insert(nullptr);
        insert.SetDatabaseName(AliasName);
        insert.SQL()->SetText("insert into ZV_INSTALLED (ID, NAME, AMOUNT) values (:ID, :NAME, :AMOUNT)");
        for (const Row& r : kRows) Insert(insert, r);

        TZAVOTable table(nullptr);
        table.SetDatabaseName(AliasName);
        table.SetTableName("ZV_INSTALLED");
        table.SetIndexFieldNames("ID");
        table.Open();
        Expect(table.RecordCount() == static_cast<int>(kRows.size()),
               "read back " + std::to_string(table.RecordCount()) + " rows");
        for (const Row& r : kRows) {
            const std::string id = std::to_string(r.Id);
            Expect(table.FieldByName("ID")->AsInteger() == r.Id, "row " + id + " is not in its place");
            Db::TField* name = table.FieldByName("NAME");
            Expect(r.Name ? !name->IsNull() && name->AsString() == *r.Name : name->IsNull(),
                   "row " + id + ": NAME reads back as '" + name->AsString() + "'");
            Expect(table.FieldByName("AMOUNT")->AsFloat() == r.Amount,
                   "row " + id + ": AMOUNT reads back as " + table.FieldByName("AMOUNT")->AsString());
            table.Next();
        }
        table.Close();

        TZAVOQuery select(nullptr);
        select.SetDatabaseName(AliasName);
        select.SQL()->SetText("select NAME from ZV_INSTALLED where ID = :ID");
        select.ParamByName("ID")->SetAsInteger(2);
        select.Open();
        Expect(select.RecordCount() == 1 && select.FieldByName("NAME")->AsString() == *kRows[1].Name,
               "the parameterized select does not find row 2");
        select.Close();
    } catch (...) {
        db.Execute("DROP TABLE ZV_INSTALLED");
        throw;
    }
    db.Execute("DROP TABLE ZV_INSTALLED");
}

// A query with a parameter in the form text format, read back: the copy
// writes the same text.
void FormText() {
    Rtl::RegisterClass(TZAVOQuery::StaticClass());
    std::string text;
    {
        TZAVOQuery query(nullptr);
        query.SetName("Orders");
        query.SetDatabaseName("Sales");
        query.SQL()->SetText("select * from ORDERS where ID = :ID");
        query.ParamByName("ID")->SetAsInteger(7);
        text = Rtl::WriteComponentText(&query);
    }
    std::unique_ptr<Rtl::TComponent> copy(Rtl::ReadComponentText(text, nullptr));
    Expect(Rtl::WriteComponentText(copy.get()) == text, "the query read back differs:\n" + text);
}

bool Step(const std::string& Name, const std::function<void()>& Action) {
    try {
        Action();
        std::cout << Name << ": ok\n";
        return true;
    } catch (const std::exception& e) {
        std::cout << Name << ": FAILED: " << e.what() << "\n";
        return false;
    }
}

}  // namespace

int main() {
    Dbx::Drivers::RegisterAllDrivers();
    char pattern[] = "/tmp/zavolant-installed.XXXXXX";
    const char* made = ::mkdtemp(pattern);
    if (!made) {
        std::cerr << "cannot make a temporary folder\n";
        return 1;
    }
    const std::string folder = made;
    bool ok = true;
    {
        const std::string file = folder + "/connections.ini";
        Rtl::TMemIniFile ini(file);
        std::vector<std::string> usable;
        for (const Alias& alias : Aliases(folder)) {
            ok &= Step("alias " + alias.Name, [&] {
                for (const auto& [key, value] : alias.Params()) ini.WriteString(alias.Name, key, value);
                usable.push_back(alias.Name);
            });
        }
        ini.UpdateFile();
        SetCustomConfigFileName(file);
        for (const std::string& alias : usable)
            ok &= Step(alias + ": insert with parameters and read back", [&] { RoundTrip(alias); });
        ok &= Step("form text round trip", FormText);
    }
    std::filesystem::remove_all(folder);
    std::cout << (ok ? "all steps passed\n" : "some steps FAILED\n");
    return ok ? 0 : 1;
}
