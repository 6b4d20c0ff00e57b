#pragma once
// Unit ZAVOMetadata: the names of the result columns of metadata lists for
// both metadata interfaces, and what the server knows about a table's key
// and indexes, read over a database component's shared connection.
//
// A metadata list names its columns after the interface the connection
// offers: the older one in upper case with underscores ("TABLE_NAME"), the
// newer one ("4.0") in mixed case ("TableName"). Callers find fields by the
// names a TZAVOMetadataNames answers, never by spelling either set out.
#include <memory>
#include <string>

#include "ZAVODBLocal.h"
#include "db/IndexDefs.h"
#include "dbx/SQLDataSet.h"
#include "rtl/Classes.h"
#include "rtl/Component.h"

namespace Zavolant {

class TZAVODatabase;

// The name of the result column that carries each role. The base class has
// no answers of its own: each operation raises the abstract-method error.
class TZAVOMetadataNames : public Rtl::TObject {
    ZV_DECLARE_CLASS(TZAVOMetadataNames)
public:
    virtual std::string META_TABLE_NAME() const;
    virtual std::string META_CATALOG_NAME() const;
    virtual std::string META_SCHEMA_NAME() const;
    virtual std::string META_TABLE_TYPE() const;
    virtual std::string META_COLUMN_NAME() const;
    virtual std::string META_COLUMN_POSITION() const;
    virtual std::string META_COLUMN_TYPENAME() const;
    virtual std::string META_COLUMN_DATATYPE() const;
    virtual std::string META_COLUMN_LENGTH() const;
    virtual std::string META_COLUMN_PRECISION() const;
    virtual std::string META_COLUMN_SCALE() const;
    virtual std::string META_COLUMN_NULLABLE() const;
    virtual std::string META_INDEX_NAME() const;
    virtual std::string META_PKEY_NAME() const;
    virtual std::string META_INDEX_TYPE() const;
    virtual std::string META_FILTER() const;
    virtual std::string META_SORT_ORDER() const;
};

// The older interface. Its lists carry the index kind as an integer bit set
// (2 unique, 4 primary key), nullability as an integer (0: no null) and the
// sort order as "A" or "D".
class TZAVODBX3MetadataNames : public TZAVOMetadataNames {
    ZV_DECLARE_CLASS(TZAVODBX3MetadataNames)
public:
    std::string META_TABLE_NAME() const override { return "TABLE_NAME"; }
    std::string META_CATALOG_NAME() const override { return "CATALOG_NAME"; }
    std::string META_SCHEMA_NAME() const override { return "SCHEMA_NAME"; }
    std::string META_TABLE_TYPE() const override { return "TABLE_TYPE"; }
    std::string META_COLUMN_NAME() const override { return "COLUMN_NAME"; }
    std::string META_COLUMN_POSITION() const override { return "COLUMN_POSITION"; }
    std::string META_COLUMN_TYPENAME() const override { return "COLUMN_TYPENAME"; }
    std::string META_COLUMN_DATATYPE() const override { return "COLUMN_DATATYPE"; }
    std::string META_COLUMN_LENGTH() const override { return "COLUMN_LENGTH"; }
    std::string META_COLUMN_PRECISION() const override { return "COLUMN_PRECISION"; }
    std::string META_COLUMN_SCALE() const override { return "COLUMN_SCALE"; }
    std::string META_COLUMN_NULLABLE() const override { return "COLUMN_NULLABLE"; }
    std::string META_INDEX_NAME() const override { return "INDEX_NAME"; }
    std::string META_PKEY_NAME() const override { return "PKEY_NAME"; }
    std::string META_INDEX_TYPE() const override { return "INDEX_TYPE"; }
    std::string META_FILTER() const override { return "FILTER"; }
    std::string META_SORT_ORDER() const override { return "SORT_ORDER"; }
};

// The newer interface. Its lists have no column for the length, the filter
// and the sort order: those roles answer "", a name no field has. The index
// kind is the Boolean IsPrimary, nullability the Boolean IsNullable.
class TZAVODBX4MetadataNames : public TZAVOMetadataNames {
    ZV_DECLARE_CLASS(TZAVODBX4MetadataNames)
public:
    std::string META_TABLE_NAME() const override { return "TableName"; }
    std::string META_CATALOG_NAME() const override { return "CatalogName"; }
    std::string META_SCHEMA_NAME() const override { return "SchemaName"; }
    std::string META_TABLE_TYPE() const override { return "TableType"; }
    std::string META_COLUMN_NAME() const override { return "ColumnName"; }
    std::string META_COLUMN_POSITION() const override { return "Ordinal"; }
    std::string META_COLUMN_TYPENAME() const override { return "TypeName"; }
    std::string META_COLUMN_DATATYPE() const override { return "DbxDataType"; }
    std::string META_COLUMN_LENGTH() const override { return ""; }
    std::string META_COLUMN_PRECISION() const override { return "Precision"; }
    std::string META_COLUMN_SCALE() const override { return "Scale"; }
    std::string META_COLUMN_NULLABLE() const override { return "IsNullable"; }
    std::string META_INDEX_NAME() const override { return "IndexName"; }
    std::string META_PKEY_NAME() const override { return "ConstraintName"; }
    std::string META_INDEX_TYPE() const override { return "IsPrimary"; }
    std::string META_FILTER() const override { return ""; }
    std::string META_SORT_ORDER() const override { return ""; }
};

// The two lookups by database component: this unit reads a connection and
// never includes the component's unit (src/dbtables uses this one), so they
// are defined beside the component (dbtables/DatabaseKeysAndIndexes.cpp).
//
// Appends the primary-key columns of TableName, in key order, to List (not
// cleared first); the number appended, 0 for a table without key. Opens
// Database when it is closed and leaves it connected.
int GetKeyFieldNames(TZAVODatabase* Database, const std::string& TableName, Rtl::TStrings* List);

// Rebuilds IndexDefs from the server's indexes of TableName: one definition
// per index, its Fields and DescFields as ";"-separated column names in index
// order, ixPrimary (with ixUnique), ixUnique and ixDescending as the server
// reports them. With the newer metadata interface, a name under which no
// index is found is tried once more in upper case. Opens Database when it is
// closed.
void UpdateDataSetIndexDefs(TZAVODatabase* Database, const std::string& TableName, Db::TIndexDefs* IndexDefs);

// The form of an object name for schema queries: a name that holds ".DBF",
// ".DB" or ".TXT" (in any case) is one identifier, framed in double quotes so
// that its dot is not read as a schema separator (a name already framed is
// framed again); any other name comes back unchanged.
std::string AdjustSchemaInfoObjName(const std::string& Name);

// One schema list of a connection (tables, system tables, columns, indexes,
// procedures...) as a read-only dataset: its own provider reads from an inner
// SQL dataset that runs the schema query. The connection is either given
// (DBConnection: never closed nor freed here) or made and owned from a name
// of the platform's connection configuration (ConnectionName). MetadataNames
// answers the names of the list's columns for the connection's interface.
class TZAVOSQLMetadata : public TZAVOCustomCachedDataSet {
    ZV_DECLARE_CLASS(TZAVOSQLMetadata)
public:
    explicit TZAVOSQLMetadata(Rtl::TComponent* AOwner);
    ~TZAVOSQLMetadata() override;

