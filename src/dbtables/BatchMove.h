#pragma once
// TZAVOBatchMove: copies the records of a source dataset into a dataset of
// the library, one after the other, appending, updating, updating else
// appending, or deleting, with commit points every CommitCount records and
// every failure reported through the error events.
//
// Two ways of writing, chosen once per run:
//   - the dataset way (the destination has no update object): the destination
//     is opened and edited as a dataset; a commit point applies and clears a
//     cached destination's updates, or commits the transaction in which a
//     live destination's posts ran;
//   - the statement way (the destination has an update object): the update
//     object's statement of the matching kind runs with parameters from the
//     source record, in transactions of the destination's database.
//
// What the caller can rely on:
//   - MovedCount counts the records the run wrote to the destination and
//     did not undo: a batch rolled back or cancelled (also the open one when
//     the run ends by an exception) takes its records out again. A record
//     whose failure was reported, or that OnFindKey did not find (reported
//     too), is not counted; RecordCount limits the records taken from the
//     source, counted or not.
//   - No record is dropped silently: each failure fires one of the error
//     events (or, without a handler and with AbortOnProblem, raises), and
//     when a batch is rolled back or cancelled, each record of it that had
//     been written is reported through OnUnespectedError as well.
//   - Values reach the server only through statement parameters or the
//     dataset's own generated statements; RecordValueList is text for people.
//   - Memory stays bounded where nobody can look back: a source the run
//     opens itself (and closes again) holds one packet at a time, and a
//     destination opened for appending only (PacketRecords 0, no rows held,
//     no OnFindKey lookups) lets go of each record once it is on the server
//     (live) or its batch is applied and committed (cached); navigated
//     afterwards, it reads its rows from the server again. Every other
//     source and destination keeps its rows as before.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "db/DataSet.h"
#include "db/ScopedTransaction.h"
#include "db/FieldTypes.h"
#include "dbtables/DBDataSet.h"
#include "rtl/Classes.h"
#include "rtl/ComponentRef.h"

namespace Zavolant {

class TZAVODatabase;
class TZAVOQuery;
class TZAVOUpdateSQL;

enum TZAVOBatchMode : std::uint8_t { batAppend, batUpdate, batAppendUpdate, batDelete };

// Sender is the batch move.
using TBatchErrorEvent = std::function<void(Rtl::TObject* Sender, const std::string& ErrMsg)>;
using TFindKeyEvent = std::function<void(Rtl::TObject* Sender, bool& Found)>;

class TZAVOBatchMove : public Rtl::TComponent {
    ZV_DECLARE_CLASS(TZAVOBatchMove)
public:
    explicit TZAVOBatchMove(Rtl::TComponent* AOwner);
    ~TZAVOBatchMove() override;

    // Runs the move. Raises "Invalid batch move parameters" (naming this
    // component) when Source or Destination is missing or both are the same
    // dataset; otherwise failures go to the events.
    void Execute();
    // Ends a running Execute after the record being handed over, as if the
    // source had ended there: the open batch is committed and Execute
    // returns. Meant for the error events (or what they call) of a caller
    // that lets its user stop a long run; the next Execute runs in full.
    void Stop() { FStopping = true; }
    // Whether the last Execute ended by Stop before the source's end.
    bool Stopped() const { return FStopped; }

    void Notification(Rtl::TComponent* AComponent, Rtl::TOperation Operation) override;

    // --- properties
    TZAVODBDataSet* Destination() const { return FDestination; }
    void SetDestination(TZAVODBDataSet* Value) { FDestination = Value; }
    Db::TDataSet* Source() const { return FSource; }
    void SetSource(Db::TDataSet* Value) { FSource = Value; }
    TZAVOBatchMode Mode() const { return FMode; }
    void SetMode(TZAVOBatchMode Value) { FMode = Value; }
    bool AbortOnProblem() const { return FAbortOnProblem; }
    void SetAbortOnProblem(bool Value) { FAbortOnProblem = Value; }
    // Records to take from the source; 0 = up to its end.
    std::int32_t RecordCount() const { return FRecordCount; }
    void SetRecordCount(std::int32_t Value) { FRecordCount = Value; }
    // Records per commit point; 0 or less = at RecordCount or the end only.
    std::int32_t CommitCount() const { return FCommitCount; }
    void SetCommitCount(std::int32_t Value) { FCommitCount = Value; }
    // Lines destination-name=source-name (statement way: parameter name
    // without "OLD_"); a name without a line maps to itself.
    Rtl::TStrings* Mappings() const { return FMappings.get(); }
    void SetMappings(const Rtl::TStrings& Value) { FMappings->Assign(Value); }
    std::int32_t MovedCount() const { return FMovedCount; }
    // Kept for the older interface: always 0.
    std::int32_t KeyViolCount() const { return FKeyViolCount; }
    std::int32_t ProblemCount() const { return FProblemCount; }
    std::int32_t ChangedCount() const { return FChangedCount; }
    // "name: value" per value handed over for the last record.
    Rtl::TStrings* RecordValueList() const {
        ListRecordValues();
        return FRecordValueList.get();
    }

