#pragma once
// The exception family every layer raises. Each carries a readable Message()
// that the tools show as it stands.
#include <exception>
#include <string>

namespace Zavolant::Rtl {

class Exception : public std::exception {
public:
    explicit Exception(std::string message) : FMessage(std::move(message)) {}
    ~Exception() override = default;

    const std::string& Message() const noexcept { return FMessage; }
    void SetMessage(std::string message) { FMessage = std::move(message); }
    const char* what() const noexcept override { return FMessage.c_str(); }

private:
    std::string FMessage;
};

#define ZAVOLANT_EXCEPTION(Name, Base)  \
    class Name : public Base {          \
    public:                             \
        using Base::Base;               \
    }

ZAVOLANT_EXCEPTION(EListError, Exception);
ZAVOLANT_EXCEPTION(EStringListError, EListError);
ZAVOLANT_EXCEPTION(EConvertError, Exception);
ZAVOLANT_EXCEPTION(EAbstractError, Exception);
ZAVOLANT_EXCEPTION(ERegistryException, Exception);
ZAVOLANT_EXCEPTION(EComponentError, Exception);
ZAVOLANT_EXCEPTION(EInvalidOperation, Exception);
ZAVOLANT_EXCEPTION(EInOutError, Exception);
ZAVOLANT_EXCEPTION(EVariantError, Exception);
ZAVOLANT_EXCEPTION(EAssertionFailed, Exception);
// The silent exception: handlers that show errors pass it by.
ZAVOLANT_EXCEPTION(EAbort, Exception);

// Raises EAbort ("Operation aborted").
[[noreturn]] inline void Abort() { throw EAbort("Operation aborted"); }

// Raised by a method that a base class declares and only subclasses give a
// body: "Abstract Error".
[[noreturn]] void AbstractError();

// A broken precondition: raises EAssertionFailed whose text names the unit,
// the source file and the line. Never aborts, so "any exception" handlers see
// it as they would any other failure.
[[noreturn]] void AssertionFailed(const char* unit, const char* file, int line, const char* condition);

// Raises the list-index error "List index out of bounds (%d)".
[[noreturn]] void ListIndexError(long long index);

}  // namespace Zavolant::Rtl

#define ZV_ASSERT(cond, unit)                                                        \
    do {                                                                             \
        if (!(cond)) ::Zavolant::Rtl::AssertionFailed((unit), __FILE__, __LINE__, #cond); \
    } while (0)
