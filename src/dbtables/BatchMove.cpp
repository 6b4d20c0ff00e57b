// TZAVOBatchMove: the run, the two ways of handing a record over, and the
// table's BatchMove.
//
// A batch is the work since the last commit point. Where the run writes in
// transactions (the statement way, and the dataset way with a live
// destination), a failed statement leaves the transaction open on every
// server, so only the failing record is lost; when the server ends the
// transaction by itself (a deadlock, a full disk), or a commit fails, or a
// failure escapes the statement way, the batch is rolled back. A cached
// destination's batch is its change log, cancelled on any failure. Either
// way the records of an undone batch leave MovedCount and are reported one
// by one, so that a caller keeping a report (the Data Pump) misses none. A
// batch whose commit answer was lost is reported as of unknown outcome.
#include "dbtables/BatchMove.h"

#include <exception>

#include "db/DBError.h"
#include "db/Field.h"
#include "db/FieldClasses.h"
#include "db/Params.h"
#include "db/SqlText.h"
#include "dbtables/DBDataSet.h"
#include "dbtables/Database.h"
#include "dbtables/Query.h"
#include "dbtables/ZAVOSQLConnection.h"
#include "dbtables/Table.h"
#include "dbtables/UpdateSQL.h"
#include "dbtables/ZAVOConsts.h"
#include "rtl/SysUtils.h"
#include "rtl/TypInfo.h"

