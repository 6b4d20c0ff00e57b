// Variant, interface and object-type fields.
#include "db/FieldClasses.h"

namespace Zavolant::Db {

using Rtl::Variant;

// The second argument is the base class, and the chain matters further down: TADTField,
// TArrayField, TDataSetField and, through it, TReferenceField descend from TObjectField and
// inherit its GetText.
ZV_IMPLEMENT_CLASS(TVariantField, TField)
ZV_IMPLEMENT_CLASS(TInterfaceField, TField)
ZV_IMPLEMENT_CLASS(TIDispatchField, TInterfaceField)
ZV_IMPLEMENT_CLASS(TObjectField, TField)
ZV_IMPLEMENT_CLASS(TADTField, TObjectField)
ZV_IMPLEMENT_CLASS(TArrayField, TObjectField)
ZV_IMPLEMENT_CLASS(TDataSetField, TObjectField)
ZV_IMPLEMENT_CLASS(TReferenceField, TDataSetField)

TVariantField::TVariantField(Rtl::TComponent* AOwner) : TField(AOwner) { SetDataType(ftVariant); }

// Reads go through the variant's own conversions; null reads as zero or "".
std::string TVariantField::GetAsString() const { return Value().AsString(); }
std::int32_t TVariantField::GetAsInteger() const {
    // The value is fetched once into a local, so the null test and the conversion work on the same
    // variant.
    Variant v = Value();
    return v.IsNull() ? 0 : v.AsInteger();
}
std::int64_t TVariantField::GetAsLargeInt() const {
    Variant v = Value();
    return v.IsNull() ? 0 : v.AsInt64();
}
double TVariantField::GetAsFloat() const {
    Variant v = Value();
    return v.IsNull() ? 0.0 : v.AsDouble();
}
bool TVariantField::GetAsBoolean() const {
    Variant v = Value();
    // The short circuit keeps AsBoolean from running on a null, which therefore reads as false.
    return !v.IsNull() && v.AsBoolean();
}
Rtl::TDateTime TVariantField::GetAsDateTime() const {
    Variant v = Value();
    return v.IsNull() ? Rtl::TDateTime() : v.AsDateTime();
}
Rtl::TBcd TVariantField::GetAsBCD() const {
    Variant v = Value();
    return v.IsNull() ? Rtl::TBcd() : v.AsBcd();
}
Rtl::TCurrency TVariantField::GetAsCurrency() const {
    Variant v = Value();
    return v.IsNull() ? Rtl::TCurrency() : v.AsCurrency();
}

TInterfaceField::TInterfaceField(Rtl::TComponent* AOwner) : TField(AOwner) { SetDataType(ftInterface); }
// The base constructor has already set ftInterface by now; the later call wins, so the field ends
// up as ftIDispatch.
TIDispatchField::TIDispatchField(Rtl::TComponent* AOwner) : TInterfaceField(AOwner) { SetDataType(ftIDispatch); }

std::string TObjectField::GetText(bool DisplayText) const {
    // A handler in OnGetText comes first, even for a null field, and the placeholders below are
    // then not used.
    if (OnGetText) return TField::GetText(DisplayText);
    if (IsNull()) return "";
    switch (DataType()) {
        case ftADT: return "(ADT)";
        case ftArray: return "(Array)";
        case ftDataSet: return "(DataSet)";
        case ftReference: return "(Reference)";
        // Catches an object field whose type is none of the four above, for example ftObject.
        default: return "(Object)";
    }
}

TADTField::TADTField(Rtl::TComponent* AOwner) : TObjectField(AOwner) { SetDataType(ftADT); }
TArrayField::TArrayField(Rtl::TComponent* AOwner) : TObjectField(AOwner) { SetDataType(ftArray); }
TDataSetField::TDataSetField(Rtl::TComponent* AOwner) : TObjectField(AOwner) { SetDataType(ftDataSet); }
// The constructors run from the base down, so ftDataSet is set first and then replaced. GetText
// therefore shows "(Reference)".
TReferenceField::TReferenceField(Rtl::TComponent* AOwner) : TDataSetField(AOwner) { SetDataType(ftReference); }

}  // namespace Zavolant::Db
