#pragma once
// TZAVOTable: a dataset that opens a table by name. It stores no rows of its
// own: its properties become the select statement that the base's internal
// SQL dataset runs,
//
//   select * from <table> [where <master link>] [order by <index order>]
//
// where the order comes from IndexFieldNames, else from the index definition
// named IndexName, else (DefaultIndex) from the primary key, as the server
// reports its indexes. With a master link (MasterSource, MasterFields and
// IndexFieldNames) each detail key field is compared with a parameter named
// as its master field, which the base fills from the master's current record
// at every open; a null master value becomes "is null".
//
// Names reach the statement as written when they are plain identifiers; any
// other table name part, index field name, master field name or column of an
// index definition is quoted with the server's identifier quote, so that names
// with blanks work and no name can add SQL of its own.
//
// Editing and cached updates are the base's; the table only tells them the
// table to address (GetTableName).
#include <cstdint>
#include <memory>
#include <string>

#include "db/DataSource.h"
#include "db/IndexDefs.h"
#include "dbtables/DBDataSet.h"
#include "rtl/Classes.h"

namespace Zavolant {

enum TTableType { ttDefault, ttParadox, ttDBase, ttFoxPro, ttASCII };
enum TZAVOBatchMode : std::uint8_t;  // dbtables/BatchMove.h

class TZAVOTable : public TZAVODBDataSet {
    ZV_DECLARE_CLASS(TZAVOTable)
public:
    explicit TZAVOTable(Rtl::TComponent* AOwner);
    ~TZAVOTable() override;

    void SetActive(bool Value) override;

    // --- the table
    // The stored name as schema queries and statements name it: framed in
    // double quotes when it ends in ".DBF", ".DB" or ".TXT".
    // Upper-cased, as stored; GetTableName is the form statements address.
    std::string TableName() const { return AdjustedTableName(FTableName); }
    std::string GetTableName() override;
    // Upper-cases Value (ASCII) and, with RemoveTableNameExt, drops a trailing
    // ".DBF" and then a trailing ".DB". A different result closes the table,
    // drops pending changes and rebuilds the statement.
    void SetTableName(const std::string& Value);
    // The name as last given to SetTableName: what a form stores, so that
    // reading it back stores the same name in both letter cases.
    const std::string& TableNameAsWritten() const { return FTableNameAsWritten; }
    // The stored name, upper-cased, without a trailing ".DBF" and then ".DB",
    // whatever RemoveTableNameExt says.
    std::string TableNameNoExt() const;
    TTableType TableType() const { return FTableType; }
    // Only ttDefault is accepted.
    virtual void SetTableType(TTableType Value);
    // Always raises: the library cannot tell.
    bool Exists() { return GetExists(); }
    virtual bool GetExists();
    // Always raises: tables are made with SQL on the server.
    void CreateTable();
    // Deletes every row of the table on the server. An open table keeps its
    // cursor, shows no rows and tells its controls; a closed one without a
    // database name does nothing.
    void EmptyTable();
    // Moves ASource's records into this table in AMode through a batch move
    // of its own (BatchMove.cpp); the records moved.
    std::int32_t BatchMove(TZAVODBDataSet* ASource, TZAVOBatchMode AMode);

    // --- order
    // Orders the statement (not the rows in memory); also this table's key
    // fields of the master link, one per ";"-separated entry.
    const std::string& IndexFieldNames() const { return FIndexFieldNames; }
    void SetIndexFieldNames(const std::string& Value);
    std::string GetIndexName() const { return DataSnap::TCustomClientDataSet::IndexName(); }
    void SetIndexName(const std::string& Value);
    bool DefaultIndex() const { return FDefaultIndex; }
    void SetDefaultIndex(bool Value);
    Db::TIndexDefs* GetIndexDefs() const { return IndexDefs(); }
    void SetIndexDefs(const Db::TIndexDefs& Value) { IndexDefs()->Assign(Value); }
    // Rebuilds IndexDefs from the server's indexes while the table is bound
    // and named; marks them updated in every case.
    void UpdateIndexDefs() override;
    // Makes IndexName name an index definition where it can: an index the
    // server keeps as <table>_<IndexName> is found under either name.
    void CheckIndexName();

