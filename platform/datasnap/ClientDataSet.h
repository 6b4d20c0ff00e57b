#pragma once
// TCustomClientDataSet: a dataset whose rows live in memory. The rows come
// from a provider in packets, from a data packet file, or from CreateDataSet;
// edits change the memory and, while LogChanges is on, are kept in a change
// log until they are merged, cancelled or applied through the provider.
//
// Memory: a TRecordStore (one typed vector per column) holds every version
// of every record. A record knows its base version (as fetched or last
// merged; none for an insert) and its current one. The natural order lists
// the records as fetched and inserted (deleted ones stay, hidden, so that
// cancelling puts them back where they were); the view is what the cursor
// walks: the natural order restricted by StatusFilter and the master range,
// sorted by the index.
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "datasnap/DataPacket.h"
#include "datasnap/Provider.h"
#include "datasnap/RecordStore.h"
#include "db/DataSet.h"
#include "db/IndexDefs.h"
#include "db/Params.h"
#include "rtl/ComponentRef.h"

namespace Zavolant::Db { class TDataSource; class TMasterDataLink; }

namespace Zavolant::DataSnap {

enum TReconcileAction { raSkip, raAbort, raMerge, raCorrect, raCancel, raRefresh };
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
    // Rows per packet: 0 = metadata only, -1 = all at once.
    int PacketRecords() const { return FPacketRecords; }
    void SetPacketRecords(int Value);
    bool FetchOnDemand() const { return FFetchOnDemand; }
    void SetFetchOnDemand(bool Value) { FFetchOnDemand = Value; }
    // Fetches the next packet; returns the rows it brought.
    int GetNextPacket();
    // Fetches what the provider has left.
    void FetchAll();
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
    int ChangeCount() const { return static_cast<int>(FChanges.size()); }
    bool UpdatesPending() const { return !FChanges.empty(); }
    bool LogChanges() const { return FLogChanges; }
    void SetLogChanges(bool Value) { FLogChanges = Value; }
    // The changed records as a change-log packet, in the order of their first change.
    TDataPacket Delta() const;
    // Sends Delta to the provider and reconciles the answer; the number of records that failed.
    int ApplyUpdates(int MaxErrors);
    // Sends Delta to the provider between the Before/AfterApplyUpdates events;
    // the change log is left as it is until Reconcile.
    virtual TApplyResult DoApplyUpdates(const TDataPacket& Delta, int MaxErrors, int& ErrorCount);
    // Applied records leave the log (their values become the base, with
    // values the provider sent back); failed ones go through OnReconcileError
    // and stay with their error unless the handler says otherwise. True when
    // no record failed.
    bool Reconcile(const TApplyResult& Result);
    void MergeChangeLog();
    void CancelUpdates();
    // Undoes every change of the current record.
    void RevertRecord();
    // Undoes the last change; FollowChange moves the cursor to its record.
    bool UndoLastChange(bool FollowChange);
    Db::TUpdateStatusSet StatusFilter() const { return FStatusFilter; }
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
    TRemoteEvent BeforeApplyUpdates, AfterApplyUpdates, BeforeGetRecords, AfterGetRecords;
    TRemoteEvent BeforeRowRequest, AfterRowRequest, BeforeExecute, AfterExecute, BeforeGetParams, AfterGetParams;

protected:
    // --- cursor hooks
    void OpenCursor(bool InfoQuery) override;
    void CloseCursor() override;
    void InternalOpen() override;
    void InternalClose() override;
    bool IsCursorOpen() const override { return FCursorOpen; }
    void InternalInitFieldDefs() override;
    void InternalFirst() override { FPos = -1; }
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
    virtual void DoBeforeApplyUpdates(Rtl::Variant& OwnerData);
    virtual void DoAfterApplyUpdates(Rtl::Variant& OwnerData);
    virtual void DoBeforeGetRecords(Rtl::Variant& OwnerData);
    virtual void DoAfterGetRecords(Rtl::Variant& OwnerData);
    virtual void DoBeforeRowRequest(Rtl::Variant& OwnerData);
    virtual void DoAfterRowRequest(Rtl::Variant& OwnerData);
    virtual void DoBeforeExecute(Rtl::Variant& OwnerData);
    virtual void DoAfterExecute(Rtl::Variant& OwnerData);
    virtual void DoBeforeGetParams(Rtl::Variant& OwnerData);
    virtual void DoAfterGetParams(Rtl::Variant& OwnerData);

    // The rows per packet, written directly by datasets that manage it themselves.
    int FPacketRecords = -1;
    bool FFetchOnDemand = true;

private:
    friend class TDataSetProvider;
    class TMasterLink;
    using TRecId = std::uint32_t;
    struct TRecord {
        TSlot Cur = NoSlot;
        TSlot Base = NoSlot;  // NoSlot: inserted
        Db::TUpdateStatus Status = Db::usUnmodified;
        bool Gone = false;              // inserted and deleted, or merged away
        std::uint32_t FirstChange = 0;  // order of its first logged change (0: none)
    };
    // One logged change and what the record was before it.
    struct TChange {
        TRecId Rec;
        TSlot PrevCur;
        Db::TUpdateStatus PrevStatus;
        bool PrevGone;
        bool WasInsert;
        std::uint32_t PrevFirstChange;
    };

