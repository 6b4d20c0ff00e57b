// TDataSetProvider: applying a delta to the source, record by record.
#include "datasnap/ClientDataSet.h"
#include "datasnap/DataSnapConsts.h"
#include "datasnap/Provider.h"
#include "datasnap/ProviderSql.h"
#include "db/Params.h"
#include "db/ScopedTransaction.h"

namespace Zavolant::DataSnap {

using namespace Db;
using Rtl::Variant;

namespace {

TUpdateKind KindOf(TUpdateStatus Status) {
    switch (Status) {
        case usInserted: return ukInsert;
        case usDeleted: return ukDelete;
        default: return ukModify;
    }
}

// Any failure of one record, as the update error the events see, of the
// kind of the failure.
EUpdateError ToUpdateError(const std::exception_ptr& Error) {
    try {
        std::rethrow_exception(Error);
    } catch (const EUpdateError& E) {
        return E;
    } catch (const EDatabaseError& E) {
        EUpdateError update(E.Message(), "", E.NativeCode(), 0, E.Clone());
        update.SetKind(E.Kind());
        return update;
    } catch (const Rtl::Exception& E) {
        return EUpdateError(E.Message(), "", 0, 0, std::make_shared<Rtl::Exception>(E));
    }
}

}  // namespace

struct TDataSetProvider::Resolver {
    TDataSetProvider& Provider;
    TDataSet& Source;
    TDeltaDataSet& Delta;
    TSqlBuilder Sql;
    std::unique_ptr<TUpdateStatements> Statements;  // made at the first generated statement

    Resolver(TDataSetProvider& P, TDataSet& S, TDeltaDataSet& D)
        : Provider(P), Source(S), Delta(D), Sql(S) {}

    // The generated statement of the current delta record.
    void Generate(TUpdateKind Kind) {
        if (!Statements)
            Statements = std::make_unique<TUpdateStatements>(Sql, Provider.TableName(), Delta);
        TUpdateStatements::TStatement* statement = Statements->ForRecord(Kind, Provider.FUpdateMode);
        if (!statement) return;  // nothing changed
        int rows = Source.PSExecuteStatement(statement->Text, &statement->Params);
        if (Kind != ukInsert && rows != 1) throw EUpdateError(SRecordChanged);
    }

    void Attempt(TUpdateKind Kind) {
        bool applied = false;
        if (Provider.BeforeUpdateRecord) Provider.BeforeUpdateRecord(&Provider, &Source, &Delta, Kind, applied);
        if (!applied) applied = Source.PSUpdateRecord(Kind, &Delta);
        if (!applied) Generate(Kind);
        if (Provider.AfterUpdateRecord) Provider.AfterUpdateRecord(&Provider, &Source, &Delta, Kind);
    }

    // Whether the source was in a transaction when the walk began (its own
    // or the caller's).
    bool Transacted = false;

    // Resolves the current delta record into its (fresh) entry rr; Stop
    // tells whether the walk must stop.
    void Resolve(TResolvedRecord& rr, TUpdateKind Kind, bool& Stop) {
        rr.Kind = Kind;
        Delta.ForgetNewValues();
        bool retried = false;
        while (true) {
            std::exception_ptr failure;
            TDBErrorKind kind = TDBErrorKind::Other;
            try {
                Attempt(Kind);
                rr.State = TResolveState::Applied;
                break;
            } catch (const Rtl::Exception& E) {
                failure = std::current_exception();
                kind = ErrorKindOf(E);
            }
            // The server ended the transaction on this error (a deadlock
            // victim, a lost connection): the records before it went with
            // it, and the ones after would commit on their own. Without a
            // connection no record after it can reach the server either.
            // The apply is over; its error is the server's.
            if ((Transacted && !Source.PSInTransaction()) || kind == TDBErrorKind::ConnectionLost)
                std::rethrow_exception(failure);
            EUpdateError e = ToUpdateError(failure);
            TResolverResponse response = rrSkip;
            if (Provider.OnUpdateError) Provider.OnUpdateError(&Provider, &Delta, e, Kind, response);
            if (response == rrApply && !retried) {
                retried = true;  // once more, with the values the handler gave
                continue;
            }
            if (response == rrMerge || response == rrIgnore) {
                rr.State = TResolveState::Applied;
                break;
            }
            rr.State = TResolveState::Failed;
            rr.Message = e.Message();
            rr.ErrorCode = e.ErrorCode();
            Stop = response == rrAbort;
            break;
        }
        if (rr.State == TResolveState::Applied && Provider.FOptions.Contains(poPropogateChanges))
            rr.NewValues = Delta.TakeNewValues();
    }
};

TApplyResult TDataSetProvider::ApplyUpdates(const TDataPacket& DeltaPacket, int MaxErrors, int& ErrorCount,
                                            Variant& OwnerData) {
    TDataSet* source = CheckDataSet();
    ErrorCount = 0;
    if (BeforeApplyUpdates) BeforeApplyUpdates(this, OwnerData);

    // The delta is read through a client dataset of its own, every field
    // visible, so that events and statements see OldValue and NewValue.
    TDeltaDataSet delta(nullptr);
    delta.OpenOn(DeltaPacket);
    if (OnUpdateData) OnUpdateData(this, &delta);

    TApplyResult result;
    result.Assigned = true;
    result.Records.resize(static_cast<std::size_t>(delta.RecordCount()));
    Resolver resolver(*this, *source, delta);
    // A transaction the caller holds is the caller's to end. A scope left by
    // an exception ends its own also when the server has ended it already:
    // the source lets go of it then without a word to the server.
    const bool ownTransaction = !source->PSInTransaction();
    if (ownTransaction) source->PSStartTransaction();
    resolver.Transacted = source->PSInTransaction();
    {
        TScopedTransaction scope([source] { source->PSEndTransaction(true); },
                                 [source] { source->PSEndTransaction(false); }, ownTransaction);
        std::size_t i = 0;
        bool stop = false;
        for (delta.First(); !delta.Eof() && !stop && i < result.Records.size(); delta.Next(), ++i) {
            resolver.Resolve(result.Records[i], KindOf(delta.UpdateStatus()), stop);
            if (result.Records[i].State == TResolveState::Failed) {
                ++ErrorCount;
                if (MaxErrors >= 0 && ErrorCount > MaxErrors) stop = true;
            }
        }
        const bool commit = MaxErrors < 0 || ErrorCount <= MaxErrors;
        if (commit)
            scope.Commit();
        else
            scope.Rollback();
        if (ownTransaction && !commit) {
            // Rolled back: nothing of this call reached the server.
            for (TResolvedRecord& rr : result.Records)
                if (rr.State == TResolveState::Applied) {
                    rr.State = TResolveState::NotTried;
                    rr.NewValues.clear();
                }
        }
    }
    result.ErrorCount = ErrorCount;
    if (AfterApplyUpdates) AfterApplyUpdates(this, OwnerData);
    return result;
}

TApplyResult TDataSetProvider::ApplyUpdates(const TDataPacket& Delta, int MaxErrors, int& ErrorCount) {
    Variant owner;
    return ApplyUpdates(Delta, MaxErrors, ErrorCount, owner);
}

}  // namespace Zavolant::DataSnap
