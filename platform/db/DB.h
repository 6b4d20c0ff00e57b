#pragma once
// The dataset framework in one include.
#include "db/Connection.h"
#include "db/DBError.h"
#include "db/DBScreen.h"
#include "db/DataSet.h"
#include "db/DataSource.h"
#include "db/Field.h"
#include "db/FieldClasses.h"
#include "db/FieldDefs.h"
#include "db/FieldTypes.h"
#include "db/IndexDefs.h"
#include "db/Params.h"
