#include "dbtables/EngineErrors.h"

namespace Zavolant {

ZV_IMPLEMENT_CLASS(TDBError, Rtl::TObject)

TDBError::TDBError(EDBEngineError* Owner, std::uint16_t ErrorCode, std::int32_t NativeError, std::string Message)
    : FErrorCode(ErrorCode), FNativeError(NativeError), FMessage(std::move(Message)) {
    ZV_ASSERT(Owner != nullptr, "ZAVODbTables");
    // Room first, so that taking ownership cannot fail half-way: if reserving
    // throws, the new-expression reclaims this record; once in the list, the
    // owner frees it.
    EDBEngineError::TErrorList& list = *Owner->FErrors;
    if (list.size() == list.capacity()) list.reserve(list.size() * 2 + 1);
    list.emplace_back(this);
}

EDBEngineError::EDBEngineError(std::uint16_t ErrorCode)
    : Db::EDatabaseError(std::string()), FErrors(std::make_shared<TErrorList>()) {
    new TDBError(this, ErrorCode, 0, std::to_string(ErrorCode));
}

std::int32_t EDBEngineError::GetErrorCount() const { return static_cast<std::int32_t>(FErrors->size()); }

TDBError* EDBEngineError::GetError(std::int32_t Index) const {
    if (Index < 0 || Index >= GetErrorCount()) Rtl::ListIndexError(Index);
    return (*FErrors)[static_cast<std::size_t>(Index)].get();
}

}  // namespace Zavolant
