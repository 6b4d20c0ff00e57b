#pragma once
// TZAVOSession: the process-wide registry of the library's connections. It
// lists the aliases of the connections file, keeps every database component
// and, per database name, the one TZAVOSQLConnection that all components of
// that name share. ZAVOSession() is the default session that every database
// component and dataset uses; an instance placed on a form answers the alias
// questions from the same file and leaves the databases to the default one.
#include <string>

#include "dbtables/ZAVOSQLConnection.h"
#include "rtl/Classes.h"
#include "rtl/Sets.h"

namespace Zavolant {

class TZAVODatabase;

enum TConfigModes { cfmVirtual, cfmPersistent, cfmSession };
using TConfigMode = Rtl::TSet<TConfigModes>;

class TZAVOSession : public Rtl::TComponent {
    ZV_DECLARE_CLASS(TZAVOSession)
public:
    explicit TZAVOSession(Rtl::TComponent* AOwner);
    // Frees the database components this session made in FindDatabase, then
    // the shared connections (others that still exist forget theirs). The
    // default session deleted this way stops being the default one.
    ~TZAVOSession() override;

    // --- database components
    int DatabaseCount() const { return FDatabases.Count(); }
    TZAVODatabase* Databases(int Index) const { return GetDatabase(Index); }
    TZAVODatabase* GetDatabase(int Index) const { return FDatabases.Items(Index); }
    // The component of that name (letter case ignored), made with the name as
    // alias and database name when there is none.
    TZAVODatabase* FindDatabase(const std::string& DatabaseName);
    // Every DatabaseName once, sorted ignoring letter case.
    void GetDatabaseNames(Rtl::TStrings& List);
    // The driver's ordinary tables of the database (Extensions and
    // SystemTables change nothing).
    void GetTableNames(const std::string& DatabaseName, const std::string& Pattern, bool Extensions,
                       bool SystemTables, Rtl::TStrings& List);

    // --- aliases (from the connections file read once per process)
    void GetAliasNames(Rtl::TStrings& List);
    void GetAliasParams(const std::string& AliasName, Rtl::TStrings& List);
    std::string GetAliasDriverName(const std::string& AliasName);
    // Kept for the older interface: they always raise.
    void AddAlias(const std::string& Name, const std::string& Driver, Rtl::TStrings& List);
    void DeleteAlias(const std::string& Name);
    void AddStandardAlias(const std::string& Name, const std::string& Path, const std::string& DefaultDriver);

    // --- stored settings
    bool SQLHourGlass() const { return FSQLHourGlass; }
    void SetSQLHourGlass(bool Value) { FSQLHourGlass = Value; }
    const std::string& NetFileDir() const { return FNetFileDir; }
    void SetNetFileDir(const std::string& Value) { FNetFileDir = Value; }
    const std::string& PrivateDir() const { return FPrivateDir; }
    void SetPrivateDir(const std::string& Value) { FPrivateDir = Value; }
    TConfigMode ConfigMode() const { return FConfigMode; }
    // Only [cfmSession] is accepted.
    void SetConfigMode(TConfigMode Value);

    // --- used by the database component
    void AddDatabase(TZAVODatabase* Database);
    void RemoveDatabase(TZAVODatabase* Database);
    // The shared connection of Database's name (made when missing), with
    // Database added to its references.
    TZAVOSQLConnection* AddConnection(TZAVODatabase* Database);
    // Drops Database from the references of its name's connection; the last
    // one out frees the connection.
    void ReleaseConnection(TZAVODatabase* Database);
    TZAVOSQLConnection* FindConnection(const std::string& Name) const;
    TZAVOSQLConnection* FindConnection(const std::string& Name, int& Index) const;
    void RemoveConnection(int Index);
    int ConnectionCount() const { return FConnections.Count(); }

    virtual void InternalGetTableNames(const std::string& DatabaseName, const std::string& Pattern, bool Extensions,
                                       bool SystemTables, Rtl::TStrings& List);
    // The class of every connection this session makes: TZAVOSQLConnection
    // or a descendant.
    virtual TZAVOSQLConnectionClass GetSQLConnectionClass() const;

protected:
    void Notification(Rtl::TComponent* AComponent, Rtl::TOperation Operation) override;

private:
    void InternalAddAlias(const std::string& Name, const std::string& Driver, Rtl::TStrings& List,
                          TConfigMode CfgMode, bool RestoreMode);
    void InternalDeleteAlias(const std::string& Name, TConfigMode CfgMode, bool RestoreMode);

    bool FSQLHourGlass = true;
    Rtl::TPointerList<TZAVODatabase> FDatabases;
    // The components FindDatabase made without owner: this session frees them.
    Rtl::TPointerList<TZAVODatabase> FCreated;
    // Database name -> its connection (owned), sorted, letter case ignored.
    Rtl::TStringList FConnections;
    std::string FPrivateDir, FNetFileDir;
    TConfigMode FConfigMode{cfmSession};
};

// A class reference to TZAVOSession or a descendant.
using TZAVOSessionClass = Rtl::TClass;

// The default session, made from the session class on first use. Freeing
// it (delete, or a new session class) is allowed; the next call makes
// another. During the unit's finalization none is made: once the default
// session is freed there, they give nullptr.
TZAVOSession* ZAVOSession();
TZAVOSession* Session();
// The default session when one exists; never makes one.
TZAVOSession* DefaultSessionIfAny();
// nullptr means TZAVOSession. Another class than the current one frees the
// default session; the next ZAVOSession() makes one of the new class.
void SetZAVOSessionClass(TZAVOSessionClass SessionClass);

}  // namespace Zavolant
