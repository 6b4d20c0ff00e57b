#pragma once
// TCustomClientDataSet: a dataset whose rows live in memory. The rows come
// from a provider in packets, from a data packet file, or from CreateDataSet;
// edits change the memory and, while LogChanges is on, are kept in a change
// log until they are merged, cancelled or applied through the provider.
//
// The rows, their view and the change log are a TClientRows (ClientRows.h);
// this class is the dataset over them: fields, cursor hooks, the provider,
// the index and master link settings, files and events.
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "datasnap/ClientRows.h"
#include "datasnap/DataPacket.h"
#include "datasnap/Provider.h"
#include "db/DataSet.h"
#include "db/IndexDefs.h"
#include "db/Params.h"
#include "rtl/ComponentRef.h"

namespace Zavolant::Db { class TDataSource; class TMasterDataLink; }

namespace Zavolant::DataSnap {

enum TDataPacketFormat { dfBinary, dfXML, dfXMLUTF8 };

class TCustomClientDataSet;
using TReconcileErrorEvent = std::function<void(TCustomClientDataSet* DataSet, Db::EUpdateError& E,
                                                Db::TUpdateKind UpdateKind, TReconcileAction& Action)>;
// Kept for datasets that store them; the client dataset fires neither.
using TUpdateErrorEvent = std::function<void(Db::TDataSet* DataSet, Db::EDatabaseError& E,
                                             Db::TUpdateKind UpdateKind, Db::TUpdateAction& UpdateAction)>;
using TUpdateRecordEvent = std::function<void(Db::TDataSet* DataSet, Db::TUpdateKind UpdateKind,
                                              Db::TUpdateAction& UpdateAction)>;

// Aggregate definitions are kept as given; nothing evaluates them.
struct TAggregate {
    std::string AggregateName;
    std::string Expression;
    std::string IndexName;
    bool Active = false;
    friend bool operator==(const TAggregate&, const TAggregate&) = default;
};
using TAggregates = std::vector<TAggregate>;

class TCustomClientDataSet : public Db::TDataSet {
    ZV_DECLARE_CLASS(TCustomClientDataSet)
public:
    explicit TCustomClientDataSet(Rtl::TComponent* AOwner);
    ~TCustomClientDataSet() override;

    void SetActive(bool Value) override;

    // --- provider and fetching
    TDataSetProvider* Provider() const { return FProvider; }
    // Attaches a provider object (nullptr detaches).
    void SetProvider(TDataSetProvider* Value);
    // The attached provider's Name ("" when none).
    std::string ProviderName() const;
    const std::string& CommandText() const { return FCommandText; }
    void SetCommandText(const std::string& Value) { FCommandText = Value; }
    // Rows per packet: 0 = metadata only, -1 = all at once. A subclass that
    // manages its packet size itself may take other values.
    int PacketRecords() const { return FPacketRecords; }
    virtual void SetPacketRecords(int Value);
    bool FetchOnDemand() const { return FFetchOnDemand; }
    void SetFetchOnDemand(bool Value) { FFetchOnDemand = Value; }
    // Fetches the next packet; returns the rows it brought.
    int GetNextPacket();
    // Fetches what the provider has left. A subclass may read to the end
    // otherwise; this class's own operations fetch through FetchRemaining.
    virtual void FetchAll();
    // --- rows not kept (a reader or a writer going through more rows than
    // memory holds)
    // While on (set before opening), reading on with Next drops the rows
    // passed each time the next packet has come, so that the dataset holds
    // one packet whatever the size of the result (PacketRecords -1 then
    // reads in packets too). Rows behind are gone: Prior stops at the
    // packet's first row and their bookmarks are not found; RecNo and
    // RecordCount still count them. Off by default; kept as is while
    // the dataset is filtered, ordered by an index, ranged by a master or
    // holds changes.
    bool DropPassedRows() const { return FDropPassedRows; }
    void SetDropPassedRows(bool Value) { FDropPassedRows = Value; }
    // Lets go of every record when none holds a change the server lacks
    // (browse state, nothing pending); false when it kept them. The dataset
    // is then empty and at its end; ReadReleasedRowsAgain makes it read its
    // rows from the provider again.
    bool ReleaseRows();
    // After ReleaseRows: the rows are read afresh from the provider as
    // navigation reaches them (First, Next, Last, Locate; in packets,
    // PacketRecords 0 included), so that they show what the server holds
    // then; nothing when none was released or rows were added since.
    void ReadReleasedRowsAgain();

