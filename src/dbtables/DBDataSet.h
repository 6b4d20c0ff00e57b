#pragma once
// TZAVODBDataSet: the common base of the library's table, query and stored
// procedure. It is a client dataset whose rows come through a chain it owns:
//
//   database component (by DatabaseName, shared connection)
//     -> internal SQL dataset (runs the SQL text)
//       -> internal provider (packs rows into packets, resolves changes)
//         -> this client dataset (fetches PacketRecords rows at a time)
//
// Binding: RefreshConnection finds the session's database component of
// DatabaseName, registers the dataset as its client and puts the internal
// SQL dataset on its shared connection. It runs when the name changes, before
// an open, and when the text changes; the binding survives closing.
//
// Opening: the parameters first take the master's current values
// (SetParamsFromMaster) and date-time parameters become time stamps
// (CheckParams); the database component connects when it is not connected;
// the internal dataset's parameters take the dataset's values by name (a
// text with "?" markers takes the list as it is, bound by place); then
// the client dataset fetches its first packet. When the internal dataset has
// opened, the key fields of GetTableName are marked pfInKey for the provider
// (read from the server once per SQL text).
//
// For subclasses: C++ constructors do not reach a subclass's overrides, so
// the base constructor makes the provider, the internal dataset and the data
// link with its own versions (no data link). A subclass with a master link
// gives it with SetDataLink(CreateDataLink()) in its own constructor; one
// that needs another internal dataset class or command type adjusts
// InternalDataSet() there. A concrete subclass's destructor calls
// Destroying() and then Close(). The state is the base's own: subclasses
// reach it through the functions below.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "datasnap/ClientDataSet.h"
#include "db/DataSource.h"
#include "db/Params.h"
#include "dbtables/DataSetProvider.h"
#include "dbtables/DatabaseClient.h"
#include "dbtables/InternalSQLDataSet.h"
#include "dbtables/LiveStatementShapes.h"
#include "rtl/Classes.h"
#include "rtl/ComponentRef.h"

namespace Zavolant::Dbx { class TSQLQuery; }
namespace Zavolant::Rtl {
class TReader;
class TWriter;
}

namespace Zavolant {

class TZAVODatabase;
class TZAVOSession;
class TZAVOUpdateSQL;

// True (the default) strips desktop-engine file extensions from table names
// when they are assigned and from query texts when a query opens. Names and
// texts stored already keep their form when it changes.
extern bool RemoveTableNameExt;
void Set_RemoveTableNameExt(bool Value);

class TZAVODBDataSet : public DataSnap::TCustomClientDataSet, public TZAVODatabaseClient {
    ZV_DECLARE_CLASS(TZAVODBDataSet)
public:
    explicit TZAVODBDataSet(Rtl::TComponent* AOwner);
    // Frees the live statements, the lists and the data link and leaves the
    // database component; the concrete subclass has closed the dataset.
    ~TZAVODBDataSet() override;

    void SetActive(bool Value) override;

    // --- binding
    const std::string& DatabaseName() const { return FDatabaseName; }
    // While the component is read from a stream only stores the name;
    // otherwise a different name (letter case counts) needs the dataset
    // closed and binds it anew.
    virtual void SetDatabaseName(const std::string& Value);
    // Stored only; the dataset always works in the default session.
    const std::string& SessionName() const { return FSessionName; }
    void SetSessionName(const std::string& Value) { FSessionName = Value; }
    // The bound database component, binding first when unbound (nullptr when
    // DatabaseName is empty). BoundDatabase() answers without binding.
    TZAVODatabase* Database() override { return GetDatabase(); }
    TZAVODatabase* GetDatabase();
    TZAVOSession* GetSession() const;
    TZAVOSession* GetDBSession() const { return GetSession(); }
    TZAVOSession* DBSession() const { return GetSession(); }
    // Unregisters from the bound component, then binds to the session's
    // component of DatabaseName (none when it is empty) and puts the internal
    // dataset on its shared connection.
    void RefreshConnection();
    // Closes and opens again with the controls disabled meanwhile.
    void CloseOpen();

