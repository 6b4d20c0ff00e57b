#pragma once
// Unit DMetaData: the data module both tools share. It holds a source and a
// target database component ("DbxConfig" and "DbxTarget", so that other
// datasets of the tools reach them by name through the session), for each a
// list of tables, of the current table's columns and of its indexes, and for
// the source a table component that shows the rows of the current table.
//
// The module is a plain component: it owns its components, depends on no
// window, and catches no error — whatever the library raises while
// connecting or listing reaches the caller of the operation or property
// write that caused it.
//
// The schema of a side is chosen at every connect: "dbo" for the SQL Server
// driver names, else what the driver's dialect says is the connection's
// own schema (none for SQLite and Firebird, the database for MariaDB), else
// the alias's "User_Name" for a driver that is not registered here.
#include <string>

#include "ZAVODbTables.h"
#include "ZAVOMetadata.h"
#include "rtl/Component.h"

namespace Zavolant {

class TdmMetaData : public Rtl::TComponent {
    ZV_DECLARE_CLASS(TdmMetaData)
public:
    // Named "dmMetaData" (unless its owner has a component of that name);
    // builds the nine components, owned by the module, and binds the
    // handlers.
    explicit TdmMetaData(Rtl::TComponent* AOwner);
    // Unbinds the handlers, then closes the data table, the lists and both
    // connections before the components go.
    ~TdmMetaData() override;

    // --- the components, in declaration order (owned by the module)
    TZAVODatabase* SQLMetaData = nullptr;
    TZAVOSQLMetadata* tbTables = nullptr;
    TZAVOSQLMetadata* tbFields = nullptr;
    TZAVOSQLMetadata* tbIndexes = nullptr;
    TZAVODatabase* SQLTargetDB = nullptr;
    TZAVOSQLMetadata* tbTargetTables = nullptr;
    TZAVOSQLMetadata* tbTargetFields = nullptr;
    TZAVOSQLMetadata* tbTargetIndexes = nullptr;
    TZAVOTable* DataTable = nullptr;

    // --- connecting. Each closes its side (running the disconnect handling
    // when it was connected), sets the alias and connects; the alias is
    // checked by the library.
    void OpenDatabase(const std::string& DbAliasName);
    void OpenTargetDatabase(const std::string& DbAliasName);

    // --- properties
    const std::string& ConfigFile() const { return FConfigFile; }
    void SetConfigFile(const std::string& Value) { FConfigFile = Value; }
    const std::string& DriversFile() const { return FDriversFile; }
    void SetDriversFile(const std::string& Value) { FDriversFile = Value; }
    // The schema of the source lists and the prefix of the data table's
    // name. A value that differs (letter case counts) goes to the source
    // database component and reloads the table list; an equal one does
    // nothing.
    const std::string& SchemaName() const { return FSchemaName; }
    void SetSchemaName(const std::string& Value);
    // The same for the target side.
    const std::string& TargetSchemaName() const { return FTargetSchemaName; }
    void SetTargetSchemaName(const std::string& Value);
    // Whether the column and index lists (and the data table) are open for
    // the current table. A change refreshes the source details at once; the
    // target details follow at the next move of the target table list.
    bool ShowMetaDetails() const { return FShowMetaDetails; }
    void SetShowMetaDetails(bool Value);
    // Whether the source table list shows system tables instead of user
    // tables. A change switches the list's kind and reloads it.
    bool ShowSystemData() const { return FShowSystemData; }
    void SetShowSystemData(bool Value);

    // --- handlers, bound to the components' events at creation
    void SQLMetaDataAfterConnect(Db::TCustomConnection* Sender);
    void SQLMetaDataBeforeConnect(Db::TCustomConnection* Sender);
    void SQLMetaDataAfterDisconnect(Db::TCustomConnection* Sender);
    void SQLTargetDBAfterConnect(Db::TCustomConnection* Sender);
    void SQLTargetDBBeforeConnect(Db::TCustomConnection* Sender);
    void SQLTargetDBAfterDisconnect(Db::TCustomConnection* Sender);
    void tbTablesAfterScroll(Db::TDataSet* DataSet);
    void tbTargetTablesAfterScroll(Db::TDataSet* DataSet);

private:
    // Closes the side's lists, gives them the database component's schema
    // and, while it is connected, opens the table list (whose first row, if
    // any, then brings its details).
    void RefreshTableList();
    void RefreshTargetTableList();
    // Points the column and index lists (and, on the source side, the data
    // table) at the current table of the table list, opening them while
    // ShowMetaDetails is on. With the table list closed they are closed.
    void RefreshTableDetails();
    void RefreshTargetTableDetails();

    std::string FConfigFile;
    std::string FDriversFile;
    std::string FSchemaName;
    std::string FTargetSchemaName;
    bool FShowMetaDetails = false;
    bool FShowSystemData = false;
};

}  // namespace Zavolant
