#include "db/ProviderSupport.h"

#include "db/DBError.h"

namespace Zavolant::Db {

int TProviderSupport::PSExecuteStatement(const std::string&, TParams*, std::unique_ptr<TDataSet>*) {
    DatabaseError("This dataset cannot run SQL statements");
}

}  // namespace Zavolant::Db
