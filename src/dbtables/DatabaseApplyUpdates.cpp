// TZAVODatabase::ApplyUpdates: the cached updates of several datasets in one
// transaction; their change logs are cleared only once it has committed.
#include <exception>

#include "db/ScopedTransaction.h"
#include "dbtables/DBDataSet.h"
#include "dbtables/Database.h"

namespace Zavolant {

void TZAVODatabase::ApplyUpdates(const std::vector<TZAVODBDataSet*>& DataSets) {
    StartTransaction();
    {
        Db::TScopedTransaction scope([this] { Commit(); }, [this] { Rollback(); });
        for (TZAVODBDataSet* dataSet : DataSets) {
            if (dataSet->Database() != this)
                Db::DatabaseErrorFmt("Cannot update, %s is not owned by %s", {dataSet->Name(), Name()});
            dataSet->ApplyUpdates();
        }
        // A commit whose answer was lost (ECommitOutcomeUnknown) leaves the
        // logs as they are too: the program checks the server first.
        scope.Commit();
    }
    // Every dataset clears what is committed now, also when one of them
    // fails to: a log left full would be sent again by the next apply.
    std::exception_ptr first;
    for (TZAVODBDataSet* dataSet : DataSets) {
        try {
            dataSet->CommitUpdates();
        } catch (...) {
            if (!first) first = std::current_exception();
        }
    }
    if (first) std::rethrow_exception(first);
}

}  // namespace Zavolant
