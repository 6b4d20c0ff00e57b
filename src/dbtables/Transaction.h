#pragma once
// The transaction objects behind a database component's StartTransaction,
// Commit and Rollback: TZAVOTransaction is the interface, TZAVODBX4Transaction
// runs it on the component's shared connection.
#include "dbx/SQLConnection.h"
#include "rtl/Component.h"

namespace Zavolant {

class TZAVODatabase;

enum TTransIsolation { tiDirtyRead, tiReadCommitted, tiRepeatableRead };

class TZAVOTransaction : public Rtl::TObject {
    ZV_DECLARE_CLASS(TZAVOTransaction)
public:
    // ADatabase is required (assertion failure naming ZAVODbTables).
    explicit TZAVOTransaction(TZAVODatabase* ADatabase);
    ~TZAVOTransaction() override = default;

    TZAVODatabase* Database() const { return FDatabase; }

    // The base class has no transaction to run: each raises "Abstract Error".
    virtual void Start();
    virtual void Commit();
    virtual void Rollback();
    virtual bool IsActive() const;

protected:
    TZAVODatabase* FDatabase;
};

class TZAVODBX4Transaction : public TZAVOTransaction {
    ZV_DECLARE_CLASS(TZAVODBX4Transaction)
public:
    using TZAVOTransaction::TZAVOTransaction;
    // The connection owns the dbExpress transaction object; freeing this
    // object leaves it alone (the connection may be gone already).
    ~TZAVODBX4Transaction() override = default;

    // Begins a transaction with the connection's default isolation. A held
    // transaction that the connection has ended already is let go first.
    void Start() override;
    // Commits, frees and forgets the dbExpress transaction.
    void Commit() override;
    // Rolls back (when still open), frees and forgets it.
    void Rollback() override;
    // A transaction is held and the connection has not ended it.
    bool IsActive() const override;

    Dbx::TDBXTransaction* Transaction() const { return FTransaction; }

private:
    Dbx::TDBXTransaction* FTransaction = nullptr;
};

}  // namespace Zavolant
