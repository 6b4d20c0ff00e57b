#pragma once
// TSQLConnection: a connection component over one driver connection of the
// registry. Its Params are "Name=Value" lines passed to the driver as they
// stand; DriverName picks the driver when it connects. While open it holds
// the driver connection and the dbExpress connection object (DBXConnection),
// and every SQL dataset that uses it is registered as its client: closing
// the connection closes them, destroying it detaches them.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "db/Connection.h"
#include "db/Params.h"
#include "dbx/DBXCommon.h"
#include "dbx/Driver.h"
#include "dbx/SchemaInfo.h"
#include "rtl/Classes.h"

namespace Zavolant::Dbx {

class TCustomSQLDataSet;

// The platform's own connection configuration, read for connections with
// LoadParamsOnConnect: an INI file of the connections file's format, one
// section per connection name. By default
// $XDG_CONFIG_HOME/zavolant/dbxconnections.ini (XDG_CONFIG_HOME defaults to
// ~/.config); set a path to override, an empty path returns to the default.
std::string DbxConnectionsFileName();
void SetDbxConnectionsFileName(const std::string& FileName);

class TSQLConnection : public Db::TCustomConnection {
    ZV_DECLARE_CLASS(TSQLConnection)
public:
    explicit TSQLConnection(Rtl::TComponent* AOwner);
    // Closes the connection and detaches every SQL dataset that uses it.
    ~TSQLConnection() override;

    // --- what to connect to
    const std::string& ConnectionName() const { return FConnectionName; }
    // A new name closes the connection and marks the parameters not loaded.
    virtual void SetConnectionName(const std::string& Value);
    const std::string& DriverName() const { return FDriverName; }
    // A new driver closes the connection; Params stay as they are.
    virtual void SetDriverName(const std::string& Value);
    Rtl::TStrings* Params() const { return FParams.get(); }
    void SetParams(const Rtl::TStrings& Value) { FParams->Assign(Value); }
    // Stored and readable; nothing is loaded from them.
    const std::string& VendorLib() const { return FVendorLib; }
    void SetVendorLib(const std::string& Value) { FVendorLib = Value; }
    const std::string& LibraryName() const { return FLibraryName; }
    void SetLibraryName(const std::string& Value) { FLibraryName = Value; }
    const std::string& GetDriverFunc() const { return FGetDriverFunc; }
    void SetGetDriverFunc(const std::string& Value) { FGetDriverFunc = Value; }
    bool ParamsLoaded() const { return FParamsLoaded; }
    void SetParamsLoaded(bool Value) { FParamsLoaded = Value; }
    // When set, every connect first reads ConnectionName's section of the
    // platform configuration (DbxConnectionsFileName) into Params.
    bool LoadParamsOnConnect() const { return FLoadParamsOnConnect; }
    void SetLoadParamsOnConnect(bool Value) { FLoadParamsOnConnect = Value; }
    // Reads ConnectionName's section of FileName (default: the platform
    // configuration) into Params and DriverName, unless already loaded.
    void LoadParamsFromIniFile(const std::string& FileName = "");

    // --- the back end, while connected (nullptr when closed)
    TDBXConnection* DBXConnection() const { return FDBXConnection.get(); }
    TDriverConnection* DriverConnection() const { return FDriver.get(); }
    // Opens the connection when it is closed and returns its driver
    // connection. One the driver found lost, with no transaction left to
    // end on it, is replaced by a fresh one first: its datasets' statements
    // go with the old session, and the component stays open.
    TDriverConnection& ConnectedDriver();
    // The driver's dialect answers (quoting, folding, text rules) also while
    // closed: the open driver connection, else an unconnected one of
    // DriverName's driver; nullptr while no registered driver is named.
    const TDriverConnection* Dialect() const;
    // The metadata version of the open connection ("4.0" unless a
    // "MetaDataVersion" parameter names another); "" when closed.
    std::string MetaDataVersion() const;
    bool IsMetaDataVersion40() const { return MetaDataVersion() == DefaultMetaDataVersion; }

