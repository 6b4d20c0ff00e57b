// TZAVODatabase::Execute, so that the table can empty itself before the
// query component's own version arrives.
#include "dbtables/Database.h"

namespace Zavolant {

std::int32_t TZAVODatabase::Execute(const std::string& SQL, Db::TParams* Params) {
    // Connecting through the component loads the alias's parameters first.
    if (!Connected()) Open();
    return static_cast<std::int32_t>(SQLConnection()->Execute(SQL, Params));
}

}  // namespace Zavolant
