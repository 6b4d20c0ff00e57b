#pragma once
// TDataSetProvider: reads any dataset into data packets and resolves a
// client dataset's changes back to it. Reading walks the source's fields;
// resolving goes record by record through the source's provider-support
// members: an event may apply a record itself, otherwise the provider
// generates an insert, update or delete with "?" parameters and runs it with
// PSExecuteStatement, checking that an update or delete met exactly one row.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "datasnap/DataPacket.h"
#include "db/DataSet.h"
#include "rtl/Component.h"
#include "rtl/ComponentRef.h"
#include "rtl/Sets.h"

namespace Zavolant::Db { class TParams; }

namespace Zavolant::DataSnap {

class TCustomClientDataSet;

enum TProviderOption {
    poFetchBlobsOnDemand, poFetchDetailsOnDemand, poIncFieldProps, poCascadeDeletes, poCascadeUpdates, poReadOnly,
    poAllowMultiRecordUpdates, poDisableInserts, poDisableEdits, poDisableDeletes, poNoReset, poAutoRefresh,
    poPropogateChanges, poAllowCommandText, poRetainServerOrder, poUseQuoteChar
};
using TProviderOptions = Rtl::TSet<TProviderOption>;

enum TResolverResponse { rrSkip, rrAbort, rrMerge, rrApply, rrIgnore };

// How one record of a delta came out of ApplyUpdates.
enum class TResolveState : std::uint8_t {
    NotTried,  // resolving stopped before it, or its transaction was rolled back
    Applied,   // written (or merged or ignored on the handler's word)
    Failed     // refused; Message and ErrorCode tell why
};
struct TResolvedRecord {
    TResolveState State = TResolveState::NotTried;
    Db::TUpdateKind Kind = Db::ukModify;
    std::string Message;
    int ErrorCode = 0;
    // Values written into the delta's NewValue by the events (with
    // poPropogateChanges): field index, value. They reach the client record
    // when it reconciles.
    std::vector<std::pair<int, Rtl::Variant>> NewValues;
};
// The answer of ApplyUpdates: one entry per delta record, in delta order.
// A default-made result is empty (nothing was applied).
struct TApplyResult {
    bool Assigned = false;
    int ErrorCount = 0;
    std::vector<TResolvedRecord> Records;
    bool IsEmpty() const { return !Assigned; }
};

using TRemoteEvent = std::function<void(Rtl::TObject* Sender, Rtl::Variant& OwnerData)>;
using TBeforeUpdateRecordEvent = std::function<void(Rtl::TObject* Sender, Db::TDataSet* SourceDS,
                                                    TCustomClientDataSet* DeltaDS, Db::TUpdateKind UpdateKind,
                                                    bool& Applied)>;
using TAfterUpdateRecordEvent = std::function<void(Rtl::TObject* Sender, Db::TDataSet* SourceDS,
                                                   TCustomClientDataSet* DeltaDS, Db::TUpdateKind UpdateKind)>;
using TResolverErrorEvent = std::function<void(Rtl::TObject* Sender, TCustomClientDataSet* DataSet,
                                               Db::EUpdateError& E, Db::TUpdateKind UpdateKind,
                                               TResolverResponse& Response)>;
using TGetTableNameEvent = std::function<void(Rtl::TObject* Sender, Db::TDataSet* DataSet, std::string& TableName)>;
using TProviderDataEvent = std::function<void(Rtl::TObject* Sender, TCustomClientDataSet* DataSet)>;

class TDataSetProvider : public Rtl::TComponent {
    ZV_DECLARE_CLASS(TDataSetProvider)
public:
    explicit TDataSetProvider(Rtl::TComponent* AOwner);
    ~TDataSetProvider() override;

    Db::TDataSet* DataSet() const { return FDataSet; }
    void SetDataSet(Db::TDataSet* Value);
    TProviderOptions Options() const { return FOptions; }
    void SetOptions(TProviderOptions Value) { FOptions = Value; }
    Db::TUpdateMode UpdateMode() const { return FUpdateMode; }
    void SetUpdateMode(Db::TUpdateMode Value) { FUpdateMode = Value; }

