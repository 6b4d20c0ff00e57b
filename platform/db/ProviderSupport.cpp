/*
 * Supplies the fallbacks for a dataset with no server behind it: requests to run or change a
 * command raise an error, and PSSetParams lets a null or empty list pass.
 */
#include "db/ProviderSupport.h"

#include "db/DBError.h"
#include "db/Params.h"

namespace Zavolant::Db {

int TProviderSupport::PSExecuteStatement(const std::string&, TParams*, std::unique_ptr<TDataSet>*) {
    DatabaseError("This dataset cannot run SQL statements");
}

// Takes the quote from the virtual PSGetQuoteChar, so overriding that alone changes how columns
// are quoted.
std::string TProviderSupport::PSQuoteIdentifier(const std::string& Name) { return QuoteSQLName(Name, PSGetQuoteChar()); }

void TProviderSupport::PSSetParams(TParams* AParams) {
    if (AParams && AParams->Count() > 0) DatabaseError("This dataset takes no parameters");
}

void TProviderSupport::PSExecute() { DatabaseError("This dataset cannot execute a command"); }

void TProviderSupport::PSSetCommandText(const std::string&) { DatabaseError("This dataset has no command text"); }

}  // namespace Zavolant::Db
