/*
 * Lets several database components use one SQL connection and loads that connection's parameters
 * from the connections file. Components enter and leave through AddReference and RemoveReference,
 * or drop out through Notification when they are freed. CheckDatabaseNameUnique and TryClose then
 * go by the connected state of the components on that list. UpdateDriverParams forces a fresh load
 * by clearing the loaded flag that LoadParamsFromIniFile tests first.
 */
#include "dbtables/ZAVOSQLConnection.h"

#include "dbtables/ConfigFile.h"
#include "dbtables/ZAVOConsts.h"
#include "rtl/IniFiles.h"
#include "rtl/SysUtils.h"

namespace Zavolant {

ZV_IMPLEMENT_CLASS(TZAVOSQLConnection, Dbx::TSQLConnection)

namespace {

// A component that does not implement TZAVOConnectionUser makes the cast yield null and so counts
// as not sharing.
bool MayShare(const Db::TCustomConnection* Database) {
    auto* user = dynamic_cast<const TZAVOConnectionUser*>(Database);
    return user && user->HandleShared();
}

}  // namespace

TZAVOSQLConnection::TZAVOSQLConnection(Rtl::TComponent* AOwner) : Dbx::TSQLConnection(AOwner) {}

TZAVOSQLConnection::~TZAVOSQLConnection() { FReferences.Clear(); }

void TZAVOSQLConnection::AddReference(Db::TCustomConnection* Database) {
    ZV_ASSERT(Database, "ZAVODbTables");
    FReferences.Add(Database);
    // A reference that dies leaves the list (Notification).
    FreeNotification(Database);
}

void TZAVOSQLConnection::RemoveReference(Db::TCustomConnection* Database) {
    FReferences.Remove(Database);
    // A component added twice and removed once is still listed, so its notification has to stay
    // until the last entry goes.
    if (FReferences.IndexOf(Database) < 0) RemoveFreeNotification(Database);
}

void TZAVOSQLConnection::Notification(Rtl::TComponent* AComponent, Rtl::TOperation Operation) {
    Dbx::TSQLConnection::Notification(AComponent, Operation);
    if (Operation != Rtl::opRemove || !AComponent) return;
    // Compared as components only: AComponent is already half destroyed.
    for (int i = FReferences.Count() - 1; i >= 0; --i)
        if (static_cast<Rtl::TComponent*>(FReferences[i]) == AComponent) FReferences.Delete(i);
}

bool TZAVOSQLConnection::IsMetadataVersion40() const { return IsMetaDataVersion40(); }

// With nobody connected any component passes, even one that does not share. Once one is connected,
// it and the newcomer must both share.
void TZAVOSQLConnection::CheckDatabaseNameUnique(Db::TCustomConnection* Database) {
    ZV_ASSERT(Database, "ZAVODbTables");
    bool anyConnected = false;
    for (auto* d : FReferences) anyConnected = anyConnected || d->Connected();
    if (!anyConnected) return;
    for (auto* d : FReferences)
        if (d->Connected() && !MayShare(d)) Db::DatabaseError(SNameNotUnique);
    if (!MayShare(Database)) Db::DatabaseError(SNameNotUnique);
}

void TZAVOSQLConnection::TryClose(Db::TCustomConnection* Database) {
    ZV_ASSERT(Database, "ZAVODbTables");
    if (!Connected()) return;
    for (auto* d : FReferences)
        if (d != Database && d->Connected()) return;
    Close();
}

void TZAVOSQLConnection::LoadParamsFromIniFile(const std::string& FileName) {
    if (ParamsLoaded()) return;
    if (ConnectionName().empty()) Db::DatabaseError(Dbx::SConnectionNameMissing);
    if (!Rtl::FileExists(FileName)) Db::DatabaseErrorFmt(Dbx::SMissingDriverRegFile, {FileName});
    Rtl::TStringList section;
    {
        Rtl::TMemIniFile ini(FileName);
        ini.ReadSectionValues(ConnectionName(), section);
    }
    // A missing section and one without entries end here alike, before Params is touched.
    if (section.Count() == 0) Db::DatabaseErrorFmt("Unknown alias name %s", {ConnectionName()});
    {
        Rtl::TStringsUpdate update(*Params());
        Params()->Clear();
        Params()->AddStrings(section);
        SetDriverName(Params()->Values("DriverName"));
        // Whatever the driver name did to Params, they hold the section again.
        Params()->Clear();
        Params()->AddStrings(section);
        SetVendorLib(Params()->Values("VendorLib"));
        SetLibraryName(Params()->Values("LibraryName"));
        SetGetDriverFunc(Params()->Values("GetDriverFunc"));
    }
    // Set last, so that a load that raises midway is not taken for a finished one.
    SetParamsLoaded(true);
}

void TZAVOSQLConnection::UpdateDriverParams() {
    if (ConnectionName().empty()) return;
    // Closes whatever other components are still connected, unlike TryClose.
    if (Connected()) Close();
    SetParamsLoaded(false);
    try {
        LoadParamsFromIniFile(GetConfigFileName(false, ""));
    } catch (...) {
        // Without this, the next LoadParamsFromIniFile would try the file again.
        SetParamsLoaded(true);
        throw;
    }
    SetParamsLoaded(true);
}

}  // namespace Zavolant