    // --- events
    TFindKeyEvent OnFindKey;
    TBatchErrorEvent OnAppendError;
    TBatchErrorEvent OnUpdateError;
    TBatchErrorEvent OnDeleteError;
    TBatchErrorEvent OnUnespectedError;

protected:
    // Each hands the current source record to the destination. Update and
    // delete return whether a destination record was found (the statement
    // way: whether exactly one row was affected).
    void AppendRecord();
    bool UpdateRecord(bool ReportErrors);
    bool DeleteRecord(bool ReportErrors);
    void SetQueryParams(TZAVOQuery* Query);
    void SetFieldsValues();
    std::string GetMapFieldName(const std::string& Name) const;
    bool DoFindKey();
    TZAVOUpdateSQL* DestinationUpdateObject() const;

    // The event when assigned; else, with AbortOnProblem, a database error
    // with the message; else nothing.
    void DoAppendError(const std::string& Msg);
    void DoUpdateError(const std::string& Msg);
    void DoDeleteError(const std::string& Msg);
    void DoUnsespectedError(const std::string& Msg);

private:
    void Run();
    void PrepareFieldMap();
    // The dataset way: RecordValueList as SetFieldsValues would fill it, for
    // a record that is reported before its values are handed over.
    void DescribeRecord();
    // The commit point after the loop, for a batch left open by a failure.
    void CommitAtEnd();
    void Report(const TBatchErrorEvent& Event, const std::string& Msg);
    // Statement way: runs Query's statement with the source record's values;
    // the rows affected, or -1 after a database error (whose message goes to
    // Error).
    std::int64_t RunStatement(TZAVOQuery* Query, std::string& Error);
    // Statement way: runs the update object's statement of Kind; true when it
    // touched exactly one row, else (with ReportErrors) reports why.
    bool RunUpdateStatement(Db::TUpdateKind Kind, bool ReportErrors);
    // Dataset way: goes to the destination record of the source record's key;
    // when there is none, (with ReportErrors) describes and reports it.
    bool FindDestinationRecord(Db::TUpdateKind Kind, bool ReportErrors);
    // The report of one kind of hand-over: DoAppendError, DoUpdateError or
    // DoDeleteError.
    void DoKindError(Db::TUpdateKind Kind, const std::string& Msg);
    // The record just handed over is on the destination (in the open batch).
    void RecordWritten();
    // Whether this run writes inside transactions of the destination's
    // database (the statement way, and the dataset way with a live destination).
    bool UsesTransactions() const { return FStatementWay || !FCachedDestination; }
    // Whether the destination lets go of the records this run writes.
    bool ReleasesWritten() const;
    TZAVODatabase* DestinationDatabase() const;
    // Whether the server ended the open batch's transaction on its own.
    bool BatchTransactionLost() const;
    void StartBatch();
    void CommitBatch();
    // Rolls back or cancels the open batch and takes its records out of
    // MovedCount; returns their value lists for reporting (a failed rollback
    // reports them itself, then raises).
    // The values of one record as RecordValueList shows them: the values
    // themselves while no one has looked, else the list's text.
    struct TRecordValues {
        std::vector<Rtl::Variant> Values;
        std::string Text;
        bool Listed = true;
    };
    std::vector<TRecordValues> UndoBatch();
    void ReportUndone(const std::vector<TRecordValues>& Undone, const std::string& Cause,
                      bool Unknown = false);
    // The dataset way keeps each record's values and writes them as text
    // only when the list is read: most records are never reported.
    void ListRecordValues() const;
    // Empties the list for a writer that fills it as text.
    void ClearRecordValueList();
    TRecordValues SnapshotRecordValues() const;
    void RestoreRecordValues(const TRecordValues& Values);
    static bool OutcomeUnknown(const std::exception& Error);

    Rtl::TComponentRef<TZAVODBDataSet> FDestination{this};
    Rtl::TComponentRef<Db::TDataSet> FSource{this};
    TZAVOBatchMode FMode = batAppend;
    bool FAbortOnProblem = true;
    std::int32_t FRecordCount = 0;
    std::int32_t FMovedCount = 0;
    std::int32_t FKeyViolCount = 0;
    std::int32_t FProblemCount = 0;
    std::int32_t FChangedCount = 0;
    std::unique_ptr<Rtl::TStringList> FMappings;
    std::unique_ptr<Rtl::TStringList> FRecordValueList;
    std::int32_t FCommitCount = 0;

    // --- one run
    bool FStatementWay = false;
    bool FCachedDestination = false;
    bool FReleaseWritten = false;
    // Whether the last record handed over reached the destination.
    bool FWritten = false;
    // The destination database's transaction while this run holds it.
    std::optional<Db::TScopedTransaction> FBatch;
    // The records written since the last commit point, and their value
    // lists (kept only while OnUnespectedError is assigned).
    std::int32_t FPendingCount = 0;
    std::vector<TRecordValues> FPending;
    // The message of the last failure reported.
    std::string FLastReport;
    // The dataset way: destination field -> source field (or nullptr), made
    // at the first record of a run.
    std::vector<std::pair<Db::TField*, Db::TField*>> FFieldMap;
    // Each destination field's name as the record-value list writes it.
    std::vector<std::string> FListedNames;
    // Per destination field, whether it keeps only Size characters.
    std::vector<bool> FSizedText;
    // The dataset way: the last record's destination values, not yet listed
    // (while FValuesUnlisted).
    mutable std::vector<Rtl::Variant> FRecordValues;
    mutable bool FValuesUnlisted = false;
    bool FFieldMapReady = false;
    bool FStopping = false;
    bool FStopped = false;
};

class TBatchMove : public TZAVOBatchMove {
    ZV_DECLARE_CLASS(TBatchMove)
public:
    using TZAVOBatchMove::TZAVOBatchMove;
};

}  // namespace Zavolant
