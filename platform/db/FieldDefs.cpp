/*
 * Keeps the list of column definitions and turns a definition into a field object. Update has the
 * dataset fill the list, while Add, AddFieldDef and Assign append to it directly. CreateField
 * picks a class from the definition's type, builds the object, copies the definition's settings to
 * it and attaches it to the dataset last. A definition reaches its dataset through the list that
 * owns it, and one without a list or dataset falls back on the default class table.
 */
#include "db/FieldDefs.h"

#include "db/DBConsts.h"
#include "db/DataSet.h"
#include "db/FieldClasses.h"
#include "db/FieldTypeFacts.h"
#include "rtl/SysUtils.h"

namespace Zavolant::Db {


TFieldDef::TFieldDef(TFieldDefs* AOwner, const std::string& AName, TFieldType ADataType, int ASize, bool ARequired,
                     int AFieldNo)
    : FOwner(AOwner), FName(AName), FDataType(ADataType), FSize(ASize), FFieldNo(AFieldNo) {
    SetRequired(ARequired);
}

int TFieldDef::Index() const { return DefIndex(FOwner, this); }

void TFieldDef::SetRequired(bool Value) {
    if (Value)
        FAttributes.Include(faRequired);
    else
        FAttributes.Exclude(faRequired);
}

TFieldClass TFieldDef::FieldClass() const {
    TDataSet* ds = FOwner ? FOwner->DataSet() : nullptr;
    return ds ? ds->GetFieldClass(FDataType) : DefaultFieldClasses[FDataType];
}

TField* TFieldDef::CreateField(Rtl::TComponent* Owner, const std::string& FieldName) {
    TDataSet* ds = FOwner ? FOwner->DataSet() : nullptr;
    std::string name = FieldName.empty() ? FName : FieldName;
    TFieldClass cls = FieldClass();
    if (!cls || !cls->Create) DatabaseErrorFmt(SFieldUnknownType, {name}, ds);
    Rtl::TComponent* made = cls->Create(Owner);
    auto* field = dynamic_cast<TField*>(made);
    if (!field) {
        // The object is freed before the error is raised, since the raise leaves the function and
        // the pointer would be lost.
        delete made;
        DatabaseErrorFmt(SFieldUnknownType, {name}, ds);
    }
    // If a setter raises, the half-built field is deleted and the exception passed on, so the
    // caller gets a fully set up field or none.
    try {
        field->SetSize(FSize);
        // A precision of 0 counts as not given and leaves what the field's own class set.
        if (FPrecision > 0) field->SetPrecision(FPrecision);
        field->SetFieldName(name);
        field->SetRequired(Required());
        if (FAttributes.Contains(faReadonly)) field->SetReadOnly(true);
        if (FInternalCalcField) field->SetFieldKind(fkInternalCalc);
        // One class serves several types: it takes the definition's flavour.
        if (auto* blob = dynamic_cast<TBlobField*>(field); blob && FieldTypeFacts(FDataType).Blob)
            blob->SetBlobType(FDataType);
        else if (auto* text = dynamic_cast<TStringField*>(field);
                 text && (FDataType == ftFixedChar || FDataType == ftFixedWideChar))
            text->SetFixedChar(true);
        // Attached only once name, size and kind are in place, so the dataset receives a finished
        // field. The pointer is null when the definition has no dataset.
        field->SetDataSet(ds);
    } catch (...) {
        delete field;
        throw;
    }
    return field;
}

// The owner and FieldNo are not copied: they belong to the definition's place in its list.
void TFieldDef::Assign(const TFieldDef& Source) {
    FName = Source.FName;
    FDataType = Source.FDataType;
    FSize = Source.FSize;
    FPrecision = Source.FPrecision;
    FAttributes = Source.FAttributes;
    FInternalCalcField = Source.FInternalCalcField;
}

TFieldDef* TFieldDefs::Add(const std::string& Name, TFieldType DataType, int Size, bool Required) {
    if (Name.empty()) DatabaseError("Field name missing", FDataSet);
    if (IndexOf(Name) >= 0) DatabaseErrorFmt(SDuplicateFieldName, {Name}, FDataSet);
    return Append(std::make_unique<TFieldDef>(this, Name, DataType, Size, Required, Count() + 1));
}

TFieldDef* TFieldDefs::AddFieldDef() {
    // Unlike Add, this makes no check for a missing or duplicate name; the caller fills in the
    // name and type afterwards.
    return Append(std::make_unique<TFieldDef>(this, "", ftUnknown, 0, false, Count() + 1));
}

TFieldDef* TFieldDefs::Find(const std::string& Name) const {
    int i = IndexOf(Name);
    if (i < 0) DatabaseErrorFmt(SFieldNotFound, {Name}, FDataSet);
    return Items(i);
}

void TFieldDefs::Assign(const TFieldDefs& Source) {
    // Without this test, clearing the list would destroy the definitions about to be copied.
    if (&Source == this) return;
    FItems.clear();
    // Each copy keeps the source's FieldNo and is not renumbered by position.
    for (const auto& d : Source.FItems)
        Append(std::make_unique<TFieldDef>(this, "", ftUnknown, 0, false, d->FieldNo()))->Assign(*d);
}

void TFieldDefs::Update() {
    if (FUpdated || !FDataSet) return;
    FDataSet->InitFieldDefs();
    // Set only after InitFieldDefs returns, so if that raises, the next Update tries again.
    FUpdated = true;
}

}  // namespace Zavolant::Db