    Db::TParams* Params() const { return FParams.get(); }
    void SetParams(const Db::TParams& Value) { FParams->Assign(Value); }
    // Params and a non-empty CommandText go to the provider's source when
    // the dataset opens. Execute runs the source's command through the
    // provider (Params then hold its output values); FetchParams makes
    // Params the source's parameters. Both need a provider.
    void Execute();
    void FetchParams();

    // --- change log
    Db::TUpdateStatus UpdateStatus() const override;
    // Changes in the log (each post and delete counts).
    int ChangeCount() const { return FRows.ChangeCount(); }
    bool UpdatesPending() const { return FRows.UpdatesPending(); }
    bool LogChanges() const { return FRows.LogChanges(); }
    void SetLogChanges(bool Value) { FRows.SetLogChanges(Value); }
    // The changed records as a change-log packet, in the order of their
    // first change, with the records it was taken from (for Reconcile).
    TDeltaBatch Delta() const;
    // Sends Delta to the provider and reconciles the answer; the number of records that failed.
    int ApplyUpdates(int MaxErrors);
    // Sends Delta to the provider between DoBeforeApplyUpdates and
    // DoAfterApplyUpdates; the change log is left as it is until Reconcile.
    virtual TApplyResult DoApplyUpdates(const TDataPacket& Delta, int MaxErrors, int& ErrorCount);
    // Pairs the provider's answer to Sent's packet with Sent's records.
    // Applied records leave the log (their values become the base, with
    // values the provider sent back); one changed since Sent was taken keeps
    // that later change in the log, on top of what the server took. Failed
    // ones go through OnReconcileError and stay with their error unless the
    // handler says otherwise. True when no record failed. EDatabaseError when
    // Result does not answer Sent or Sent was taken before the rows were
    // loaded again.
    bool Reconcile(const TDeltaBatch& Sent, const TApplyResult& Result);
    // Whether Sent was taken from the rows the open dataset holds now (not
    // before a close, a refresh or another load).
    bool DeltaIsCurrent(const TDeltaBatch& Sent) const { return FCursorOpen && FRows.IsCurrent(Sent); }
    void MergeChangeLog();
    void CancelUpdates();
    // Undoes every change of the current record.
    void RevertRecord();
    // Undoes the last change; FollowChange moves the cursor to its record.
    bool UndoLastChange(bool FollowChange);
    Db::TUpdateStatusSet StatusFilter() const { return FRows.StatusFilter(); }
    void SetStatusFilter(Db::TUpdateStatusSet Value);
    // The last apply error of the current record ("" when none).
    std::string UpdateErrorMessage() const;

    // --- reading again
    // Reads the current record again through the provider.
    void RefreshRecord();

    // --- searching and order
    bool Locate(const std::string& KeyFields, const Rtl::Variant& KeyValues, Db::TLocateOptions Options) override;
    Rtl::Variant Lookup(const std::string& KeyFields, const Rtl::Variant& KeyValues,
                        const std::string& ResultFields) override;
    const std::string& IndexFieldNames() const { return FIndexFieldNames; }
    void SetIndexFieldNames(const std::string& Value);
    const std::string& IndexName() const { return FIndexName; }
    void SetIndexName(const std::string& Value);
    Db::TIndexDefs* IndexDefs() const { return FIndexDefs.get(); }
    Db::TDataSource* MasterSource() const;
    void SetMasterSource(Db::TDataSource* Value);
    const std::string& MasterFields() const;
    void SetMasterFields(const std::string& Value);
    bool BookmarkValid(const Db::TBookmark& Value) const override;
    int CompareBookmarks(const Db::TBookmark& A, const Db::TBookmark& B) const override;

    // --- data without a provider
    // Opens an empty dataset on FieldDefs (made from the persistent fields when empty).
    void CreateDataSet();
    // Drops every row and the change log; the dataset stays open.
    void EmptyDataSet();
    // All records with their change log, and opening on such a packet.
    TDataPacket Data() const;
    void SetData(const TDataPacket& Value);
    void SetData(TDataPacket&& Value);  // takes the packet over instead of copying it
    // A copy of Source's rows and change log; KeepSettings keeps this
    // dataset's filter and index, otherwise they are the source's.
    virtual void CloneCursor(TCustomClientDataSet* Source, bool Reset, bool KeepSettings = false);
    const std::string& FileName() const { return FFileName; }
    void SetFileName(const std::string& Value) { FFileName = Value; }
    // Reading: the packet is read whole first, so a file that is not a data
    // packet raises EDatabaseError and leaves the dataset as it was.
    void LoadFromFile(const std::string& FileName = "");
    void LoadFromStream(std::istream& Stream);
    void SaveToFile(const std::string& FileName = "", TDataPacketFormat Format = dfXMLUTF8);
    void SaveToStream(std::ostream& Stream, TDataPacketFormat Format = dfXMLUTF8);

