#pragma once
// A transaction that ends with the scope that holds it: Commit ends it well;
// a scope left without Commit (an exception on the way, a return) rolls it
// back. A commit that fails leaves it to that rollback, so that the next
// statement never runs inside a transaction no one will end. The rollback of
// a scope left by an exception swallows its own failure: the error that left
// the scope is the one to report. An explicit Rollback raises its failure
// and leaves the transaction to the scope's end for a second try.
//
// The scope holds only the two ways of ending, so that one class serves the
// database component, the SQL connection and a dataset's provider interface.
// Lambdas capturing a reference or two are stored without an allocation.
#include <functional>
#include <utility>

namespace Zavolant::Db {

class TScopedTransaction {
public:
    // A transaction started by the caller, or Owns false for one the caller
    // found open already: then the scope ends nothing (its owner does).
    TScopedTransaction(std::function<void()> Commit, std::function<void()> Rollback, bool Owns = true)
        : FCommit(std::move(Commit)), FRollback(std::move(Rollback)), FOpen(Owns) {}
    ~TScopedTransaction() {
        if (!FOpen) return;
        try {
            FRollback();
        } catch (...) {
            // The error that left the scope says more.
        }
    }
    TScopedTransaction(const TScopedTransaction&) = delete;
    TScopedTransaction& operator=(const TScopedTransaction&) = delete;

    void Commit() {
        if (!FOpen) return;
        FCommit();
        FOpen = false;
    }
    void Rollback() {
        if (!FOpen) return;
        FRollback();
        FOpen = false;
    }
    // Whether the scope still has a transaction to end.
    bool Open() const { return FOpen; }

private:
    std::function<void()> FCommit;
    std::function<void()> FRollback;
    bool FOpen;
};

}  // namespace Zavolant::Db