    // --- transactions (one at a time; outside one every statement commits)
    bool InTransaction() const { return FDriver && FDriver->InTransaction(); }
    // Counts the transactions started here, so that a caller can tell
    // whether the open one is the one it saw.
    std::uint64_t TransactionSerial() const { return FTransactionSerial; }
    bool TransactionsSupported() const { return true; }
    // Whether the server ended the transaction on an error (a deadlock
    // victim, a lost connection) and it was not ended here since: Commit
    // then raises that error, Rollback ends it quietly.
    bool TransactionAborted() const;
    void StartTransaction(const TTransactionDesc& TransDesc);
    void Commit(const TTransactionDesc& TransDesc);
    void Rollback(const TTransactionDesc& TransDesc);
    // The connection's default isolation (the "<DriverName> TransIsolation"
    // parameter), or the one given. The connection owns the object.
    TDBXTransaction* BeginTransaction();
    TDBXTransaction* BeginTransaction(TIsolationLevel Isolation);
    // Commit and free; Transaction becomes nullptr. Without a transaction:
    // EDatabaseError. When the commit fails the object stays, so that a
    // rollback can follow.
    void CommitFreeAndNil(TDBXTransaction*& Transaction);
    // Roll back (when still active) and free; nothing without a transaction.
    // When the rollback fails the object stays, so that it can be tried again.
    void RollbackFreeAndNil(TDBXTransaction*& Transaction);

    // --- statements
    // Runs SQL with Params bound in order to its "?" markers. With ResultSet,
    // the rows come back in a new open dataset placed there. The connection
    // opens when closed. Statements without a result set are prepared once
    // per text and kept while the connection is open.
    int Execute(const std::string& SQL, Db::TParams* Params, std::unique_ptr<Db::TDataSet>* ResultSet = nullptr);
    // Runs SQL without parameters; the rows affected.
    int ExecuteDirect(const std::string& SQL);
    // Closes every open SQL dataset of this connection.
    void CloseDataSets();
    int SQLDataSetCount() const;
    TCustomSQLDataSet* SQLDataSets(int Index) const;
    // The key the server generated for the last insert (drivers that know it).
    std::int64_t LastGeneratedKey();
    std::string QuoteChar();

    // --- names from the catalog (the connection opens when closed)
    void GetTableNames(Rtl::TStrings& List, bool SystemTables = false);
    void GetFieldNames(const std::string& TableName, Rtl::TStrings& List);
    void GetIndexNames(const std::string& TableName, Rtl::TStrings& List);
    void GetProcedureNames(Rtl::TStrings& List);

protected:
    void DoConnect() override;
    void DoDisconnect() override;
    bool GetConnected() const override { return FDriver != nullptr; }

private:
    friend class TCustomSQLDataSet;
    TDriverParams ConnectParams();
    std::unique_ptr<TDriverConnection> ConnectDriver();
    void Attach(std::unique_ptr<TDriverConnection> Driver);
    void ReopenLost();
    // The driver's commit; a lost answer raises ECommitOutcomeUnknown.
    void CommitDriver();
    void EndTransactionObjects();
    TDriverStatement& CachedStatement(const std::string& SQL);
    void CheckNoTransaction();

    std::string FConnectionName;
    std::string FDriverName;
    std::unique_ptr<Rtl::TStringList> FParams;
    std::string FVendorLib, FLibraryName, FGetDriverFunc;
    bool FParamsLoaded = false;
    bool FLoadParamsOnConnect = false;
    std::unique_ptr<TDriverConnection> FDriver;
    mutable std::unique_ptr<TDriverConnection> FDialect;  // unconnected, for Dialect() while closed
    mutable std::string FDialectDriver;                   // the DriverName FDialect was made for
    std::unique_ptr<TDBXConnection> FDBXConnection;
    std::vector<std::unique_ptr<TDBXTransaction>> FTransactions;
    std::uint64_t FTransactionSerial = 0;
    std::map<std::string, std::unique_ptr<TDriverStatement>> FStatements;
};

}  // namespace Zavolant::Dbx
