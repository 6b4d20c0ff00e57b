#pragma once
// The dataset framework's error: EDatabaseError. Raised with a component, the
// text carries the component's name, a colon and a blank in front; without
// one (or with an unnamed one) the text stands alone.
#include <initializer_list>
#include <memory>
#include <string>

#include "rtl/Component.h"
#include "rtl/Exceptions.h"
#include "rtl/SysUtils.h"

namespace Zavolant::Db {

// What kind of failure a database error is, filled by the driver that met
// it from its server's own codes, so that callers decide on the kind and
// never on a text or on a server's number.
enum class TDBErrorKind {
    Other,
    ConstraintViolation,   // a key, a reference, a check or a not-null refused the row
    ConnectionLost,        // the session is gone, and any transaction with it
    TransactionEnded,      // the server ended the transaction by itself (a deadlock victim)
    Timeout,               // a lock wait or an answer took longer than allowed
    NotFound,              // no such table, column or procedure
    Syntax,                // the server could not read the statement
    CommitOutcomeUnknown,  // a commit whose answer never came: it may have committed
};

class EDatabaseError : public Rtl::Exception {
public:
    using Rtl::Exception::Exception;
    EDatabaseError(std::string Message, TDBErrorKind Kind) : Rtl::Exception(std::move(Message)), FKind(Kind) {}
    TDBErrorKind Kind() const { return FKind; }
    void SetKind(TDBErrorKind Kind) { FKind = Kind; }
    // The server's or client library's own code; 0 when none.
    virtual int NativeCode() const { return 0; }
    // A copy of the error as it is (its own class), to keep beside another.
    virtual std::shared_ptr<EDatabaseError> Clone() const { return std::make_shared<EDatabaseError>(*this); }

private:
    TDBErrorKind FKind = TDBErrorKind::Other;
};

// A commit sent to the server whose answer was lost with the connection:
// the server may have committed the work or not, and no one on this side
// can tell. Distinct from a failed commit, which committed nothing.
class ECommitOutcomeUnknown : public EDatabaseError {
public:
    explicit ECommitOutcomeUnknown(std::string Message)
        : EDatabaseError(std::move(Message), TDBErrorKind::CommitOutcomeUnknown) {}
};

// The kind of any failure: Other for one that is no database error.
TDBErrorKind ErrorKindOf(const std::exception& Error);

// A record that could not be applied: the message, where it happened, the
// server's error code and the exception that caused it (may be null).
class EUpdateError : public EDatabaseError {
public:
    EUpdateError(std::string Message, std::string Context = {}, int ErrorCode = 0, int PreviousError = 0,
                 std::shared_ptr<Rtl::Exception> OriginalException = nullptr)
        : EDatabaseError(std::move(Message)), FContext(std::move(Context)), FErrorCode(ErrorCode),
          FPreviousError(PreviousError), FOriginalException(std::move(OriginalException)) {}
    const std::string& Context() const { return FContext; }
    int ErrorCode() const { return FErrorCode; }
    int PreviousError() const { return FPreviousError; }
    const std::shared_ptr<Rtl::Exception>& OriginalException() const { return FOriginalException; }

private:
    std::string FContext;
    int FErrorCode;
    int FPreviousError;
    std::shared_ptr<Rtl::Exception> FOriginalException;
};

[[noreturn]] void DatabaseError(const std::string& Message, const Rtl::TComponent* Component = nullptr);
[[noreturn]] void DatabaseErrorFmt(const std::string& Message, std::initializer_list<Rtl::FormatArg> Args,
                                   const Rtl::TComponent* Component = nullptr);

}  // namespace Zavolant::Db
