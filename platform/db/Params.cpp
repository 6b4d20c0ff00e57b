/*
 * Stores named parameter values with their types, and the list that owns them. A parameter's type
 * comes from a setter, a field or, failing these, the first value that has one; FBound records
 * that a value was given, even a null one. The list finds parameters by name ignoring case,
 * through a scan when short and an index when longer. Renames and changes to the list are
 * announced through Changed.
 */
#include "db/Params.h"

#include "db/DBError.h"
#include "db/Field.h"
#include "rtl/Classes.h"
#include "rtl/SysUtils.h"

namespace Zavolant::Db {

using Rtl::Variant;

namespace {
TFieldType TypeOfVariant(const Variant& V) {
    switch (V.Type()) {
        case Rtl::TVarType::Boolean: return ftBoolean;
        case Rtl::TVarType::Integer: return ftInteger;
        case Rtl::TVarType::Int64: return ftLargeint;
        case Rtl::TVarType::Double: return ftFloat;
        case Rtl::TVarType::Currency: return ftCurrency;
        case Rtl::TVarType::Bcd: return ftFMTBcd;
        case Rtl::TVarType::Date: return ftDateTime;
        case Rtl::TVarType::String: return ftString;
        case Rtl::TVarType::Bytes: return ftVarBytes;
        default: return ftUnknown;
    }
}
}  // namespace

// --- TParam

TParam::TParam(TParams* AOwner, const std::string& AName, TParamType AParamType)
    : FOwner(AOwner), FName(AName), FParamType(AParamType) {}

void TParam::SetName(const std::string& Value) {
    FName = Value;
    NameChanged();
}

void TParam::NameChanged() {
    if (FOwner) FOwner->Changed();
}

int TParam::Index() const {
    if (!FOwner) return -1;
    for (int i = 0; i < FOwner->Count(); ++i)
        if (FOwner->Items(i) == this) return i;
    return -1;
}

void TParam::SetValue(const Variant& Value) {
    // Only an untyped parameter takes its type from the value: an ftInteger one stays so when
    // given a text. A null yields ftUnknown, which lets the next value set the type.
    if (FDataType == ftUnknown) FDataType = TypeOfVariant(Value);
    FValue = Value.IsEmpty() ? Variant::Null() : Value;
    FBound = true;
}

// Unlike SetValue, this replaces the type the parameter had.
void TParam::SetTyped(TFieldType Type, Variant Value) {
    FDataType = Type;
    FValue = std::move(Value);
    FBound = true;
}

Rtl::TSQLTimeStamp TParam::AsSQLTimeStamp() const { return Rtl::DateTimeToSQLTimeStamp(FValue.AsDateTime()); }

void TParam::SetAsSQLTimeStamp(const Rtl::TSQLTimeStamp& Value) {
    // The time stamp is held as a date-time value and converted back on reading.
    SetTyped(ftTimeStamp, Rtl::SQLTimeStampToDateTime(Value));
}

// All but FOwner is copied, so the parameter stays in its own list, which must hear of the new
// name.
void TParam::Assign(const TParam& Source) {
    if (&Source == this) return;
    FName = Source.FName;
    FDataType = Source.FDataType;
    FParamType = Source.FParamType;
    FSize = Source.FSize;
    FPrecision = Source.FPrecision;
    FNumericScale = Source.FNumericScale;
    FBound = Source.FBound;
    FValue = Source.FValue;
    NameChanged();
}

void TParam::AssignField(const TField* Field) {
    if (!Field) return;
    AssignFieldValue(Field, Field->Value());
    FName = Field->FieldName();
    NameChanged();
}

void TParam::AssignFieldValue(const TField* Field, const Variant& Value) {
    if (!Field) return;
    // The type comes from the field and not from the value, so a null still carries one.
    FDataType = Field->DataType();
    FSize = Field->Size();
    FValue = Value.IsEmpty() ? Variant::Null() : Value;
    FBound = true;
}

void TParam::AssignFieldValue(const TField* Field, Variant&& Value) {
    if (!Field) return;
    FDataType = Field->DataType();
    FSize = Field->Size();
    if (Value.IsEmpty())
        FValue = Variant::Null();
    else
        FValue = std::move(Value);
    FBound = true;
}

bool TParam::IsEqual(const TParam& Other) const {
    // Two nulls are equal without comparing FValue. Size, precision and scale play no part.
    return Rtl::SameText(FName, Other.FName) && FDataType == Other.FDataType && FParamType == Other.FParamType &&
           FBound == Other.FBound && IsNull() == Other.IsNull() && (IsNull() || FValue == Other.FValue);
}

// --- TParams

TParam* TParams::Items(int Index) const {
    if (Index < 0 || Index >= Count()) Rtl::ListIndexError(Index);
    return FItems[static_cast<size_t>(Index)].get();
}

TParam* TParams::AddParameter() {
    Changed();
    FItems.push_back(std::make_unique<TParam>(this));
    return FItems.back().get();
}

void TParams::AddParam(std::unique_ptr<TParam> Value) {
    // Value must not be null. The list takes it over, and later renames are reported to this list.
    Value->FOwner = this;
    Changed();
    FItems.push_back(std::move(Value));
}

void TParams::RemoveParam(TParam* Value) {
    for (auto it = FItems.begin(); it != FItems.end(); ++it)
        if (it->get() == Value) {
            Changed();
            // This destroys the parameter, so Value dangles afterwards. A pointer that is not in
            // the list is ignored.
            FItems.erase(it);
            return;
        }
}

TParam* TParams::CreateParam(TFieldType FldType, const std::string& ParamName, TParamType ParamType) {
    TParam* p = AddParameter();
    p->SetName(ParamName);
    p->FDataType = FldType;
    p->FParamType = ParamType;
    return p;
}

TParam* TParams::FindParam(const std::string& Value) const {
    // A short list is searched faster than a name is folded and hashed.
    constexpr std::size_t IndexFrom = 8;
    if (FItems.size() < IndexFrom) {
        for (const auto& p : FItems)
            if (Rtl::SameText(p->Name(), Value)) return p.get();
        return nullptr;
    }
    // The index is built on the first search that finds it empty, so it must be emptied whenever a
    // name or position changes. Filling from the end lets the first of several equal names win, as
    // in the scan above: with "ID" at 2 and 5, position 2 is written last and stays.
    if (FIndex.empty())
        for (std::size_t i = FItems.size(); i-- > 0;) FIndex[Rtl::UpperCase(FItems[i]->Name())] = static_cast<int>(i);
    auto it = FIndex.find(Rtl::UpperCase(Value));
    return it == FIndex.end() ? nullptr : FItems[static_cast<std::size_t>(it->second)].get();
}

TParam* TParams::ParamByName(const std::string& Value) const {
    TParam* p = FindParam(Value);
    if (!p) DatabaseErrorFmt("Parameter '%s' not found", {Value}, FOwner);
    return p;
}

void TParams::Clear() {
    Changed();
    FItems.clear();
}

void TParams::Assign(const TParams& Source) {
    if (&Source == this) return;
    Changed();
    FItems.clear();
    for (const auto& p : Source.FItems) AddParameter()->Assign(*p);
}

void TParams::AssignValues(const TParams& Source) {
    for (const auto& src : Source.FItems) {
        TParam* dst = FindParam(src->Name());
        // Parameters without a namesake in Source keep their values. The second test skips a
        // parameter that would be copied onto itself, as when Source is this list.
        if (!dst || dst == src.get()) continue;
        dst->FDataType = src->FDataType;
        dst->FValue = src->FValue;
        dst->FBound = src->FBound;
        dst->FSize = src->FSize;
        dst->FPrecision = src->FPrecision;
        dst->FNumericScale = src->FNumericScale;
        // A direction already set here is kept; only an unknown one is taken from the source.
        if (dst->FParamType == ptUnknown) dst->FParamType = src->FParamType;
    }
}

bool TParams::IsEqual(const TParams& Other) const {
    if (Count() != Other.Count()) return false;
    // Parameters are compared by position, so the same ones in another order are not equal.
    for (int i = 0; i < Count(); ++i)
        if (!Items(i)->IsEqual(*Other.Items(i))) return false;
    return true;
}

Variant TParams::ParamValues(const std::string& ParamNames) const {
    auto names = Rtl::SplitNames(ParamNames);
    // A single name gives the bare value, while several give an array in the order of the names.
    if (names.size() == 1) return ParamByName(names[0])->Value();
    std::vector<Variant> values;
    for (const auto& n : names) values.push_back(ParamByName(n)->Value());
    return Variant::Array(std::move(values));
}

void TParams::SetParamValues(const std::string& ParamNames, const Variant& Value) {
    auto names = Rtl::SplitNames(ParamNames);
    if (names.size() == 1) {
        ParamByName(names[0])->SetValue(Value);
        return;
    }
    // Value must be an array here, its item i going to name i. With a single name, above, Value is
    // stored whole.
    for (size_t i = 0; i < names.size(); ++i) ParamByName(names[i])->SetValue(Value.Item(static_cast<int>(i)));
}

}  // namespace Zavolant::Db