    // The inner dataset is named after the component ("NoltMetaDataSet" behind).
    void SetName(const std::string& NewName) override;
    // Opening sets the inner dataset's schema list from the properties and
    // fetches it; while the component is loading, opening does nothing.
    // Every call, opening or closing, drops the cached MetadataNames.
    void SetActive(bool Value) override;
    // Source must be a TZAVOSQLMetadata: this dataset then reads from the
    // source's inner dataset on the source's connection, and shows its rows.
    void CloneCursor(DataSnap::TCustomClientDataSet* Source, bool Reset, bool KeepSettings = false) override;
    // Sets Required of the definitions named in this columns list: true for
    // a column that takes no null. Opens the list (or goes to its first row)
    // and leaves it after its last row. A row whose column has no definition
    // or whose values do not convert is passed over; failures of fetching or
    // of the connection are raised.
    void UpdateFieldDefsRequired(Db::TFieldDefs* FieldDefs);
    // True when the connection is open and offers the "4.0" interface.
    bool IsMetadataVersion40() const;
    // The column names of this list, for the interface of the connection as
    // it was when first asked; kept (and owned) until the next open or close.
    TZAVOMetadataNames* GetMetadataNames();
    TZAVOMetadataNames* MetadataNames() { return GetMetadataNames(); }

