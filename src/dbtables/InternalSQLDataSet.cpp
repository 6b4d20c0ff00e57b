#include "dbtables/InternalSQLDataSet.h"

#include <cctype>
#include <utility>

#include "db/FieldClasses.h"
#include "dbtables/FieldClasses.h"
#include "rtl/DateTime.h"
#include "rtl/SysUtils.h"

namespace Zavolant {

using Rtl::Variant;

ZV_IMPLEMENT_CLASS(TZAVOInternalSQLDataSet, Dbx::TSQLDataSet)

namespace {

// A date-time as the framework keeps it exactly: whole milliseconds.
Rtl::TDateTime ToMSecs(Rtl::TDateTime Value) {
    return Rtl::MSecsSince1899ToDateTime(Rtl::DateTimeToMSecsSince1899(Value));
}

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
    FHasDateTime = false;
    Db::TFieldDefs& defs = *FieldDefs();
    for (int i = 0; i < defs.Count(); ++i) {
        Db::TFieldDef* def = defs.Items(i);
        if (def->DataType() == Db::ftTimeStamp) def->SetDataType(Db::ftDateTime);
        if (def->DataType() == Db::ftDateTime) FHasDateTime = true;
    }
}

Db::TGetResult TZAVOInternalSQLDataSet::GetRecord(Db::TGetMode GetMode) {
    const Db::TGetResult result = Dbx::TSQLDataSet::GetRecord(GetMode);
    // The driver's row would hand the unrounded values to the fields; without
    // it they read through GetFieldRef, one virtual call per value.
    if (FHasDateTime && GetMode != Db::gmCurrent) SetCursorRow(nullptr, 0);
    return result;
}

bool TZAVOInternalSQLDataSet::GetFieldData(const Db::TField* Field, Variant& Value) {
    const bool notNull = Dbx::TSQLDataSet::GetFieldData(Field, Value);
    if (notNull && Field->DataType() == Db::ftDateTime) Value = Variant(ToMSecs(Value.AsDateTime()));
    return notNull;
}

bool TZAVOInternalSQLDataSet::GetFieldRef(const Db::TField* Field, Db::TFieldValueRef& Ref) const {
    if (!Dbx::TSQLDataSet::GetFieldRef(Field, Ref)) return false;
    if (Field->DataType() != Db::ftDateTime || Ref.IsNull()) return true;
    // Only a value in place can be rounded here; any other goes to GetFieldData.
    if (Ref.Kind != Db::TFieldValueRef::DateTime) return false;
    Ref.Float = ToMSecs(Rtl::TDateTime(Ref.Float)).Value;
    return true;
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