    // --- settings
    bool CachedUpdates() const { return FCachedUpdates; }
    // Switching it makes the dataset editable or read-only (UpdateReadOnly);
    // the dataset may be open.
    void SetCachedUpdates(bool Value);
    bool AutoRefresh() const { return FAutoRefresh; }
    // Needs the dataset closed.
    void SetAutoRefresh(bool Value);
    bool QualifiedFieldNames() const { return FQualifiedFieldNames; }
    void SetQualifiedFieldNames(bool Value) { FQualifiedFieldNames = Value; }
    // Written to the client dataset's field directly, without its check
    // (0: metadata only).
    void SetPacketRecords(int Value) override { FPacketRecords = Value; }
    // True when the provider sends blobs with the rows.
    bool CacheBlobs() const { return GetCacheBlobs(); }
    bool GetCacheBlobs() const;
    void SetCacheBlobs(bool Value);
    bool ExpIndex() const { return FExpIndex; }
    // The update object; it is dropped when it is freed. Taking one makes
    // this dataset its DataSet (cleared when this dataset is freed).
    TZAVOUpdateSQL* UpdateObject() const { return FUpdateObject; }
    void SetUpdateObject(TZAVOUpdateSQL* Value);
    Db::TUpdateMode UpdateMode() const { return GetUpdateMode(); }
    Db::TUpdateMode GetUpdateMode() const { return FProvider->UpdateMode(); }
    void SetUpdateMode(Db::TUpdateMode Value) { FProvider->SetUpdateMode(Value); }
    bool ParamCheck() const { return GetParamCheck(); }
    bool GetParamCheck() const { return FInternalDataSet->ParamCheck(); }
    void SetParamCheck(bool Value) { FInternalDataSet->SetParamCheck(Value); }
    // The internal dataset's field definitions.
    Db::TFieldDefs* GetFieldDefs() const { return FInternalDataSet->FieldDefs(); }
    void SetFieldDefs(const Db::TFieldDefs& Value) { FInternalDataSet->SetFieldDefs(Value); }

    // --- command text and parameters
    Rtl::TStrings* SQL() const { return FSQL.get(); }
    // Copies the lines; QueryChanged follows.
    void SetSQL(const Rtl::TStrings& Value) { FSQL->Assign(Value); }
    // The SQL list's change event: drops pending changes and closes an open
    // dataset, forgets the key names and rebuilds the parameters, keeping the
    // values of those whose names stay (with ParamCheck).
    void QueryChanged(Rtl::TObject* Sender);
    // Binds (unless loading) and gives the internal dataset its command text.
    void UpdateInternalCommandText(const std::string& Value);
    // Date-time parameters become time stamps with the same value.
    void CheckParams();
    // Parameters named as a field of the master take its current value.
    void SetParamsFromMaster();
    // Destination copies Source, each parameter keeping Source's ParamType.
    static void CopyParamsPreservingParamType(const Db::TParams& Source, Db::TParams& Destination);
    // Whether Params need storing with the component: when it is stored as
    // a difference from an ancestor component (Ancestor not nullptr), when
    // they differ from the ancestor's Params; otherwise when there are any.
    bool ParamsContainData(const TZAVODBDataSet* Ancestor) const;
    // Params as the defined property "ParamData", a collection, written when
    // ParamsContainData says so: what the query and the stored procedure
    // stream after their published properties. A table streams no
    // parameters (it makes its own from the master fields).
    void DefineParamData(Rtl::TFiler* Filer);
    // Writes no child: all the dataset owns it makes itself.
    void GetChildren(const std::function<void(Rtl::TComponent*)>& Proc) const override;
    void ReadParamData(Rtl::TReader* Reader);
    void WriteParamData(Rtl::TWriter* Writer);
    // Raises the circular-link error when the dataset is reached from Value.
    void SetDataSource(Db::TDataSource* Value) override;

    // --- navigation
    // Unless at the end: CheckBrowseMode, then Last (the client dataset's
    // own operations still fetch without moving the cursor).
    void FetchAll() override;
    bool Locate(const std::string& KeyFields, const Rtl::Variant& KeyValues, Db::TLocateOptions Options) override;
    Db::TFieldClass GetFieldClass(Db::TFieldType FieldType) const override;
    std::string PSGetTableName() override { return GetTableName(); }

