// TParams as a streamed collection (rtl/Streaming.h): the published
// properties of a parameter and its typed value.
#include "db/Params.h"
#include "rtl/Streaming.h"

namespace Zavolant::Db {

ZV_IMPLEMENT_CLASS(TParam, Rtl::TCollectionItem)
ZV_IMPLEMENT_CLASS(TParams, Rtl::TCollection)

namespace {
// The position of each name has to match the value of its TFieldType enumerator, because the list
// is handed to P.Enum as it stands: "ftUnknown" is entry 0 and "ftSingle" entry 51, the last of
// 52. A new type goes in at the place it has in the enumeration.
std::vector<std::string> FieldTypeIdents() {
    return {"ftUnknown",     "ftString",     "ftSmallint",      "ftInteger",     "ftWord",         "ftBoolean",
            "ftFloat",       "ftCurrency",   "ftBCD",           "ftDate",        "ftTime",         "ftDateTime",
            "ftBytes",       "ftVarBytes",   "ftAutoInc",       "ftBlob",        "ftMemo",         "ftGraphic",
            "ftFmtMemo",     "ftParadoxOle", "ftDBaseOle",      "ftTypedBinary", "ftCursor",       "ftFixedChar",
            "ftWideString",  "ftLargeint",   "ftADT",           "ftArray",       "ftReference",    "ftDataSet",
            "ftOraBlob",     "ftOraClob",    "ftVariant",       "ftInterface",   "ftIDispatch",    "ftGuid",
            "ftTimeStamp",   "ftFMTBcd",     "ftFixedWideChar", "ftWideMemo",    "ftOraTimeStamp", "ftOraInterval",
            "ftLongWord",    "ftShortint",   "ftByte",          "ftExtended",    "ftConnection",   "ftParams",
            "ftStream",      "ftTimeStampOffset", "ftObject",   "ftSingle"};
}
// Checks the last enumerator only: two names swapped inside the list would still compile.
static_assert(ftSingle == 51, "FieldTypeIdents lists every field type");

// The value as it is written: what the text form cannot keep exactly in its
// own kinds becomes text (exact decimals) or a number (dates).
Rtl::Variant ToStreamed(TFieldType Type, const Rtl::Variant& Value) {
    // Empty and null are both written as null, so the difference between them does not survive
    // streaming.
    if (Value.IsNull() || Value.IsEmpty()) return Rtl::Variant::Null();
    switch (Type) {
        case ftDate:
        case ftTime:
        case ftDateTime:
        case ftTimeStamp:
        // A date goes out as its day count, a double: 1.25 is day 1 at six in the morning.
        // FromStreamed builds the TDateTime from the same number.
        case ftOraTimeStamp: return Rtl::Variant(Value.AsDateTime().Value);
        case ftBCD:
        case ftFMTBcd:
        // Text keeps the decimal digits that a binary double would round, as with 0.1.
        case ftCurrency: return Rtl::Variant(Value.AsString());
        default: return Value;
    }
}

// And back: the value in the variant kind the data type stores.
Rtl::Variant FromStreamed(TFieldType Type, const Rtl::Variant& Value) {
    // Null is passed on before the switch, so that no conversion turns it into a zero or an empty
    // text.
    if (Value.IsNull()) return Value;
    switch (Type) {
        case ftSmallint:
        case ftInteger:
        case ftWord:
        case ftAutoInc:
        case ftShortint:
        case ftByte: return Rtl::Variant(Value.AsInteger());
        case ftLargeint:
        // An unsigned 32-bit value reaches 4294967295, beyond the 2147483647 a signed 32-bit
        // integer holds, hence the 64-bit kind for ftLongWord too.
        case ftLongWord: return Rtl::Variant(Value.AsInt64());
        case ftFloat:
        case ftExtended:
        case ftSingle: return Rtl::Variant(Value.AsDouble());
        case ftBoolean: return Rtl::Variant(Value.AsBoolean());
        case ftCurrency: return Rtl::Variant(Value.AsCurrency());
        case ftBCD:
        case ftFMTBcd: return Rtl::Variant(Value.AsBcd());
        case ftDate:
        case ftTime:
        case ftDateTime:
        case ftTimeStamp:
        case ftOraTimeStamp: return Rtl::Variant(Rtl::TDateTime(Value.AsDouble()));
        case ftString:
        case ftFixedChar:
        case ftWideString:
        case ftFixedWideChar:
        case ftMemo:
        case ftFmtMemo:
        case ftWideMemo:
        case ftGuid: return Rtl::Variant(Value.AsString());
        case ftBytes:
        case ftVarBytes:
        case ftBlob:
        case ftGraphic:
        case ftTypedBinary:
        case ftOraBlob: return Rtl::Variant(Value.AsBytes());
        default: return Value;
    }
}
}  // namespace

ZV_PUBLISHED(TParam) {
    P.Property("Name", &TParam::Name, &TParam::SetName);
    // ReadValue converts by this type, so it has to be set before "Value" is read.
    P.Enum("DataType", &TParam::DataType, &TParam::SetDataType, FieldTypeIdents()).NoDefault();
    P.Property("Precision", &TParam::Precision, &TParam::SetPrecision).Default(0);
    P.Property("NumericScale", &TParam::NumericScale, &TParam::SetNumericScale).Default(0);
    P.Enum("ParamType", &TParam::ParamType, &TParam::SetParamType,
           {"ptUnknown", "ptInput", "ptOutput", "ptInputOutput", "ptResult"})
        .NoDefault();
    P.Property("Size", &TParam::Size, &TParam::SetSize).Default(0);
}

void TParam::DefineProperties(Rtl::TFiler* Filer) {
    Rtl::TCollectionItem::DefineProperties(Filer);
    // The last argument tells whether there is anything to write. A null that was given explicitly
    // is written and comes back bound; a null never given is left out, and the parameter stays
    // unbound on reading. An unbound parameter that holds a value is written too, and is bound
    // once read.
    Filer->DefineProperty(
        "Value", [this](Rtl::TReader& Reader) { ReadValue(Reader); },
        [this](Rtl::TWriter& Writer) { WriteValue(Writer); }, FBound || !IsNull());
}

void TParam::ReadValue(Rtl::TReader& Reader) {
    Rtl::Variant v = Reader.ReadVariant();
    try {
        // Only the conversion stands inside the try: its failure is reported with the parameter's
        // name, while an error in reading the stream itself passes through unchanged.
        FValue = FromStreamed(FDataType, v);
    } catch (const Rtl::Exception& e) {
        Reader.Error("Invalid value for parameter " + FName + ": " + e.Message());
    }
    FBound = true;
}

void TParam::WriteValue(Rtl::TWriter& Writer) const { Writer.WriteVariant(ToStreamed(FDataType, FValue)); }

}  // namespace Zavolant::Db