    // --- properties kept as given
    const TAggregates& Aggregates() const { return FAggregates; }
    virtual void SetAggregates(const TAggregates& Value) { FAggregates = Value; }
    bool AggregatesActive() const { return FAggregatesActive; }
    void SetAggregatesActive(bool Value) { FAggregatesActive = Value; }
    bool DisableStringTrim() const { return FDisableStringTrim; }
    void SetDisableStringTrim(bool Value) { FDisableStringTrim = Value; }
    const std::vector<std::string>& Constraints() const { return FConstraints; }
    void SetConstraints(const std::vector<std::string>& Value) { FConstraints = Value; }

    Rtl::Variant GetStateFieldValue(Db::TDataSetState AState, const Db::TField* Field) override;
    void SetStateFieldValue(Db::TDataSetState AState, Db::TField* Field, const Rtl::Variant& Value) override;

    // Bytes held for the rows (store, records, order and view).
    std::size_t MemoryUsage() const;

    TReconcileErrorEvent OnReconcileError;
    TRemoteEvent BeforeGetRecords, AfterGetRecords;
    TRemoteEvent BeforeRowRequest, AfterRowRequest, BeforeExecute, AfterExecute, BeforeGetParams, AfterGetParams;

protected:
    // --- cursor hooks
    void OpenCursor(bool InfoQuery) override;
    void CloseCursor() override;
    void InternalOpen() override;
    void InternalClose() override;
    bool IsCursorOpen() const override { return FCursorOpen; }
    void InternalInitFieldDefs() override;
    void InternalFirst() override { FRows.SetPos(-1); }
    void InternalLast() override;
    Db::TGetResult GetRecord(Db::TGetMode GetMode) override;
    bool GetFieldData(const Db::TField* Field, Rtl::Variant& Value) override;
    bool GetFieldRef(const Db::TField* Field, Db::TFieldValueRef& Ref) const override;
    void InternalRefresh() override;
    int GetRecordCount() const override;
    int GetRecNo() const override;
    Db::TBookmark InternalGetBookmark() const override;
    void InternalGotoBookmark(const Db::TBookmark& Value) override;
    void InternalPost() override;
    void InternalDelete() override;
    void InternalCancel() override {}
    void Notification(Rtl::TComponent* AComponent, Rtl::TOperation Operation) override;
    Db::TDataSource* GetDataSource() const override { return MasterSource(); }

    // --- remote events (each fires its event)
    // Around an apply: nothing here. The events belong to the subclass that
    // offers them (the remote events of TClientDataSet, or a library
    // dataset's own events of the same names with another argument list).
    virtual void DoBeforeApplyUpdates(Rtl::Variant& OwnerData) { (void)OwnerData; }
    virtual void DoAfterApplyUpdates(Rtl::Variant& OwnerData) { (void)OwnerData; }
    virtual void DoBeforeGetRecords(Rtl::Variant& OwnerData);
    virtual void DoAfterGetRecords(Rtl::Variant& OwnerData);
    virtual void DoBeforeRowRequest(Rtl::Variant& OwnerData);
    virtual void DoAfterRowRequest(Rtl::Variant& OwnerData);
    virtual void DoBeforeExecute(Rtl::Variant& OwnerData);
    virtual void DoAfterExecute(Rtl::Variant& OwnerData);
    virtual void DoBeforeGetParams(Rtl::Variant& OwnerData);
    virtual void DoAfterGetParams(Rtl::Variant& OwnerData);

    // --- serving as a provider's delta (see TDeltaDataSet)
    // Opens on a change-log packet the caller keeps alive meanwhile, every
    // field shown: how a delta is read without copying it.
    void OpenOnDelta(const TDataPacket& Packet);
    // Told of each write of a data field's NewValue into the current record
    // (Column: FieldNo - 1).
    virtual void NewValueWritten(int Column) { (void)Column; }

    // The rows per packet, written directly by datasets that manage it themselves.
    int FPacketRecords = -1;
    bool FFetchOnDemand = true;

private:
    class TMasterLink;
    using TRecId = TClientRows::TRecId;
    static constexpr TRecId NoRec = TClientRows::NoRec;

