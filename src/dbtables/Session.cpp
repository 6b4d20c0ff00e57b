#include "dbtables/Session.h"

#include <memory>

#include "dbtables/ConfigFile.h"
#include "dbtables/Database.h"
#include "dbtables/UnitState.h"
#include "dbtables/ZAVOConsts.h"
#include "dbx/SQLDataSet.h"
#include "rtl/SysUtils.h"
#include "rtl/TypInfo.h"

namespace Zavolant {

ZV_IMPLEMENT_CLASS(TZAVOSession, Rtl::TComponent)

// --- the default session and the session class

namespace {

// Plain pointers: constant-initialised, so that the unit's finalization at
// process exit still finds them whatever was destroyed before.
TZAVOSession* DefaultSession = nullptr;
TZAVOSessionClass SessionClass = nullptr;

void FreeDefaultSession() {
    // Forgotten first: what the session's destructor frees must not find a
    // half-destroyed default session.
    TZAVOSession* session = DefaultSession;
    DefaultSession = nullptr;
    delete session;
}

TZAVOSessionClass CurrentSessionClass() { return SessionClass ? SessionClass : TZAVOSession::StaticClass(); }

}  // namespace

TZAVOSession* ZAVOSession() {
    // A session made during the finalization would outlive it (at process
    // exit: for good), so none is.
    if (DefaultSession || DbTablesFinalizing()) return DefaultSession;
    static const bool finalizerRegistered = (RegisterDbTablesFinalizer(FreeDefaultSession), true);
    (void)finalizerRegistered;
    TZAVOSessionClass cls = CurrentSessionClass();
    ZV_ASSERT(cls->Create, "ZAVODbTables");
    std::unique_ptr<Rtl::TComponent> made(cls->Create(nullptr));
    auto* session = dynamic_cast<TZAVOSession*>(made.get());
    ZV_ASSERT(session, "ZAVODbTables");
    made.release();
    DefaultSession = session;
    return session;
}

TZAVOSession* Session() { return ZAVOSession(); }

TZAVOSession* DefaultSessionIfAny() { return DefaultSession; }

void SetZAVOSessionClass(TZAVOSessionClass Class) {
    if (!Class) Class = TZAVOSession::StaticClass();
    ZV_ASSERT(Class->InheritsFrom(TZAVOSession::StaticClass()), "ZAVODbTables");
    if (Class == CurrentSessionClass()) return;
    // The class first: a default session made while the old one is freed
    // (by its components' handlers) is of the new class already.
    SessionClass = Class;
    FreeDefaultSession();
}

// --- construction

TZAVOSession::TZAVOSession(Rtl::TComponent* AOwner) : Rtl::TComponent(AOwner) {
    FConnections.SetCaseSensitive(false);
    FConnections.SetDuplicates(Rtl::dupError);
    FConnections.SetSorted(true);
}

TZAVOSession::~TZAVOSession() {
    // Deleted by the application rather than by the unit: the unit must not
    // hand it out, nor free it, again.
    if (DefaultSession == this) DefaultSession = nullptr;
    // The components made by FindDatabase belong to no one else; each one
    // closes, gives back its connection and leaves FDatabases on its way out.
    while (FCreated.Count() > 0) {
        TZAVODatabase* database = FCreated.Last();
        FCreated.Delete(FCreated.Count() - 1);
        delete database;
    }
    FDatabases.Clear();
    while (FConnections.Count() > 0) RemoveConnection(FConnections.Count() - 1);
}

void TZAVOSession::Notification(Rtl::TComponent* AComponent, Rtl::TOperation Operation) {
    Rtl::TComponent::Notification(AComponent, Operation);
    if (Operation != Rtl::opRemove || !AComponent) return;
    // Compared as components only: AComponent is already half destroyed.
    auto forget = [AComponent](Rtl::TPointerList<TZAVODatabase>& List) {
        for (int i = List.Count() - 1; i >= 0; --i)
            if (static_cast<Rtl::TComponent*>(List[i]) == AComponent) List.Delete(i);
    };
    forget(FDatabases);
    forget(FCreated);
    // A connection freed by someone else leaves the list too.
    const int index = FConnections.IndexOfObject(AComponent);
    if (index >= 0) FConnections.Delete(index);
}

// --- database components

void TZAVOSession::AddDatabase(TZAVODatabase* Database) {
    ZV_ASSERT(Database, "ZAVODbTables");
    FDatabases.Add(Database);
    FreeNotification(Database);
}

void TZAVOSession::RemoveDatabase(TZAVODatabase* Database) {
    FDatabases.Remove(Database);
    FCreated.Remove(Database);
    RemoveFreeNotification(Database);
}

TZAVODatabase* TZAVOSession::FindDatabase(const std::string& DatabaseName) {
    // Only the default session keeps database components; asking it keeps a
    // placed session from making a new component at every call.
    if (this != DefaultSession) {
        TZAVOSession* session = ZAVOSession();
        if (!session) Db::DatabaseError(SNoDefaultSession);
        return session->FindDatabase(DatabaseName);
    }
    for (TZAVODatabase* database : FDatabases)
        if (!database->DatabaseName().empty() && Rtl::CompareText(database->DatabaseName(), DatabaseName) == 0)
            return database;
    auto database = std::make_unique<TZAVODatabase>(Owner());
    database->SetAliasName(DatabaseName);
    database->SetDatabaseName(DatabaseName);
    ZV_ASSERT(database->SQLConnection(), "ZAVODbTables");
    if (!database->Owner()) FCreated.Add(database.get());
    return database.release();
}

void TZAVOSession::GetDatabaseNames(Rtl::TStrings& List) {
    Rtl::TStringList names;
    names.SetCaseSensitive(false);
    names.SetDuplicates(Rtl::dupIgnore);
    names.SetSorted(true);
    for (TZAVODatabase* database : FDatabases) names.Add(database->DatabaseName());
    Rtl::TStringsUpdate update(List);
    List.Clear();
    List.AddStrings(names);
}

void TZAVOSession::GetTableNames(const std::string& DatabaseName, const std::string& Pattern, bool Extensions,
                                 bool SystemTables, Rtl::TStrings& List) {
    InternalGetTableNames(DatabaseName, Pattern, Extensions, SystemTables, List);
}

void TZAVOSession::InternalGetTableNames(const std::string& DatabaseName, const std::string& Pattern, bool,
                                         bool, Rtl::TStrings& List) {
    TZAVODatabase* database = FindDatabase(DatabaseName);
    Rtl::TStringsUpdate update(List);
    List.Clear();
    // The list comes through the component's connection, so it must be open:
    // a component FindDatabase just made connects to its alias. One that is
    // not connected itself but shares the open connection of its name lists
    // through that as it is.
    if (!database->SQLConnection()->Connected()) database->Open();
    Dbx::TSQLDataSet tables(nullptr);
    tables.SetSQLConnection(database->SQLConnection());
    tables.SetSchemaInfo(Dbx::stTables, "", Pattern);
    tables.SetSchemaName(database->SchemaName());
    tables.Open();
    // The newer metadata names the column TableName, the older TABLE_NAME.
    Db::TField* newer = tables.FindField("TableName");
    Db::TField* older = tables.FindField("TABLE_NAME");
    while (!tables.Eof()) {
        if (newer) List.Add(newer->AsString());
        if (older) List.Add(older->AsString());
        tables.Next();
    }
}

// --- connections

TZAVOSQLConnection* TZAVOSession::AddConnection(TZAVODatabase* Database) {
    ZV_ASSERT(Database, "ZAVODbTables");
    if (TZAVOSQLConnection* existing = FindConnection(Database->DatabaseName())) {
        existing->AddReference(Database);
        return existing;
    }
    TZAVOSQLConnectionClass cls = GetSQLConnectionClass();
    ZV_ASSERT(cls && cls->Create && cls->InheritsFrom(TZAVOSQLConnection::StaticClass()), "ZAVODbTables");
    auto* connection = dynamic_cast<TZAVOSQLConnection*>(cls->Create(this));
    ZV_ASSERT(connection, "ZAVODbTables");
    connection->AddReference(Database);
    try {
        FConnections.AddObject(Database->DatabaseName(), connection);
    } catch (...) {
        delete connection;
        throw;
    }
    return connection;
}

void TZAVOSession::ReleaseConnection(TZAVODatabase* Database) {
    ZV_ASSERT(Database, "ZAVODbTables");
    int index = -1;
    TZAVOSQLConnection* connection = FindConnection(Database->DatabaseName(), index);
    if (!connection) return;
    connection->RemoveReference(Database);
    if (connection->ReferenceCount() == 0) RemoveConnection(index);
}

TZAVOSQLConnection* TZAVOSession::FindConnection(const std::string& Name) const {
    int index = -1;
    return FindConnection(Name, index);
}

TZAVOSQLConnection* TZAVOSession::FindConnection(const std::string& Name, int& Index) const {
    if (!FConnections.Find(Name, Index)) return nullptr;
    return static_cast<TZAVOSQLConnection*>(FConnections.Objects(Index));
}

void TZAVOSession::RemoveConnection(int Index) {
    auto* connection = static_cast<TZAVOSQLConnection*>(FConnections.Objects(Index));
    FConnections.Delete(Index);
    delete connection;
}

TZAVOSQLConnectionClass TZAVOSession::GetSQLConnectionClass() const { return TZAVOSQLConnection::StaticClass(); }

// --- aliases

void TZAVOSession::GetAliasNames(Rtl::TStrings& List) {
    CheckConfigIniFile();
    ConfigIniFile()->ReadSections(List);
}

void TZAVOSession::GetAliasParams(const std::string& AliasName, Rtl::TStrings& List) {
    CheckConfigIniFile();
    Rtl::TStringsUpdate update(List);
    List.Clear();
    ConfigIniFile()->ReadSectionValues(AliasName, List);
}

std::string TZAVOSession::GetAliasDriverName(const std::string& AliasName) {
    CheckConfigIniFile();
    return ConfigIniFile()->ReadString(AliasName, "DriverName", "");
}

void TZAVOSession::AddAlias(const std::string& Name, const std::string& Driver, Rtl::TStrings& List) {
    InternalAddAlias(Name, Driver, List, FConfigMode, true);
}

void TZAVOSession::DeleteAlias(const std::string& Name) { InternalDeleteAlias(Name, FConfigMode, true); }

void TZAVOSession::AddStandardAlias(const std::string& Name, const std::string& Path,
                                    const std::string& DefaultDriver) {
    Rtl::TStringList list;
    list.Add(Rtl::Format("%s=%s", {"PATH", Path}));
    list.Add(Rtl::Format("%s=%s", {"DEFAULT DRIVER", DefaultDriver}));
    AddAlias(Name, "STANDARD", list);
}

void TZAVOSession::InternalAddAlias(const std::string&, const std::string&, Rtl::TStrings&, TConfigMode, bool) {
    throw Rtl::Exception("TZAVOSession.InternalAddAlias not implemented");
}

void TZAVOSession::InternalDeleteAlias(const std::string&, TConfigMode, bool) {
    throw Rtl::Exception("TZAVOSession.InternalDeleteAlias not implemented");
}

void TZAVOSession::SetConfigMode(TConfigMode Value) {
    if (!(Value == TConfigMode{cfmSession})) throw Rtl::Exception("TZAVOSession.SetConfigMode not implemented");
    FConfigMode = Value;
}

// A session placed on a form publishes nothing beyond the component's name;
// the registration only makes its class known to readers.
ZV_PUBLISHED(TZAVOSession) {}

}  // namespace Zavolant