namespace Zavolant {

ZV_IMPLEMENT_CLASS(TZAVOBatchMove, Rtl::TComponent)
ZV_IMPLEMENT_CLASS(TBatchMove, TZAVOBatchMove)

TZAVOBatchMove::TZAVOBatchMove(Rtl::TComponent* AOwner)
    : Rtl::TComponent(AOwner),
      FMappings(std::make_unique<Rtl::TStringList>()),
      FRecordValueList(std::make_unique<Rtl::TStringList>()) {}

TZAVOBatchMove::~TZAVOBatchMove() {
    FBatch.reset();
    FMappings.reset();
    FRecordValueList.reset();
}

void TZAVOBatchMove::Notification(Rtl::TComponent* AComponent, Rtl::TOperation Operation) {
    // The references clear themselves when their component goes.
    Rtl::TComponent::Notification(AComponent, Operation);
}

TZAVOUpdateSQL* TZAVOBatchMove::DestinationUpdateObject() const {
    return FDestination ? FDestination->UpdateObject() : nullptr;
}

TZAVODatabase* TZAVOBatchMove::DestinationDatabase() const {
    TZAVODatabase* database = FDestination ? FDestination->Database() : nullptr;
    if (!database) Db::DatabaseError(SDatabaseNameMissing, FDestination);
    return database;
}

// --- the run

void TZAVOBatchMove::Execute() {
    TZAVODBDataSet* destination = FDestination;
    Db::TDataSet* source = FSource;
    if (!destination || !source || static_cast<Db::TDataSet*>(destination) == source)
        Db::DatabaseError(SInvalidBatchMove, this);
    const bool sourceActive = source->Active();
    const bool destinationActive = destination->Active();
    auto* readOnce = sourceActive ? nullptr : dynamic_cast<DataSnap::TCustomClientDataSet*>(source);
    const bool dropPassed = readOnce && readOnce->DropPassedRows();
    FReleaseWritten = false;
    // Also when the run fails before its first record: the count is this run's.
    FMovedCount = 0;
    FPending.clear();
    FPendingCount = 0;
    FFieldMap.clear();
    FFieldMapReady = false;
    FStopping = false;
    FStopped = false;

    bool sourceDisabled = false, destinationDisabled = false;
    std::exception_ptr failure;
    try {
        source->DisableControls();
        sourceDisabled = true;
        destination->DisableControls();
        destinationDisabled = true;
        FStatementWay = DestinationUpdateObject() != nullptr;
        if (!source->Active()) {
            // Read once and closed again: the rows passed need not stay.
            if (readOnce) readOnce->SetDropPassedRows(true);
            source->Open();
        } else if (FRecordCount == 0) {
            source->First();
        }
        if (!FStatementWay) {
            if (!destination->Active())
                destination->Open();
            else
                destination->First();
        }
        FCachedDestination = !FStatementWay && destination->CachedUpdates();
        FReleaseWritten = ReleasesWritten();
        Run();
    } catch (...) {
        failure = std::current_exception();
        // A batch still open when the run ends by an exception is undone;
        // the exception tells the caller, MovedCount what stays.
        try {
            if (FPendingCount > 0 || FBatch) UndoBatch();
        } catch (...) {
        }
    }
    // Each step on its own, so that a failing close leaves no control disabled.
    auto guarded = [&failure](auto Step) {
        try {
            Step();
        } catch (...) {
            if (!failure) failure = std::current_exception();
        }
    };
    if (!sourceActive) guarded([&] { if (FSource) FSource->Close(); });
    if (readOnce && FSource == source) readOnce->SetDropPassedRows(dropPassed);
    if (!destinationActive) guarded([&] { if (FDestination) FDestination->Close(); });
    // What the run let go is read from the server again when navigated.
    if (destinationActive && FReleaseWritten)
        guarded([&] { if (FDestination) FDestination->ReadReleasedRowsAgain(); });
    if (destinationDisabled) guarded([&] { if (FDestination) FDestination->EnableControls(); });
    if (sourceDisabled) guarded([&] { if (FSource) FSource->EnableControls(); });
    if (failure) std::rethrow_exception(failure);
}

void TZAVOBatchMove::Run() {
    Db::TDataSet* source = FSource;
    std::int32_t sinceCommit = 0;
    std::int32_t taken = 0;
    FMovedCount = 0;
    FBatch.reset();
    const TZAVOBatchMode mode = FMode;
    while (!source->Eof()) {
        if (FStopping) {
            FStopped = true;
            break;
        }
        if (UsesTransactions() && sinceCommit == 0 && !FBatch) StartBatch();
        bool handedOver = false;
        bool advancing = false;
        bool atLimit = false;
        try {
            FWritten = false;
            switch (mode) {
                case batAppend: AppendRecord(); break;
                case batUpdate: UpdateRecord(true); break;
                case batAppendUpdate:
                    if (!UpdateRecord(false)) AppendRecord();
                    break;
                case batDelete: DeleteRecord(true); break;
            }
            handedOver = true;
            ++sinceCommit;
            ++taken;
            if (FWritten) {
                RecordWritten();
                // A live post is on the server: the destination need not keep it.
                if (FReleaseWritten && !FCachedDestination) FDestination->ReleaseRows();
            }
            advancing = true;
            source->Next();
            advancing = false;
            atLimit = taken == FRecordCount;
            if (UsesTransactions() && BatchTransactionLost()) {
                // A failure reported for this record ended the transaction
                // on the server: the batch went with it.
                const std::vector<TRecordValues> undone = UndoBatch();
                sinceCommit = 0;
                ReportUndone(undone, FLastReport);
                if (atLimit) break;
                continue;
            }
            if (sinceCommit == FCommitCount || atLimit || source->Eof()) {
                sinceCommit = 0;
                CommitBatch();
                if (atLimit) break;
            }
        } catch (const Rtl::Exception& E) {
            // A source that cannot move on would hand the same record over
            // again: the run ends, and its open batch is undone.
            if (advancing) throw;
            const std::string message = E.Message();
            // A failed post of a live destination costs only that record,
            // unless the server ended the transaction with it.
            const bool keepBatch = !FStatementWay && !FCachedDestination && !handedOver && !BatchTransactionLost();
            std::vector<TRecordValues> undone;
            if (!keepBatch) {
                undone = UndoBatch();
                sinceCommit = 0;
            }
            // A failed commit point belongs to its batch, not to the record
            // handed over last: that one is reported with the batch.
            if (handedOver) ClearRecordValueList();
            DoUnsespectedError(message);
            ReportUndone(undone, message, OutcomeUnknown(E));
            if (!handedOver)
                source->Next();
            else if (atLimit)
                break;
        }
    }
    // The last records may have followed a failure that kept the batch open,
    // or a Stop ended the run inside a batch.
    if (FBatch || FPendingCount > 0) CommitAtEnd();
}

void TZAVOBatchMove::CommitAtEnd() {
    try {
        CommitBatch();
    } catch (const Rtl::Exception& E) {
        const std::string message = E.Message();
        const std::vector<TRecordValues> undone = UndoBatch();
        ClearRecordValueList();
        DoUnsespectedError(message);
        ReportUndone(undone, message, OutcomeUnknown(E));
    }
}

void TZAVOBatchMove::StartBatch() {
    TZAVODatabase* database = DestinationDatabase();
    // A transaction the caller holds serves as the first batch's.
    if (!database->InTransaction()) database->StartTransaction();
    FBatch.emplace([this] { DestinationDatabase()->Commit(); }, [this] { DestinationDatabase()->Rollback(); });
}

void TZAVOBatchMove::CommitBatch() {
    if (FCachedDestination) {
        // Cleared at once, so that no batch is applied twice and a later
        // cancel drops only what is not on the server.
        FDestination->ApplyUpdates();
        FDestination->CommitUpdates();
        // Applied and committed: the destination need not keep the batch.
        if (FReleaseWritten) FDestination->ReleaseRows();
    } else if (FBatch) {
        FBatch->Commit();
        FBatch.reset();
    }
    FPending.clear();
    FPendingCount = 0;
}

std::vector<TZAVOBatchMove::TRecordValues> TZAVOBatchMove::UndoBatch() {
    std::vector<TRecordValues> undone = std::move(FPending);
    FPending.clear();
    FMovedCount -= FPendingCount;
    FPendingCount = 0;
    if (FCachedDestination) {
        if (FDestination) {
            // The failed apply's answer goes first: it applied nothing.
            if (FDestination->HasReconcileData()) FDestination->CommitUpdates();
            FDestination->CancelUpdates();
        }
    } else if (FBatch) {
        try {
            FBatch->Rollback();
            FBatch.reset();
        } catch (const Rtl::Exception& E) {
            // The run ends with this error; the records of the batch, which
            // are not committed, are told first, since no caller gets them.
            // Letting the scope go tries the rollback once more, quietly.
            ReportUndone(undone, E.Message());
            FBatch.reset();
            throw;
        }
    }
    return undone;
}

// A destination opened for appending only (no rows read: PacketRecords 0),
// that holds no rows and that the run only appends to (OnFindKey never
// looks a record up in it), lets go of what the run wrote once it is on the
// server; any other keeps its rows as an application may expect them.
bool TZAVOBatchMove::ReleasesWritten() const {
    TZAVODBDataSet* destination = FDestination;
    return !FStatementWay && destination->PacketRecords() == 0 && (FMode == batAppend || !OnFindKey) &&
           destination->RecordCount() == 0 && !destination->UpdatesPending();
}

bool TZAVOBatchMove::BatchTransactionLost() const {
    if (!FBatch || !FDestination) return false;
    TZAVODatabase* database = FDestination->Database();
    if (!database || !database->InTransaction()) return true;
    TZAVOSQLConnection* connection = database->SQLConnection();
    return connection && connection->TransactionAborted();
}

void TZAVOBatchMove::RecordWritten() {
    ++FMovedCount;
    ++FPendingCount;
    // Kept only for someone to tell should the batch be undone.
    if (OnUnespectedError) FPending.push_back(SnapshotRecordValues());
}

// A commit point whose answer was lost with the connection: the server may
// hold the batch or not. Its records are reported as such, never as undone,
// and leave MovedCount all the same (no one can count them moved); there is
// nothing to roll back, the transaction went with the connection.
bool TZAVOBatchMove::OutcomeUnknown(const std::exception& Error) {
    return Db::ErrorKindOf(Error) == Db::TDBErrorKind::CommitOutcomeUnknown;
}

void TZAVOBatchMove::ReportUndone(const std::vector<TRecordValues>& Undone, const std::string& Cause,
                                  bool Unknown) {
    if (Undone.empty()) return;
    const TRecordValues failing = SnapshotRecordValues();
    const std::string message =
        Rtl::Format(Unknown ? SBatchRecordOutcomeUnknown : SBatchRecordUndone, {Cause});
    for (const TRecordValues& values : Undone) {
        RestoreRecordValues(values);
        DoUnsespectedError(message);
    }
    RestoreRecordValues(failing);
}

// --- the record-value list

void TZAVOBatchMove::ListRecordValues() const {
    if (!FValuesUnlisted) return;
    FValuesUnlisted = false;
    FRecordValueList->Clear();
    for (std::size_t i = 0; i < FRecordValues.size(); ++i)
        FRecordValueList->Add(FListedNames[i] + ": " + Rtl::VarToStr(FRecordValues[i]));
}

void TZAVOBatchMove::ClearRecordValueList() {
    FValuesUnlisted = false;
    FRecordValueList->Clear();
}

TZAVOBatchMove::TRecordValues TZAVOBatchMove::SnapshotRecordValues() const {
    if (FValuesUnlisted) return {FRecordValues, {}, false};
    return {{}, FRecordValueList->Text(), true};
}

void TZAVOBatchMove::RestoreRecordValues(const TRecordValues& Values) {
    if (Values.Listed) {
        FValuesUnlisted = false;
        FRecordValueList->SetText(Values.Text);
    } else {
        FRecordValues = Values.Values;
        FValuesUnlisted = true;
    }
}

// --- handing one record over

std::int64_t TZAVOBatchMove::RunStatement(TZAVOQuery* Query, std::string& Error) {
    try {
        SetQueryParams(Query);
        if (!Query->Prepared()) Query->Prepare();
        return Query->ExecSQL();
    } catch (const Db::EDatabaseError& E) {
        Error = E.Message();
        return -1;
    }
}

void TZAVOBatchMove::DoKindError(Db::TUpdateKind Kind, const std::string& Msg) {
    switch (Kind) {
    case Db::ukInsert: DoAppendError(Msg); break;
    case Db::ukModify: DoUpdateError(Msg); break;
    case Db::ukDelete: DoDeleteError(Msg); break;
    }
}

namespace {
// The report texts of one kind of hand-over: after a database error (its
// message, then the statement), and after a statement that did not touch
// exactly one row or a record not changed (the cause).
struct TKindTexts {
    const char* Error;
    const char* Failed;
};

TKindTexts TextsOf(Db::TUpdateKind Kind) {
    switch (Kind) {
    case Db::ukInsert: return {SBatchAppendError, SBatchAppendFailed};
    case Db::ukModify: return {SBatchUpdateError, SBatchUpdateFailed};
    case Db::ukDelete: break;
    }
    return {SBatchDeleteError, SBatchDeleteFailed};
}

// Dataset way: runs Change on the destination's current record; a database
// error cancels the record and its message is returned ("" on success).
// Any other failure cancels the record too and is passed on.
template <class TChange>
std::string ChangeOrCancel(TZAVODBDataSet* Destination, const TChange& Change) {
    try {
        Change();
    } catch (const Db::EDatabaseError& E) {
        Destination->Cancel();
        return E.Message();
    } catch (...) {
        Destination->Cancel();
        throw;
    }
    return {};
}
}  // namespace

bool TZAVOBatchMove::RunUpdateStatement(Db::TUpdateKind Kind, bool ReportErrors) {
    TZAVOQuery* query = DestinationUpdateObject()->Query(Kind);
    std::string error;
    const std::int64_t rows = RunStatement(query, error);
    if (rows == 1) {
        FWritten = true;
        return true;
    }
    if (ReportErrors) {
        if (rows < 0)
            DoKindError(Kind, Rtl::Format(TextsOf(Kind).Error, {error, query->SQL()->Text()}));
        else
            DoKindError(Kind, Rtl::Format(TextsOf(Kind).Failed, {query->SQL()->Text()}));
    }
    return false;
}

bool TZAVOBatchMove::FindDestinationRecord(Db::TUpdateKind Kind, bool ReportErrors) {
    bool found = false;
    try {
        found = DoFindKey();
    } catch (...) {
        // The failure is reported with the record that was looked for.
        DescribeRecord();
        throw;
    }
    if (found) return true;
    // A record that is not there is not changed: said, not counted.
    if (ReportErrors) {
        DescribeRecord();
        DoKindError(Kind, Rtl::Format(TextsOf(Kind).Failed, {SBatchRecordNotFound}));
    }
    return false;
}

void TZAVOBatchMove::AppendRecord() {
    if (DestinationUpdateObject()) {
        RunUpdateStatement(Db::ukInsert, true);
        return;
    }
    TZAVODBDataSet* destination = FDestination;
    destination->Append();
    try {
        SetFieldsValues();
        destination->Post();
    } catch (...) {
        destination->Cancel();
        throw;
    }
    FWritten = true;
}

bool TZAVOBatchMove::UpdateRecord(bool ReportErrors) {
    if (DestinationUpdateObject()) return RunUpdateStatement(Db::ukModify, ReportErrors);
    if (!FindDestinationRecord(Db::ukModify, ReportErrors)) return false;
    TZAVODBDataSet* destination = FDestination;
    destination->Edit();
    const std::string error = ChangeOrCancel(destination, [&] {
        SetFieldsValues();
        destination->Post();
    });
    if (error.empty()) {
        FWritten = true;
        return true;
    }
    // Reported whatever ReportErrors says: appending instead would not be
    // what the record asked for, and dropping it would lose it unseen.
    DoUpdateError(Rtl::Format(SBatchUpdateFailed, {error}));
    return true;
}

bool TZAVOBatchMove::DeleteRecord(bool ReportErrors) {
    if (DestinationUpdateObject()) return RunUpdateStatement(Db::ukDelete, ReportErrors);
    if (!FindDestinationRecord(Db::ukDelete, ReportErrors)) return false;
    TZAVODBDataSet* destination = FDestination;
    const std::string error = ChangeOrCancel(destination, [&] { destination->Delete(); });
    if (error.empty()) {
        FWritten = true;
        return true;
    }
    if (ReportErrors) DoDeleteError(Rtl::Format(SBatchDeleteFailed, {error}));
    return false;
}

void TZAVOBatchMove::SetQueryParams(TZAVOQuery* Query) {
    ClearRecordValueList();
    Db::TDataSet* source = FSource;
    // The new value only where the source keeps one: a dataset of the
    // library outside cached updates has none to offer.
    auto* library = dynamic_cast<TZAVODBDataSet*>(source);
    const bool offersNewValue = !library || library->CachedUpdates();
    for (const auto& param : *Query->Params()) {
        std::string name = param->Name();
        const bool old = name.size() >= OldPrefixLength && Rtl::SameText(name.substr(0, OldPrefixLength), SOldPrefix);
        if (old) name.erase(0, OldPrefixLength);
        Db::TField* field = source->FindField(GetMapFieldName(name));
        if (!field) continue;
        Rtl::Variant value;
        if (!old && offersNewValue) value = field->NewValue();
        if (old || !offersNewValue || value.IsEmpty()) value = field->Value();
        param->AssignFieldValue(field, value);
        FRecordValueList->Add(param->Name() + ": " + Rtl::VarToStr(value));
    }
}

void TZAVOBatchMove::PrepareFieldMap() {
    if (FFieldMapReady) return;
    // The last run's values are listed under the last run's names.
    ListRecordValues();
    // The fields of both stay for the run: looked up once.
    FFieldMap.clear();
    FListedNames.clear();
    FSizedText.clear();
    for (Db::TField* field : *FDestination->Fields()) {
        FFieldMap.emplace_back(field, FSource->FindField(GetMapFieldName(field->FieldName())));
        FSizedText.push_back(dynamic_cast<Db::TStringField*>(field) != nullptr);
        // The list reads the same for every server: standard quotes, only
        // where a statement would need them.
        FListedNames.push_back(Db::StandardSqlDialect().WriteName(field->FieldName()));
    }
    FFieldMapReady = true;
}

void TZAVOBatchMove::DescribeRecord() {
    ClearRecordValueList();
    PrepareFieldMap();
    for (std::size_t i = 0; i < FFieldMap.size(); ++i) {
        const Db::TField* from = FFieldMap[i].second;
        FRecordValueList->Add(FListedNames[i] + ": " + (from ? Rtl::VarToStr(from->Value()) : std::string()));
    }
}

void TZAVOBatchMove::SetFieldsValues() {
    PrepareFieldMap();
    // The values handed over so far make the list, should a value fail.
    FRecordValues.clear();
    FValuesUnlisted = true;
    Db::TField* tooLong = nullptr;
    std::size_t tooLongAt = 0;
    std::string targetScratch, fromScratch;
    for (std::size_t i = 0; i < FFieldMap.size(); ++i) {
        const auto& [target, from] = FFieldMap[i];
        if (from)
            target->SetValue(from->Value());
        else
            target->Clear();
        const Rtl::Variant& kept = FRecordValues.emplace_back(target->Value());
        // A string field keeps only Size characters: a longer value fails its
        // record (after the whole record is listed), never a shortened copy.
        if (!tooLong && from && FSizedText[i] && !from->IsNull()) {
            std::string_view keptText;
            if (!kept.ContentView(keptText)) keptText = targetScratch = target->AsString();
            if (keptText.size() < from->AsStringView(fromScratch).size()) {
                tooLong = target;
                tooLongAt = i;
            }
        }
    }
    if (tooLong) {
        // The list shows the value that did not fit, not what the field kept of it.
        FRecordValues[tooLongAt] = FFieldMap[tooLongAt].second->Value();
        Db::DatabaseError(Rtl::Format(SBatchValueTooLong, {tooLong->FieldName(), tooLong->Size()}));
    }
}

std::string TZAVOBatchMove::GetMapFieldName(const std::string& Name) const {
    if (FMappings->Count() > 0) {
        std::string mapped = FMappings->Values(Name);
        if (!mapped.empty()) return mapped;
    }
    return Name;
}

bool TZAVOBatchMove::DoFindKey() {
    bool found = false;
    if (OnFindKey) OnFindKey(this, found);
    return found;
}

// --- reporting

void TZAVOBatchMove::Report(const TBatchErrorEvent& Event, const std::string& Msg) {
    FLastReport = Msg;
    if (Event)
        Event(this, Msg);
    else if (FAbortOnProblem)
        Db::DatabaseError(Msg);
}

void TZAVOBatchMove::DoAppendError(const std::string& Msg) { Report(OnAppendError, Msg); }
void TZAVOBatchMove::DoUpdateError(const std::string& Msg) { Report(OnUpdateError, Msg); }
void TZAVOBatchMove::DoDeleteError(const std::string& Msg) { Report(OnDeleteError, Msg); }
void TZAVOBatchMove::DoUnsespectedError(const std::string& Msg) { Report(OnUnespectedError, Msg); }

// --- the table's batch move

std::int32_t TZAVOTable::BatchMove(TZAVODBDataSet* ASource, TZAVOBatchMode AMode) {
    auto move = std::make_unique<TZAVOBatchMove>(nullptr);
    move->SetDestination(this);
    move->SetSource(ASource);
    move->SetMode(AMode);
    move->Execute();
    return move->MovedCount();
}

// Published in this order; AbortOnProblem, CommitCount, Mode and RecordCount
// are written only when they differ from their defaults. The events are
// std::function members and are not streamed.
ZV_PUBLISHED(TZAVOBatchMove) {
    using T = TZAVOBatchMove;
    P.Property("AbortOnProblem", &T::AbortOnProblem, &T::SetAbortOnProblem).Default(true);
    P.Property("CommitCount", &T::CommitCount, &T::SetCommitCount).Default(0);
    P.Property("Destination", [](const T& b) { return b.Destination(); },
               [](T& b, TZAVODBDataSet* v) { b.SetDestination(v); });
    P.Property("Mappings", &T::Mappings);
    P.Enum("Mode", &T::Mode, &T::SetMode, {"batAppend", "batUpdate", "batAppendUpdate", "batDelete"})
        .Default(batAppend);
    P.Property("RecordCount", &T::RecordCount, &T::SetRecordCount).Default(0);
    P.Property("Source", [](const T& b) { return b.Source(); }, [](T& b, Db::TDataSet* v) { b.SetSource(v); });
}

}  // namespace Zavolant
