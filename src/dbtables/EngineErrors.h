#pragma once
// The older engine's error exception and its error records, kept so that
// application code that catches EDBEngineError, walks Errors and splits codes
// into category and subcode compiles and runs. The library raises none itself;
// an application may create and raise one.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "db/DBError.h"
#include "rtl/Component.h"

namespace Zavolant {

class EDBEngineError;

// One engine error. Created on the heap with its exception as owner, which
// takes it into its list and frees it; it cannot live anywhere else.
class TDBError : public Rtl::TObject {
    ZV_DECLARE_CLASS(TDBError)
public:
    // Owner is required: without it the record would have no one to free it.
    TDBError(EDBEngineError* Owner, std::uint16_t ErrorCode, std::int32_t NativeError, std::string Message);

    std::uint8_t Category() const { return GetCategory(); }
    std::uint16_t ErrorCode() const { return FErrorCode; }
    std::uint8_t SubCode() const { return GetSubCode(); }
    const std::string& Message() const { return FMessage; }
    std::int32_t NativeError() const { return FNativeError; }

    std::uint8_t GetCategory() const { return static_cast<std::uint8_t>(FErrorCode >> 8); }
    std::uint8_t GetSubCode() const { return static_cast<std::uint8_t>(FErrorCode & 0xFF); }

private:
    friend struct TDBErrorDeleter;
    ~TDBError() override = default;

    std::uint16_t FErrorCode;
    std::int32_t FNativeError;
    std::string FMessage;
};

struct TDBErrorDeleter {
    void operator()(TDBError* Error) const { delete Error; }
};

// The engine error exception. A handler for EDatabaseError catches it too.
// Its own Message stays empty; the texts are in the records.
//
// C++ copies an exception when it is thrown (and may copy it again when
// rethrown or captured), so every copy shares one list of records; the records
// are freed once, with the last copy. A copy made before more records are
// added sees them as well.
class EDBEngineError : public Db::EDatabaseError {
public:
    // One record: the code, native error 0, the code's decimal text.
    explicit EDBEngineError(std::uint16_t ErrorCode);
    EDBEngineError(const EDBEngineError&) = default;
    EDBEngineError& operator=(const EDBEngineError&) = default;
    // Moves copy, so a moved-from exception still has its records.
    ~EDBEngineError() override = default;

    std::int32_t ErrorCount() const { return GetErrorCount(); }
    TDBError* Errors(std::int32_t Index) const { return GetError(Index); }

    std::int32_t GetErrorCount() const;
    // Index outside 0 .. ErrorCount() - 1 raises the list index error.
    TDBError* GetError(std::int32_t Index) const;

private:
    friend class TDBError;
    using TErrorList = std::vector<std::unique_ptr<TDBError, TDBErrorDeleter>>;

    std::shared_ptr<TErrorList> FErrors;
};

}  // namespace Zavolant
