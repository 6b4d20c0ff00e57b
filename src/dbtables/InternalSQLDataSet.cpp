#include "dbtables/InternalSQLDataSet.h"

#include <utility>

#include "db/FieldClasses.h"
#include "dbtables/ZAVOFieldClasses.h"
#include "rtl/SysUtils.h"

namespace Zavolant {

ZV_IMPLEMENT_CLASS(TZAVOInternalSQLDataSet, Dbx::TSQLDataSet)

namespace {

// Whether a statement text is an insert (its first word).
bool IsInsert(const std::string& Sql) {
    std::size_t i = 0;
    while (i < Sql.size() && static_cast<unsigned char>(Sql[i]) <= ' ') ++i;
    const std::string_view word = std::string_view(Sql).substr(i, 6);
    return Rtl::SameText(word, "insert") &&
           (i + 6 == Sql.size() || static_cast<unsigned char>(Sql[i + 6]) <= ' ');
}

}  // namespace

TZAVOInternalSQLDataSet::TZAVOInternalSQLDataSet(Rtl::TComponent* AOwner) : Dbx::TSQLDataSet(AOwner) {
    SetGetMetadata(false);
}

TZAVOInternalSQLDataSet::~TZAVOInternalSQLDataSet() {
    Destroying();
    try {
        Close();
    } catch (...) {
        // A broken connection may fail the close; the base releases the statement anyway.
    }
}

Db::TFieldClass TZAVOInternalSQLDataSet::GetFieldClass(Db::TFieldType FieldType) const {
    if (FieldType == Db::ftTimeStamp) return TZAVOInternalDateTimeField::StaticClass();
    return Dbx::TSQLDataSet::GetFieldClass(FieldType);
}

void TZAVOInternalSQLDataSet::InternalInitFieldDefs() {
    Dbx::TSQLDataSet::InternalInitFieldDefs();
    // The drivers hand time stamps over as date-times in whole milliseconds,
    // so the values pass to date-time fields as they are.
    Db::TFieldDefs& defs = *FieldDefs();
    for (int i = 0; i < defs.Count(); ++i)
        if (defs.Items(i)->DataType() == Db::ftTimeStamp) defs.Items(i)->SetDataType(Db::ftDateTime);
}

int TZAVOInternalSQLDataSet::PSExecuteStatement(const std::string& ASQL, Db::TParams* AParams,
                                               std::unique_ptr<Db::TDataSet>* ResultSet) {
    // Whatever runs now is the statement after the one that left the key.
    const std::int64_t key = std::exchange(FLastAutoIncValue, 0);
    if (ResultSet && FFetchingAutoIncAfterPost && key != 0 && AParams && !FAutoIncFieldName.empty())
        if (Db::TParam* param = AParams->FindParam(FAutoIncFieldName)) param->SetAsLargeInt(key);
    const int result = Dbx::TSQLDataSet::PSExecuteStatement(ASQL, AParams, ResultSet);
    if (!ResultSet && !FAutoIncFieldName.empty() && IsInsert(ASQL)) {
        Dbx::TDriverConnection* driver = CheckConnection().DriverConnection();
        if (driver->SupportsLastGeneratedKey()) FLastAutoIncValue = driver->LastGeneratedKey();
    }
    return result;
}

}  // namespace Zavolant
