/*
 * Registers the SQLite, Firebird and MySQL drivers in one call.
 */
#include "dbx/drivers/Drivers.h"

namespace Zavolant::Dbx::Drivers {

void RegisterAllDrivers() {
    RegisterSqliteDriver();
    RegisterFirebirdDriver();
    RegisterMySqlDriver();
}

}  // namespace Zavolant::Dbx::Drivers
