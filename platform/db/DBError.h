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

class EDatabaseError : public Rtl::Exception {
public:
    using Rtl::Exception::Exception;
};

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