    // --- live editing (DBDataSetLive.cpp)
    // A field name as generated statements write it: unchanged, or between
    // the server's quote characters (embedded ones doubled) when the server
    // would not read it back as itself: not a plain name (ASCII letters,
    // digits, '_', '$', not starting with a digit or '$'), a reserved word
    // (ADMIN, UPDATE, INSERT, DELETE, USER, DESC, ORDER, WHERE among them,
    // any case), or written in a case the server folds to another.
    std::string QualifiedFieldName(const std::string& FieldName) const;
    // The parameter name of a field in generated statements: every character
    // but ASCII letters, digits and '_' becomes an underscore; ADMIN (any
    // case) gets an at sign in front.
    std::string QualifiedParamName(const std::string& FieldName) const;
    // The server's SQL dialect; the standard one while no driver is named.
    const Db::TSqlDialect& SqlDialect() const;
    // The server's SQL dialect; null while no driver is named.
    const Db::TSqlDialect* ServerSqlDialect() const;
    // The table name as the generated statements write it.
    std::string StatementTableName();
    // Where a parameter of a generated statement takes its value: a field's
    // current value, or its value when the edit or delete began; with Next,
    // the end of that value's millisecond (a time stamp's upper bound).
    struct TParamSource {
        int FieldIndex = -1;
        bool Old = false;
        bool Next = false;
        friend bool operator==(const TParamSource&, const TParamSource&) = default;
    };
    // Parameter name (upper case) -> source, per statement.
    using TParamMap = std::map<std::string, TParamSource>;

    // --- cached updates (DBDataSetCached.cpp)
    // Posts an open edit, then sends the change log through the provider,
    // record by record; raises "Update error: ..." with the messages of the
    // records that failed. The log stays until CommitUpdates.
    void ApplyUpdates();
    // The applied changes of the last ApplyUpdates leave the change log;
    // changes made since stay pending.
    void CommitUpdates();
    // CheckBrowseMode, then ApplyUpdates.
    void FlushBuffers();
    // The kinds of records shown from the change log (cached mode only; the
    // empty set while closed).
    Db::TUpdateRecordTypes UpdateRecordTypes() { return GetUpdateRecordTypes(); }
    Db::TUpdateRecordTypes GetUpdateRecordTypes();
    void SetUpdateRecordTypes(Db::TUpdateRecordTypes Value);
    // "Not in cached update mode" unless CachedUpdates.
    void CheckCachedUpdateMode() const;
    // Old, new and current values need cached-update mode.
    Rtl::Variant GetStateFieldValue(Db::TDataSetState AState, const Db::TField* Field) override;
    void SetStateFieldValue(Db::TDataSetState AState, Db::TField* Field, const Rtl::Variant& Value) override;
    // The messages of the records that failed in the last ApplyUpdates.
    const Rtl::TStringList& ErrorList() const { return *FErrorList; }
    // Whether the last ApplyUpdates left an answer for CommitUpdates.
    bool HasReconcileData() const { return !FReconcileData.IsEmpty(); }

    // --- the owned chain
    TZAVOInternalSQLDataSet* InternalDataSet() const { return FInternalDataSet; }
    TZAVODataSetProvider* InternalProvider() const { return FProvider; }

