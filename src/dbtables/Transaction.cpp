/*
 * Runs begin, commit and rollback on the database component's connection; the held FTransaction
 * pointer links the calls: Start sets it, Commit and Rollback hand it back to be freed and
 * cleared.
 */
#include "dbtables/Transaction.h"

#include "dbtables/Database.h"

namespace Zavolant {

ZV_IMPLEMENT_CLASS(TZAVOTransaction, Rtl::TObject)
ZV_IMPLEMENT_CLASS(TZAVODBX4Transaction, TZAVOTransaction)

TZAVOTransaction::TZAVOTransaction(TZAVODatabase* ADatabase) : FDatabase(ADatabase) {
    ZV_ASSERT(ADatabase, "ZAVODbTables");
}

void TZAVOTransaction::Start() { Rtl::AbstractError(); }
void TZAVOTransaction::Commit() { Rtl::AbstractError(); }
void TZAVOTransaction::Rollback() { Rtl::AbstractError(); }
bool TZAVOTransaction::IsActive() const { Rtl::AbstractError(); }

void TZAVODBX4Transaction::Start() {
    // An ended object must go before the assignment below overwrites the pointer to it.
    if (FTransaction && !FTransaction->Active()) FTransaction->Connection()->RollbackFreeAndNil(FTransaction);
    FTransaction = FDatabase->SQLConnection()->BeginTransaction();
}

void TZAVODBX4Transaction::Commit() {
    // The connection it was begun on, should the component have another by now.
    Dbx::TSQLConnection* connection = FTransaction ? FTransaction->Connection() : FDatabase->SQLConnection();
    // With nothing held, the null pointer still reaches the connection, which decides the outcome;
    // Rollback returns quietly instead.
    connection->CommitFreeAndNil(FTransaction);
}

void TZAVODBX4Transaction::Rollback() {
    // Makes a Rollback after a completed Commit or Rollback do nothing.
    if (!FTransaction) return;
    FTransaction->Connection()->RollbackFreeAndNil(FTransaction);
}

bool TZAVODBX4Transaction::IsActive() const { return FTransaction && FTransaction->Active(); }

}  // namespace Zavolant
