#pragma once
// The compiled-in drivers. The library registers none: a program calls the
// ones it wants at start-up.
namespace Zavolant::Dbx::Drivers {

void RegisterSqliteDriver();    // "Sqlite"
void RegisterFirebirdDriver();  // "Firebird" and "Interbase"
void RegisterMySqlDriver();     // "MySQL"
void RegisterAllDrivers();

}  // namespace Zavolant::Dbx::Drivers