    // --- events
    // The updates events of a plain dataset (the sender only), where the
    // platform's TClientDataSet has remote events of the same names.
    Db::TDataSetNotifyEvent BeforeApplyUpdates, AfterApplyUpdates;
    // Stored, never fired.
    DataSnap::TUpdateErrorEvent OnUpdateError;
    DataSnap::TUpdateRecordEvent OnUpdateRecord;

protected:
    // --- hooks for the subclasses and for editing
    virtual void PrepareCursor() {}
    virtual void* CreateHandle() { return nullptr; }
    // Gives Field (the dataset's auto-increment field in live mode, a delta
    // field in cached mode) the key the server generated for the insert just
    // run; a server that cannot tell the key leaves the field as it is.
    virtual void SetAutoIncField(Db::TField* Field);
    // Finds the auto-increment field after an open.
    void StoreAutoincFieldReference();
    // Reads the current record again through the provider.
    void CallRefreshRecord();
    virtual void ProviderBeforeUpdateRecord(Rtl::TObject* Sender, Db::TDataSet* SourceDS,
                                            DataSnap::TCustomClientDataSet* DeltaDS, Db::TUpdateKind UpdateKind,
                                            bool& Applied);
    virtual void ProviderAfterUpdateRecord(Rtl::TObject* Sender, Db::TDataSet* SourceDS,
                                           DataSnap::TCustomClientDataSet* DeltaDS, Db::TUpdateKind UpdateKind);
    // The table that live statements address and whose key is marked; none here.
    virtual std::string GetTableName() { return ""; }
    virtual void CreateInternalDataSet();
    virtual Rtl::TClass GetInternalDataSetClass() const { return TZAVOInternalSQLDataSet::StaticClass(); }
    virtual void CreateInternalProvider();
    // ReadOnly := not CachedUpdates.
    virtual void UpdateReadOnly();
    // The master link; none here.
    virtual std::unique_ptr<Db::TDataLink> CreateDataLink() { return nullptr; }
    // The master link in use (nullptr when none), and replacing it (nullptr
    // frees it).
    Db::TDataLink* DataLink() const { return FDataLink.get(); }
    void SetDataLink(std::unique_ptr<Db::TDataLink> Value) { FDataLink = std::move(Value); }
    // The provider's OnUpdateError: the message goes to the error list and
    // the resolving stops (rrAbort).
    void ProviderUpdateError(Rtl::TObject* Sender, DataSnap::TCustomClientDataSet* DataSet, Db::EUpdateError& E,
                             Db::TUpdateKind UpdateKind, DataSnap::TResolverResponse& Response);
    // Marks the key fields of GetTableName pfInKey in the internal dataset
    // (not on a read-only dataset).
    void SetProviderFlags();
    void AfterInternalDataSetOpen(Db::TDataSet* DataSet);
    // Frees the cached statements of live editing.
    void FreeLiveUpdateQueries();

    // --- live editing: how the statements are made and run
    void StoreFieldValues();
    // The value Field had when the current edit or delete began (null when none was stored).
    const Rtl::Variant& StoredValue(const Db::TField* Field) const;
    bool UseFieldInUpdate(Db::TField* Field, const Rtl::Variant& StoredValue) const;
    bool UseFieldInWhere(Db::TField* Field, Db::TUpdateMode Mode, const Rtl::Variant& StoredValue) const;
    // Each adds the parameters it writes to FBuildingParams.
    std::string GetUpdateSQLClause();
    std::string GetUpdateWhereSQLClause(const std::string& ParamPrefix, Db::TUpdateMode Mode);
    std::string GetLiveModifySQL();
    std::string GetLiveInsertSQL();
    // Whether the insert being posted leaves the auto-increment key to the server.
    bool LeavesKeyToServer() const;
    std::string GetLiveDeleteSQL();
    // The shape of the current record's statement of each kind: the answers
    // per field its text depends on (see LiveStatementShapes.h).
    void LiveInsertShape(TLiveStatementShape& Shape);
    void LiveModifyShape(TLiveStatementShape& Shape);
    void LiveDeleteShape(TLiveStatementShape& Shape);
    // Each gives its cached query (made at first use) for the current
    // record: as it is when the record has the shape the query was built
    // for, else with its text built afresh and prepared.
    Dbx::TSQLQuery* GetLiveModifyQuery();
    Dbx::TSQLQuery* GetLiveInsertQuery();
    Dbx::TSQLQuery* GetLiveDeleteQuery();
    // Their common step: Query made when missing; unless Cache matches the
    // record's shape (from ShapeOf), its text from BuildSQL (prepared when it
    // changed), Params from FBuildingParams and Cache's bindings from Params;
    // a failure frees Query and forgets Cache, so that the next use starts clean.
    Dbx::TSQLQuery* LiveQuery(std::unique_ptr<Dbx::TSQLQuery>& Query, TParamMap& Params, TLiveStatementCache& Cache,
                              void (TZAVODBDataSet::*ShapeOf)(TLiveStatementShape&),
                              std::string (TZAVODBDataSet::*BuildSQL)());
    // Every parameter of Query takes the current value of the field its map
    // names (or, without a map entry, the field of its name).
    void AssignLiveUpdateQueryParams(Dbx::TSQLQuery* Query);
    // The "OLD_" parameters take the values stored when the edit began.
    void AssignLiveUpdateQueryOldParams(Dbx::TSQLQuery* Query);
    // The parameter map of one of the three statements (nullptr for another).
    const TParamMap* LiveParamMap(const Dbx::TSQLQuery* Query) const;
    // The cache of one of the three statements (nullptr for another).
    const TLiveStatementCache* LiveCacheOf(const Dbx::TSQLQuery* Query) const;
    // Query's parameters take values from the fields Cache binds them to:
    // the old ones (Old) or the current ones.
    void AssignLiveBindings(Dbx::TSQLQuery& Query, const TLiveStatementCache& Cache, bool Old);
    void LiveModifyRecord();
    void LiveInsertRecord();
    void LiveDeleteRecord();

