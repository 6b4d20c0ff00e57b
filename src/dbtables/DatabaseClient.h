#pragma once
// TZAVODatabaseClient: how a dataset belongs to a database component. The
// library's datasets derive from it beside their dataset class and keep to
// three rules:
//   - SetDatabase joins a component: the dataset becomes one of its
//     registered clients (leaving the former one), so that the component's
//     CloseDataSets, AnyDataSetOpen and SchemaName reach it;
//   - the dataset's CloseCursor calls DataSetClosed after its own work, so
//     that a component without KeepConnection closes with its last dataset;
//   - the concrete dataset's destructor closes it (Destroying() first, as
//     every dataset does); this base then leaves the component.
// When the component dies first, the dataset's Notification hears of it and
// BoundDatabase() becomes nullptr: no pointer outlives its component.
#include "db/DataSet.h"
#include "rtl/ComponentRef.h"

namespace Zavolant {

class TZAVODatabase;

class TZAVODatabaseClient {
public:
    TZAVODatabaseClient(const TZAVODatabaseClient&) = delete;
    TZAVODatabaseClient& operator=(const TZAVODatabaseClient&) = delete;

    // The component this dataset belongs to, or nullptr. A dataset that
    // finds its component by name binds first.
    virtual TZAVODatabase* Database() { return FDatabase; }
    // The component this dataset belongs to now, without binding.
    TZAVODatabase* BoundDatabase() const { return FDatabase; }

protected:
    // Self: the dataset that derives from this class (its `this`).
    explicit TZAVODatabaseClient(Db::TDataSet* Self) : FSelf(Self), FDatabase(Self) {}
    // Leaves the component; the dataset is closed already.
    virtual ~TZAVODatabaseClient();

    // Raises "Cannot perform this operation on an open dataset" while the
    // dataset is open: its cursor belongs to the former component.
    void SetDatabase(TZAVODatabase* Value);
    // Call from CloseCursor once the cursor is closed.
    void DataSetClosed();

private:
    Db::TDataSet* const FSelf;
    Rtl::TComponentRef<TZAVODatabase> FDatabase;
};

}  // namespace Zavolant