    // --- rows and view (ClientDataSetCursor.cpp)
    // New columns from FieldDefs, no rows; the index is resolved again.
    void ResetStore();
    void ApplyFieldMetadata();
    // The master range from the master link, then the view made again.
    void RebuildView();
    // The master range alone.
    void UpdateRange();
    void UpdateIndexColumns();
    void ApplyIndex();
    int ColumnOf(const Db::TField* Field) const { return Field->FieldNo() - 1; }
    bool OnRecord() const { return FRows.OnRecord(); }
    TRecId CurrentRec() const { return FRows.CurrentRec(); }
    void MasterChanged();
    // The view index of a bookmark's record (-1: not held).
    int BookmarkIndex(const Db::TBookmark& Value) const;
    bool FastLocate(const std::vector<Db::TField*>& Fields, const std::vector<Rtl::Variant>& Keys,
                    Db::TLocateOptions Options, int& Found);

    // --- fetching (ClientDataSet.cpp)
    // Count rows more; with DropPassed the rows held so far go once the
    // first of them has come.
    void FetchPacket(int Count, bool DropPassed = false);
    // A new start (open, close, refresh): no rows let go, none to read again.
    void ForgetRowsLetGo();
    // The rows a fetch on demand asks for (0: none).
    int DemandPacket() const;
    // Whether the rows held can go without anything in view changing but
    // the rows themselves: browsing, no filter, index, range or change.
    bool RowsDroppable() const;
    // What FetchAll does in this class.
    void FetchRemaining();
    bool MoreToFetch() const { return FProvider && FFetchPending; }
    TDataPacket MetaPacket() const;

    // --- change log (ClientDataSetChangeLog.cpp)
    // Reads the record again through the provider (false: the server has
    // it no more).
    bool ReadRecordAgain(TRecId Rec);
    // Resync after the rows changed in bulk.
    void AfterBulkChange() { Resync(); }

    Rtl::TComponentRef<TDataSetProvider> FProvider{this};
    std::string FCommandText;
    std::unique_ptr<Db::TParams> FParams;
    bool FFetchPending = false;
    bool FCursorOpen = false;
    bool FDropPassedRows = false;
    // Records let go since the open, before the ones held: RecNo, RecordCount
    // and bookmarks count on from them.
    int FDroppedRows = 0;
    // ReleaseRows let go of records; the fetch on demand after
    // ReadReleasedRowsAgain (also with PacketRecords 0).
    bool FRowsReleased = false;
    bool FReadingAgain = false;
    std::unique_ptr<TDataPacket> FPendingData;  // a packet to open on (SetData, files, CreateDataSet)
    const TDataPacket* FDeltaData = nullptr;    // or one borrowed for OpenOnDelta
    std::vector<TPacketField> FFieldMeta;       // per field definition: flags and attributes of the packet

    TClientRows FRows;

    std::string FIndexFieldNames;
    std::string FIndexName;
    std::unique_ptr<Db::TIndexDefs> FIndexDefs;
    std::unique_ptr<TMasterLink> FMasterLink;

    std::string FFileName;
    TAggregates FAggregates;
    bool FAggregatesActive = false;
    bool FDisableStringTrim = false;
    std::vector<std::string> FConstraints;
};

class TClientDataSet : public TCustomClientDataSet {
    ZV_DECLARE_CLASS(TClientDataSet)
public:
    explicit TClientDataSet(Rtl::TComponent* AOwner = nullptr);
    ~TClientDataSet() override;

    TRemoteEvent BeforeApplyUpdates, AfterApplyUpdates;

protected:
    void DoBeforeApplyUpdates(Rtl::Variant& OwnerData) override;
    void DoAfterApplyUpdates(Rtl::Variant& OwnerData) override;
};

// The client dataset through which a provider reads and answers a delta:
// opened on a change-log packet (borrowed, not copied, when it has a log),
// every field shown and only the changed records in view; the provider's
// events read OldValue and NewValue of its fields and may write NewValue,
// and the provider takes those writes record by record for the client.
class TDeltaDataSet : public TCustomClientDataSet {
    ZV_DECLARE_CLASS(TDeltaDataSet)
public:
    explicit TDeltaDataSet(Rtl::TComponent* AOwner = nullptr);
    ~TDeltaDataSet() override;
    // Opens on Delta, which must outlive the open dataset when it has a
    // change log; a packet without one is copied.
    void OpenOn(const TDataPacket& Delta);
    // The NewValue writes into data fields since the last call (field index
    // in the packet, the field's NewValue now), and forgets them.
    std::vector<std::pair<int, Rtl::Variant>> TakeNewValues();
    void ForgetNewValues() { FWritten.clear(); }

protected:
    void NewValueWritten(int Column) override { FWritten.push_back(Column); }

private:
    std::vector<int> FWritten;
};

}  // namespace Zavolant::DataSnap