    // --- platform overrides for editing
    void DoBeforeEdit() override;
    void DoBeforeDelete() override;
    void InternalPost() override;
    void InternalDelete() override;
    void DoAfterPost() override;
    void DoAfterDelete() override;

    // --- platform overrides
    void OpenCursor(bool InfoQuery) override;
    void CloseCursor() override;
    void DoAfterOpen() override;
    void DoAfterClose() override;
    Db::TDataSource* GetDataSource() const override { return FDataLink ? FDataLink->DataSource() : nullptr; }
    void DoBeforeApplyUpdates(Rtl::Variant& OwnerData) override;
    void DoAfterApplyUpdates(Rtl::Variant& OwnerData) override;

private:
    std::uint64_t CurrentTransaction() const;
    // Drops the last answer when the rows it was for are gone (closed or read again).
    void ForgetAnswerOfOtherRows();

    TZAVOInternalSQLDataSet* FInternalDataSet = nullptr;  // owned as a component
    TZAVODataSetProvider* FProvider = nullptr;            // owned as a component
    std::unique_ptr<Rtl::TStringList> FSQL;
    std::string FDatabaseName;
    std::string FSessionName;
    Rtl::TComponentRef<TZAVOUpdateSQL> FUpdateObject{this};
    bool FCachedUpdates = false;
    std::unique_ptr<Db::TDataLink> FDataLink;
    std::unique_ptr<Rtl::TStringList> FErrorList;
    bool FAutoRefresh = false;
    // Key field names of GetTableName: read once per SQL text.
    std::unique_ptr<Rtl::TStringList> FKeyFieldNames;
    bool FExpIndex = false;
    // The last ApplyUpdates: what was sent and the provider's answer, until
    // CommitUpdates. Empty (IsEmpty) otherwise.
    DataSnap::TDeltaBatch FReconcileSent;
    DataSnap::TApplyResult FReconcileData;
    // Whether that apply ran inside a transaction the caller holds (else the
    // provider's own, committed already).
    bool FReconcileInTransaction = false;
    std::uint64_t FReconcileTransaction = 0;  // which one (the connection's count)
    std::unique_ptr<Dbx::TSQLQuery> FLiveDeleteQuery, FLiveInsertQuery, FLiveModifyQuery;
    TParamMap FLiveDeleteParams, FLiveInsertParams, FLiveModifyParams;
    TParamMap FBuildingParams;  // filled while a statement text is built
    // What each live statement was built for, and its parameters' bindings.
    TLiveStatementShapes FLiveShapes;
    // The values of all fields when the current edit or delete began, in field order.
    std::vector<Rtl::Variant> FStoredFieldValues;
    Db::TField* FAutoIncField = nullptr;
    // The key the last live post generated (0 after an edit or when the
    // server could not tell it): fed only into the refresh right after it.
    std::int64_t FLastLiveInsertKey = 0;
    bool FQualifiedFieldNames = false;
};

}  // namespace Zavolant