    // --- master link
    Db::TDataSource* MasterSource() const { return GetMasterSource(); }
    Db::TDataSource* GetMasterSource() const { return GetDataSource(); }
    // Refuses a circular link.
    void SetMasterSource(Db::TDataSource* Value) { SetDataSource(Value); }
    const std::string& MasterFields() const { return GetMasterFields(); }
    const std::string& GetMasterFields() const;
    void SetMasterFields(const std::string& Value);
    Db::TMasterDataLink* GetDataLink() const;
    // The where clause of the master link ("" when there is none).
    std::string GetMasterDetailWhereClause();
    // Builds the select statement and gives it to the internal SQL dataset
    // (closing it when open); nothing while the table is being destroyed.
    void UpdateInternalSQLStatement();

    // --- stored, without effect
    bool Exclusive() const { return FExclusive; }
    void SetExclusive(bool Value) { FExclusive = Value; }
    std::int32_t TableLevel() const { return FTableLevel; }
    void SetTableLevel(std::int32_t Value) { FTableLevel = Value; }
    Rtl::TStrings* IndexFiles() const { return FIndexFiles.get(); }
    void SetIndexFiles(const Rtl::TStrings& Value) { FIndexFiles->Assign(Value); }
    bool StoreDefs() const { return FStoreDefs; }
    void SetStoreDefs(bool Value) { FStoreDefs = Value; }

    // --- whether the streaming system writes these properties
    bool ConstraintsStored() const { return !Constraints().empty(); }
    bool FieldDefsStored() const { return FStoreDefs && GetFieldDefs()->Count() > 0; }
    bool IndexDefsStored() const { return FStoreDefs && IndexDefs()->Count() > 0; }

    // The key-field lists of the master link (read-only views for callers
    // that inspect the link).
    const Rtl::TStringList& MasterKeyFields() const { return *FMasterKeyFields; }
    const Rtl::TStringList& DetailKeyFields() const { return *FDetailKeyFields; }

protected:
    void DoOnNewRecord() override;
    void OpenCursor(bool InfoQuery) override;
    void InternalOpen() override;
    std::unique_ptr<Db::TDataLink> CreateDataLink() override;
    // The master reported a new record (or opened): the table reopens.
    void MasterChanged(Rtl::TObject* Sender);

private:
    // Name (FTableName or its written form) framed as one identifier when it
    // ends in a desktop file extension.
    static std::string AdjustedTableName(const std::string& Name);
    // The stored name in the letter case the server needs: as written where
    // unquoted names keep their case (MariaDB's table names follow the file
    // system's case), else the upper-cased name.
    const std::string& ServerTableName() const;
    // The table name as the statement writes it: each plain part as it
    // stands, a reserved word or any other name quoted with the server's quote.
    std::string SQLTableName() const;
    // A field name as the statement writes it (same rule).
    std::string SQLFieldName(const std::string& Name) const;
    // The order-by list of one index definition.
    std::string GetIndexOrderByClause(const Db::TIndexDef* IndexDef) const;
    // The select statement the settings make (reads index definitions from
    // the server where the order needs them).
    std::string BuildInternalSQLStatement();
    // Text becomes the internal dataset's command text (and Params) when it differs.
    void SetInternalSQLStatement(const std::string& Text);
    // The statement after a new order or master link; see Table.cpp.
    void StatementSettingChanged();

    std::string FTableName;
    // The name as assigned, extensions removed but letter case kept.
    std::string FTableNameAsWritten;
    std::string FIndexFieldNames;
    bool FDefaultIndex = true;
    std::unique_ptr<Rtl::TStringList> FMasterKeyFields;  // MasterFields, one name a line
    std::unique_ptr<Rtl::TStringList> FDetailKeyFields;  // IndexFieldNames, one name a line
    bool FExclusive = false;
    std::int32_t FTableLevel = 0;
    std::unique_ptr<Rtl::TStringList> FIndexFiles;
    TTableType FTableType = ttDefault;
    bool FStoreDefs = false;
};

}  // namespace Zavolant
