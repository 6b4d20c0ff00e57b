#pragma once
// The SQL layer for programs: connection, datasets, transactions, schema lists.
#include "dbx/DBXCommon.h"
#include "dbx/Driver.h"
#include "dbx/SQLConnection.h"
#include "dbx/SQLDataSet.h"
#include "dbx/SchemaInfo.h"