    // --- rows (ClientDataSetRows.cpp)
    void ResetStore();
    // Forgets every record, the view, the cursor and the change log; the
    // store's rows and FNewValueWrites are left to the caller.
    void DropRecords();
    TRecId AddRecord(TSlot Cur, TSlot Base, Db::TUpdateStatus Status);
    // Takes the packet's values over (the packet is left with empty texts).
    void AppendPacketRows(TDataPacket& Packet);
    void LoadPacket(TDataPacket& Packet);
    void LoadChangeLogPacket(const TDataPacket& Packet);
    // Opens on a change-log packet the caller keeps alive meanwhile, every
    // field shown: how the provider reads a delta without copying it.
    void OpenOnDelta(const TDataPacket& Packet);
    void ApplyFieldMetadata();
    bool Visible(const TRecord& R) const;
    void RebuildView();
    void SortView();
    bool HasIndex() const { return !FIndexColumns.empty(); }
    void UpdateIndexColumns();
    bool IndexLess(TRecId A, TRecId B) const;
    std::size_t SortedPosition(TRecId Rec) const;
    void PlaceInView(TRecId Rec, bool AtCursor);
    void RemoveFromView(TRecId Rec);
    void RemoveFromOrder(TRecId Rec);
    int ViewIndexOf(TRecId Rec) const;
    TRecId CurrentRec() const { return FView[static_cast<std::size_t>(FPos)]; }
    bool OnRecord() const { return FPos >= 0 && FPos < static_cast<int>(FView.size()); }
    void KeepCursorOn(TRecId Rec);
    void ApplyIndex();
    int ColumnOf(const Db::TField* Field) const { return Field->FieldNo() - 1; }
    void MasterChanged();
    bool FastLocate(const std::vector<Db::TField*>& Fields, const std::vector<Rtl::Variant>& Keys,
                    Db::TLocateOptions Options, int& Found);

    // --- fetching (ClientDataSet.cpp)
    void FetchPacket(int Count);
    bool MoreToFetch() const { return FProvider && FFetchPending; }
    TDataPacket MetaPacket() const;

    // --- change log (ClientDataSetChangeLog.cpp)
    void LogChange(TRecId Rec, bool WasInsert);
    void MergeRecord(TRecId Rec);
    // Reads the record again through the provider (false: the server has
    // it no more).
    bool ReadRecordAgain(TRecId Rec);
    void RevertRecordTo(TRecId Rec);
    void DropChangesOf(TRecId Rec);
    void FinishBulkChange(TRecId Keep);

    Rtl::TComponentRef<TDataSetProvider> FProvider{this};
    std::string FCommandText;
    std::unique_ptr<Db::TParams> FParams;
    bool FFetchPending = false;
    bool FCursorOpen = false;
    bool FLogChanges = true;
    bool FOpeningFromData = false;
    std::unique_ptr<TDataPacket> FPendingData;  // a packet to open on (SetData, files, CreateDataSet)
    const TDataPacket* FDeltaData = nullptr;    // or one borrowed for OpenOnDelta
    std::vector<TPacketField> FFieldMeta;       // per field definition: flags and attributes of the packet

    TRecordStore FStore;
    std::vector<TRecord> FRecords;
    std::vector<TRecId> FOrder;
    std::vector<TRecId> FView;
    int FPos = -1;
    // The slot of the record at FPos as field reads last found it (FSlotPos
    // -1: none), so that reading the fields of a record looks it up once.
    // Whatever changes the view or a record's current slot, other than FPos
    // itself, calls ForgetSlot.
    mutable int FSlotPos = -1;
    mutable TSlot FSlot = NoSlot;
    void ForgetSlot() { FSlotPos = -1; }
    std::vector<TChange> FChanges;
    std::uint32_t FChangeSeq = 0;
    std::unordered_map<TRecId, std::string> FErrors;
    mutable std::vector<TRecId> FLastDelta;  // record of each delta row handed out by Delta()
    // dsNewValue writes while the dataset serves as a provider's delta.
    std::vector<std::pair<TRecId, int>> FNewValueWrites;

    Db::TUpdateStatusSet FStatusFilter;
    std::string FIndexFieldNames;
    std::string FIndexName;
    std::unique_ptr<Db::TIndexDefs> FIndexDefs;
    struct TIndexColumn {
        int Column;
        bool Descending;
        bool CaseInsensitive;
    };
    std::vector<TIndexColumn> FIndexColumns;
    std::unique_ptr<TMasterLink> FMasterLink;
    std::vector<std::pair<int, Rtl::Variant>> FRange;  // master values the detail rows must match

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
};

}  // namespace Zavolant::DataSnap
