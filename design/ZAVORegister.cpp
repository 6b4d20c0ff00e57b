#include "ZAVORegister.h"

#include <array>

#include "ZAVODbTables.h"
#include "ZAVOMetadata.h"
#include "db/FieldClasses.h"
#include "dbtables/UnitState.h"
#include "rtl/PackageInfo.h"
#include "rtl/TypInfo.h"
#include "rtl/Units.h"

namespace Zavolant::ZAVORegister {

namespace {

// The package's units, initialized when the host loads it and finalized in
// the reverse order when it is unloaded. ZAVODbTables is imported from the
// runtime package, which initializes it once however many packages use it;
// this unit has no work of its own.
struct PackageUnits {
    PackageUnits() {
        ZAVODbTablesInitialization();
        Rtl::InitializeUnit("ZAVORegister", {});
    }
    ~PackageUnits() {
        Rtl::FinalizeUnit("ZAVORegister", {});
        ZAVODbTablesFinalization();
    }
} packageUnits;

// The field classes of the fields editor, in registration order. The
// library's other three (single, time stamp and the internal date-time
// field) are left out.
std::array<Rtl::TClass, 19> FieldClasses() {
    return {TZAVOStringField::StaticClass(),   TZAVOWideStringField::StaticClass(), TZAVOSmallintField::StaticClass(),
            TZAVOIntegerField::StaticClass(),  TZAVOWordField::StaticClass(),       TZAVOBooleanField::StaticClass(),
            TZAVOFloatField::StaticClass(),    TZAVOCurrencyField::StaticClass(),   TZAVOBCDField::StaticClass(),
            TZAVODateField::StaticClass(),     TZAVOTimeField::StaticClass(),       TZAVODateTimeField::StaticClass(),
            TZAVOBytesField::StaticClass(),    TZAVOVarBytesField::StaticClass(),   TZAVOAutoIncField::StaticClass(),
            TZAVOBlobField::StaticClass(),     TZAVOMemoField::StaticClass(),       TZAVOGraphicField::StaticClass(),
            TZAVOFMTBCDField::StaticClass()};
}

const char* const Requires[] = {"Zavolant", nullptr};

}  // namespace

// The package's attributes: loaded by a design-time host only, never
// rebuilt on its own when the runtime package changes.
const Rtl::TPackageInfo PackageInfo{"dclZavolant", "Zavolant data-access components (design time)", true, false,
                                    false, Requires};

void Register() {
    Rtl::RegisterComponents("Zavolant", {TZAVOSession::StaticClass(), TZAVODatabase::StaticClass(),
                                         TZAVOStoredProc::StaticClass(), TZAVOUpdateSQL::StaticClass(),
                                         TZAVOQuery::StaticClass(), TZAVOTable::StaticClass(),
                                         TZAVOSQLMetadata::StaticClass(), TZAVOBatchMove::StaticClass()});
    const auto fields = FieldClasses();
    for (Rtl::TClass c : fields) Rtl::RegisterClass(c);
    Db::RegisterFields(fields);
}

}  // namespace Zavolant::ZAVORegister

extern "C" const Zavolant::Rtl::TPackageInfo* ZavolantPackageInfo() { return &Zavolant::ZAVORegister::PackageInfo; }
