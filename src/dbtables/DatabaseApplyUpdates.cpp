// TZAVODatabase::ApplyUpdates: the cached updates of several datasets in one
// transaction; their change logs are cleared only once it has committed.
#include "dbtables/DBDataSet.h"
#include "dbtables/Database.h"

namespace Zavolant {

void TZAVODatabase::ApplyUpdates(const std::vector<TZAVODBDataSet*>& DataSets) {
    StartTransaction();
    try {
        for (TZAVODBDataSet* dataSet : DataSets) {
            if (dataSet->Database() != this)
                Db::DatabaseErrorFmt("Cannot update, %s is not owned by %s", {dataSet->Name(), Name()});
            dataSet->ApplyUpdates();
        }
        Commit();
    } catch (...) {
        try {
            Rollback();
        } catch (...) {
            // The first error is the one to report.
        }
        throw;
    }
    for (TZAVODBDataSet* dataSet : DataSets) dataSet->CommitUpdates();
}

}  // namespace Zavolant
