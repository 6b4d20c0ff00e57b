#pragma once
// The library's main unit: the connections-file lookup, the session, the
// database component, the datasets, the batch move and the engine-compatible
// errors. One header per class or area.
#include "dbtables/BatchMove.h"
#include "dbtables/ConfigFile.h"
#include "dbtables/DBDataSet.h"
#include "dbtables/Database.h"
#include "dbtables/DataSetProvider.h"
#include "dbtables/DatabaseClient.h"
#include "dbtables/EngineErrors.h"
#include "dbtables/InternalSQLDataSet.h"
#include "dbtables/Query.h"
#include "dbtables/Session.h"
#include "dbtables/StoredProc.h"
#include "dbtables/Table.h"
#include "dbtables/Transaction.h"
#include "dbtables/UpdateSQL.h"
#include "dbtables/ZAVOFieldClasses.h"
#include "dbtables/ZAVOSQLConnection.h"
