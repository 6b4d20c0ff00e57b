/*
 * Moves a dataset's registration between database components and passes its cursor closings to the
 * current one.
 */
#include "dbtables/DatabaseClient.h"

#include "dbtables/Database.h"

namespace Zavolant {

TZAVODatabaseClient::~TZAVODatabaseClient() {
    if (FDatabase) FDatabase->UnRegisterClient(FSelf);
}

void TZAVODatabaseClient::SetDatabase(TZAVODatabase* Value) {
    if (Value == FDatabase) return;
    // Comes before any change, so a refused switch leaves the old registration intact.
    FSelf->CheckInactive();
    if (FDatabase) FDatabase->UnRegisterClient(FSelf);
    FDatabase = Value;
    if (Value) Value->RegisterClient(FSelf);
}

void TZAVODatabaseClient::DataSetClosed() {
    if (FDatabase) FDatabase->DataSetClosed(FSelf);
}

}  // namespace Zavolant