    // --- reading
    // Field descriptions of the source (opening it when closed): its data
    // fields with their provider flags, as set by the time its AfterOpen ran.
    TDataPacket GetMetaData();
    // The next Count rows of the source (-1: all that are left; 0: none,
    // metadata only), opening the source at the first call. RecsOut is the
    // number of rows returned; fewer than asked means the source is at its end.
    // A source closed by someone else since the first call raises
    // EDatabaseError until Reset: read again, it would repeat its rows.
    TDataPacket GetRecords(int Count, int& RecsOut, Rtl::Variant& OwnerData);
    TDataPacket GetRecords(int Count, int& RecsOut);
    // As GetRecords, handing the rows to Sink in packets of at most ChunkRows
    // rows (for a client that keeps the rows in its own form; it may take the
    // values over, the packet is refilled afterwards).
    int FetchRows(int Count, int ChunkRows, const std::function<void(TDataPacket&)>& Sink);
    // True when the source has no more rows to give.
    bool SourceAtEnd() const { return FAtEnd; }
    // Closes the source when the provider opened it; the next read starts afresh.
    void Reset();

    // Reads one record again: the key values of Row (the client's current
    // values, in the packet's field order) select it; the answer has the
    // record's current values, or no row when it is gone.
    TDataPacket RowRequest(const TDataPacket& Row, Rtl::Variant& OwnerData);

    // --- resolving
    // Applies the records of a delta (a change-log packet) in their order.
    // Stops when more than MaxErrors records failed (-1: never) or when
    // OnUpdateError answers rrAbort. When the source is not in a transaction
    // the provider runs one around the whole delta and rolls it back when the
    // errors exceed MaxErrors; the records it rolled back report NotTried.
    // When the server ends the transaction by itself on a record's error (a
    // deadlock victim, a lost connection), the apply stops at that record
    // and raises the server's error: nothing of the delta was committed.
    TApplyResult ApplyUpdates(const TDataPacket& Delta, int MaxErrors, int& ErrorCount, Rtl::Variant& OwnerData);
    TApplyResult ApplyUpdates(const TDataPacket& Delta, int MaxErrors, int& ErrorCount);

    // --- the client's command and parameters
    // Replaces the source's command ("" keeps it). EDatabaseError unless
    // Options hold poAllowCommandText. The next read starts afresh.
    void SetCommandText(const std::string& CommandText);
    // Hands parameter values to the source (by name where the source named
    // its parameters); the next read starts afresh.
    void SetParams(Db::TParams* Params);
    // Runs the source's command (with CommandText and Params as above, when
    // given) without reading rows, between the Execute events; Params then
    // take the source's values, outputs included.
    void Execute(const std::string& CommandText, Db::TParams* Params, Rtl::Variant& OwnerData);
    void Execute(Rtl::Variant& OwnerData);
    // Params become the source's parameters with their current values,
    // between the GetParams events.
    void GetParams(Db::TParams& Params, Rtl::Variant& OwnerData);
    void GetParams(Rtl::Variant& OwnerData);

    TBeforeUpdateRecordEvent BeforeUpdateRecord;
    TAfterUpdateRecordEvent AfterUpdateRecord;
    TResolverErrorEvent OnUpdateError;
    TGetTableNameEvent OnGetTableName;
    TProviderDataEvent OnUpdateData;
    TRemoteEvent BeforeApplyUpdates, AfterApplyUpdates, BeforeGetRecords, AfterGetRecords;
    TRemoteEvent BeforeRowRequest, AfterRowRequest, BeforeExecute, AfterExecute, BeforeGetParams, AfterGetParams;

protected:
    void Notification(Rtl::TComponent* AComponent, Rtl::TOperation Operation) override;
    // The table generated statements write to: the source's, through OnGetTableName.
    virtual std::string TableName();

private:
    struct Resolver;
    Db::TDataSet* CheckDataSet() const;
    void OpenSource();
    TDataPacket MetaDataOf(Db::TDataSet* Source) const;

    Rtl::TComponentRef<Db::TDataSet> FDataSet{this};
    TProviderOptions FOptions;
    Db::TUpdateMode FUpdateMode = Db::upWhereAll;
    bool FOpenedSource = false;
    bool FStarted = false;
    // The source's key fields when none of its fields carries pfInKey: asked
    // once per opening of the source and marked in every packet, so that
    // where-key-only statements and refreshes find rows by their key.
    std::vector<std::string> FSourceKeys;
    bool FAtEnd = false;
};

}  // namespace Zavolant::DataSnap
