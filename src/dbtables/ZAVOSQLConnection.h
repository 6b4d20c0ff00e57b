#pragma once
// TZAVOSQLConnection: the one SQL connection that all database components of
// a database name share. It keeps the components that use it, decides
// whether another one may connect beside those already connected, closes
// only when no other user is connected, and takes its parameters from the
// alias's section of the connections file.
#include <string>

#include "db/Connection.h"
#include "dbx/SQLConnection.h"
#include "rtl/Classes.h"

namespace Zavolant {

// What the shared connection asks of a database component beyond its
// connected state (the component's own Connected): whether it may share the
// connection. A user that does not implement it never shares.
class TZAVOConnectionUser {
public:
    virtual ~TZAVOConnectionUser() = default;
    virtual bool HandleShared() const = 0;
};

class TZAVOSQLConnection : public Dbx::TSQLConnection {
    ZV_DECLARE_CLASS(TZAVOSQLConnection)
public:
    explicit TZAVOSQLConnection(Rtl::TComponent* AOwner);
    ~TZAVOSQLConnection() override;

    // The database components that use this connection, in the order they
    // attached; not owned. A component may be added more than once.
    int ReferenceCount() const { return FReferences.Count(); }
    Db::TCustomConnection* References(int Index) const { return FReferences.Items(Index); }
    void AddReference(Db::TCustomConnection* Database);
    // Removes the first occurrence; nothing when absent.
    void RemoveReference(Db::TCustomConnection* Database);
    int IndexOfReference(const Db::TCustomConnection* Database) const { return FReferences.IndexOf(Database); }

    // The older spelling of IsMetaDataVersion40: true when open with the
    // newer metadata interface.
    bool IsMetadataVersion40() const;
    // Raises "Name not unique in this context" when Database may not connect
    // beside the components already connected.
    void CheckDatabaseNameUnique(Db::TCustomConnection* Database);
    // Closes unless a component other than Database is still connected.
    void TryClose(Db::TCustomConnection* Database);
    // Fills Params, DriverName, VendorLib, LibraryName and GetDriverFunc from
    // the ConnectionName section of the connections file FileName, unless the
    // parameters are loaded already.
    void LoadParamsFromIniFile(const std::string& FileName);
    // Closes and reloads the parameters from the current connections file;
    // afterwards they count as loaded, also when loading failed.
    void UpdateDriverParams();

protected:
    // A referenced component that is freed leaves the list, so that no
    // reference outlives its component.
    void Notification(Rtl::TComponent* AComponent, Rtl::TOperation Operation) override;

    Rtl::TPointerList<Db::TCustomConnection> FReferences;
};

using TZAVOSQLConnectionClass = Rtl::TClass;

}  // namespace Zavolant