    // --- the client dataset's settings that do not apply: always empty
    const std::string& CommandText() const { return FCommandText; }
    Db::TDataSource* MasterSource() const { return FMasterSource; }
    const std::string& MasterFields() const { return FMasterFields; }
    bool ObjectView() const { return FObjectView; }
    // Read-only, always true.
    bool ReadOnly() const { return TZAVOCustomCachedDataSet::ReadOnly(); }

    Dbx::TSQLConnection* DBConnection() const { return GetConnection(); }
    // The dataset must be closed unless Value is the connection in use. Any
    // own connection (and ConnectionName with it) goes; Value is not owned.
    void SetDBConnection(Dbx::TSQLConnection* Value) { SetConnection(Value); }
    std::string ConnectionName() const { return GetConnectionName(); }
    // A name of the platform's connection configuration: the component makes
    // a connection of that name and owns it (the same name keeps the own
    // connection, closed). A connection given through DBConnection is left to
    // its owner, open. The empty name frees the own connection.
    void SetConnectionName(const std::string& Value);
    Dbx::TSchemaType SchemaInfoType() const { return FType; }
    void SetSchemaInfoType(Dbx::TSchemaType Value) { SetFType(Value); }
    const std::string& SchemaInfoObjectName() const { return FObjectName; }
    void SetSchemaInfoObjectName(const std::string& Value) { SetObjectName(Value); }
    const std::string& SchemaInfoPattern() const { return FPattern; }
    void SetSchemaInfoPattern(const std::string& Value) { SetPattern(Value); }
    const std::string& SchemaName() const { return FSchemaName; }
    // Each of these reopens an open list when the value changes.
    void SetSchemaName(const std::string& Value);

private:
    // Not to be written through this class.
    using TZAVOCustomCachedDataSet::SetCommandText;
    using TZAVOCustomCachedDataSet::SetMasterFields;
    using TZAVOCustomCachedDataSet::SetMasterSource;
    using TZAVOCustomCachedDataSet::SetObjectView;
    using TZAVOCustomCachedDataSet::SetReadOnly;

    Dbx::TSQLConnection* GetConnection() const;
    void SetConnection(Dbx::TSQLConnection* Value);
    std::string GetConnectionName() const;
    void SetFType(Dbx::TSchemaType Value);
    void SetObjectName(const std::string& Value);
    void SetPattern(const std::string& Value);
    void CloseOpen();

    std::string FCommandText;
    Db::TDataSource* FMasterSource = nullptr;
    std::string FMasterFields;
    bool FObjectView = false;
    std::unique_ptr<Dbx::TSQLDataSet> FDataSet;
    std::unique_ptr<Dbx::TSQLConnection> FSQLConnection;
    Dbx::TSchemaType FType = Dbx::stNoSchema;
    std::string FObjectName;
    std::string FPattern;
    std::string FSchemaName;
    std::unique_ptr<TZAVOMetadataNames> FMetadataNames;
};

}  // namespace Zavolant
