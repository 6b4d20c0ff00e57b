#pragma once
// TZAVODatabase: the database component. It names a connection by
// DatabaseName, takes its parameters from the alias AliasName of the
// connections file, lets the application's own Params lines override them,
// and opens the TZAVOSQLConnection that the default session keeps for its
// database name (shared by every component of that name). Datasets register
// with it as clients. TDatabase is the same component under the older name.
//
// Params: reading the list shows the shared connection's current
// parameters. The lines the application writes or edits are also kept apart,
// as its own lines; only those are merged over the alias's section at
// connect, so after an alias change the component reaches the new alias's
// database while the application's lines still win.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "db/Connection.h"
#include "db/Params.h"
#include "dbtables/ZAVOSQLConnection.h"
#include "dbtables/Transaction.h"
#include "rtl/Classes.h"
#include "rtl/ComponentRef.h"

namespace Zavolant::Db { class TParams; }

namespace Zavolant {

class TZAVOSession;
class TZAVODBDataSet;

// The component's parameter list; the database sets its change event.
class TZAVOStrings : public Rtl::TStringList {
    ZV_DECLARE_CLASS(TZAVOStrings)
};

class TZAVODatabase : public Db::TCustomConnection, public TZAVOConnectionUser {
    ZV_DECLARE_CLASS(TZAVODatabase)
public:
    explicit TZAVODatabase(Rtl::TComponent* AOwner);
    // Closes, gives back the shared connection and leaves the session.
    ~TZAVODatabase() override;

    // --- what to connect to
    // The attached connection's ConnectionName, else the stored alias.
    std::string AliasName() const { return GetAliasName(); }
    // While the shared connection is open, every connected component of the
    // name is disconnected first (one that refuses leaves the old alias in
    // place); then the connection reloads its parameters from the new alias.
    virtual void SetAliasName(const std::string& Value);
    const std::string& DatabaseName() const { return FDatabaseName; }
    // A different name (letter case counts) disconnects this component and
    // gives back the connection of the old name.
    virtual void SetDatabaseName(const std::string& Value);
    const std::string& SessionName() const { return FSessionName; }
    void SetSessionName(const std::string& Value) { FSessionName = Value; }
    // Reading attaches the shared connection and shows its parameters.
    Rtl::TStrings* Params();
    Rtl::TStrings* GetParams() { return Params(); }
    // The lines become the shared connection's parameters (attaching it) and
    // the application's own lines.
    void SetParams(const Rtl::TStrings& Value);
    // The lines of Params that the application wrote or changed itself.
    const Rtl::TStrings& OwnParams() const { return FOwnParams; }
    TTransIsolation TransIsolation() { return GetTransIsolation(); }
    void SetTransIsolation(TTransIsolation Value);
    TTransIsolation GetTransIsolation();
    bool KeepConnection() const { return FKeepConnection; }
    void SetKeepConnection(bool Value);
    bool LoginPrompt() const override;
    bool GetLoginPrompt() const { return LoginPrompt(); }
    void SetLoginPrompt(bool Value) override;
    bool ReadOnly() const { return FReadOnly; }
    void SetReadOnly(bool Value) { FReadOnly = Value; }
    bool HandleShared() const override { return FHandleShared; }
    void SetHandleShared(bool Value) { FHandleShared = Value; }
    const std::string& DriverName() const { return FDriverName; }
    void SetDriverName(const std::string& Value) { FDriverName = Value; }
    const std::string& SchemaName() const { return FSchemaName; }
    void SetSchemaName(const std::string& Value);
    const std::string& Directory() const { return FDirectory; }
    // Stores the path, then raises "<class>.SetDirectory not implemented"
    // naming the component's class (TZAVODatabase or TDatabase).
    void SetDirectory(const std::string& Value);

    // Always the default session (nullptr once the unit's finalization has
    // freed it).
    TZAVOSession* Session() const;
    TZAVOSQLConnection* SQLConnection() { return GetSQLConnection(); }
    bool InTransaction() const { return GetInTransaction(); }
    bool GetInTransaction() const;

    // Runs after the alias's parameters reached the shared connection and
    // before Params are merged over them (at a connect that opens it).
    std::function<void(Rtl::TObject* Sender)> AfterLoadParams;

    // --- transactions (the component must be connected)
    // Raises when a transaction is open already on the shared connection
    // (this component's or another's).
    void StartTransaction();
    // Raises when no transaction of this component is open.
    void Commit();
    // Nothing when no transaction of this component is open.
    void Rollback();

    // --- datasets
    // Applies the cached updates of DataSets (each bound to this component)
    // in one transaction; their logs are cleared after it commits.
    void ApplyUpdates(const std::vector<TZAVODBDataSet*>& DataSets);
    void CloseDataSets();
    bool AnyDataSetOpen();
    // Registering a component also asks for free notification both ways, so
    // that neither side keeps a freed pointer (also when it registers through
    // the base class).
    void RegisterClient(Rtl::TObject* Client, Db::TConnectChangeEvent Event = nullptr) override;
    void GetTableNames(Rtl::TStrings& List, bool SystemTables = false);
    bool IsSQLBased() const { return true; }
    // Runs one statement through a temporary query of this DatabaseName
    // (connecting first when needed), with Params when given; the rows
    // affected.
    std::int32_t Execute(const std::string& SQL, const Db::TParams* Params = nullptr);
    void ShowSQLWait();
    void HideSQLWait();

    // --- used by the library
    // Attaches the session's shared connection of DatabaseName when none is.
    TZAVOSQLConnection* GetSQLConnection();
    // SDatabaseClosed for this component when it is not connected.
    void CheckActive() const;
    // A dataset's cursor closed: without KeepConnection and with no dataset
    // open, the component closes.
    void DataSetClosed(Db::TDataSet* DataSet);
    void ParamsChange(Rtl::TObject* Sender);
    void MergeParamsIntoSQLConnection();
    void UpdateDataSetsSchemaName();
    TZAVOTransaction* GetTransaction();
    virtual TZAVOSQLConnection* CreateSQLConnection();

    void SetConnected(bool Value) override;

protected:
    void Notification(Rtl::TComponent* AComponent, Rtl::TOperation Operation) override;
    void DoConnect() override;
    void DoDisconnect() override;
    bool GetConnected() const override { return FConnected; }
    virtual std::string GetAliasName() const;
    virtual std::unique_ptr<TZAVOTransaction> CreateTransaction();

private:
    void DetachConnection();
    void ShowParams(const Rtl::TStrings& Lines);
    void ForgetTransaction();
    std::string TransIsolationKey();

    Rtl::TComponentRef<TZAVOSQLConnection> FSQLConnection{this};
    // The session this component joined; cleared when that session dies.
    Rtl::TComponentRef<TZAVOSession> FSession{this};
    std::string FSessionName;
    std::string FDatabaseName;
    std::string FSchemaName;
    std::string FAliasName;
    bool FKeepConnection = true;
    bool FLoginPrompt = false;
    TZAVOStrings FParams;
    TZAVOStrings FOwnParams;
    // What FParams held when last shown or changed, to tell the lines an
    // edit changes.
    TZAVOStrings FShownParams;
    bool FShowingParams = false;
    bool FReadOnly = false;
    bool FHandleShared = false;
    bool FConnected = false;
    bool FDisconnecting = false;
    std::string FDriverName;
    std::unique_ptr<TZAVOTransaction> FTransaction;
    std::string FDirectory;
};

class TDatabase : public TZAVODatabase {
    ZV_DECLARE_CLASS(TDatabase)
public:
    using TZAVODatabase::TZAVODatabase;
};

}  // namespace Zavolant
