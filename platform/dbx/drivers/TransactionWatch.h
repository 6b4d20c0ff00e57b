#pragma once
// What a driver notes about the transaction it started, for servers that end
// a transaction by themselves on some errors (a deadlock victim, a full disk,
// a lost connection): the error that ended it, kept until Commit raises it
// again or Rollback forgets it, so that neither reports thrown-away work as
// committed nor hides the cause behind "no transaction".
#include <optional>
#include <utility>

#include "dbx/Driver.h"

namespace Zavolant::Dbx::DriverUtil {

class TTransactionWatch {
public:
    // The connection started a transaction.
    void Started() {
        FOpen = true;
        FAbort.reset();
    }
    // Whether a transaction this connection started may still be open: only
    // then is an error worth asking the server about.
    bool Open() const { return FOpen; }
    // The server no longer holds the transaction; Error is why.
    void Ended(const EDriverError& Error) {
        FOpen = false;
        FAbort = Error;
    }
    bool Aborted() const { return FAbort.has_value(); }
    // Commit of an ended transaction: raises its error, once.
    void RaiseAbort() {
        if (!FAbort) return;
        EDriverError error = std::move(*FAbort);
        FAbort.reset();
        throw error;
    }
    // Commit or Rollback takes the transaction over; true when the server
    // had already ended it (then there is nothing left to roll back).
    bool Forget() {
        const bool aborted = FAbort.has_value();
        FOpen = false;
        FAbort.reset();
        return aborted;
    }
    // A commit failed and the transaction is still open on the server.
    void Resume() { FOpen = true; }

private:
    bool FOpen = false;
    std::optional<EDriverError> FAbort;
};

}  // namespace Zavolant::Dbx::DriverUtil
