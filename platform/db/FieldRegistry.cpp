// The field-type table, the type names and the registration hook.
#include "db/FieldClasses.h"

namespace Zavolant::Db {

namespace {
// Looked up by ordinal, so the order must be that of TFieldType: ftLargeint is 25 and entry 25 is
// "Largeint". The array bound makes the compiler reject a name too many, but a missing one would
// leave a null pointer at the end, and two swapped names would go unnoticed.
const char* const TypeNames[FieldTypeCount] = {
    "Unknown", "String", "SmallInt", "Integer", "Word", "Boolean", "Float", "Currency", "BCD", "Date", "Time",
    "DateTime", "Bytes", "VarBytes", "AutoInc", "Blob", "Memo", "Graphic", "FmtMemo", "ParadoxOle", "DBaseOle",
    "TypedBinary", "Cursor", "FixedChar", "WideString", "Largeint", "ADT", "Array", "Reference", "DataSet",
    "OraBlob", "OraClob", "Variant", "Interface", "IDispatch", "Guid", "TimeStamp", "FMTBcd", "FixedWideChar",
    "WideMemo", "OraTimeStamp", "OraInterval", "LongWord", "Shortint", "Byte", "Extended", "Connection", "Params",
    "Stream", "TimeStampOffset", "Object", "Single"};
}  // namespace

const char* FieldTypeName(TFieldType Type) {
    int i = static_cast<int>(Type);
    // The range test lets a number from outside the enumeration, such as -1 or 52, come back as
    // "Unknown" instead of reading past the table. The result points to a string literal, so the
    // caller must not free it.
    return i >= 0 && i < FieldTypeCount ? TypeNames[i] : "Unknown";
}

// Indexed by the type's ordinal, so each row must stay in its place; the compiler does not check
// the names at the right. A nullptr marks a type that has no field class, and
// TFieldDef::CreateField raises an error when it is given one. Several types share a class, as
// ftFmtMemo and ftTypedBinary share TBlobField, and CreateField then sets the exact blob type on
// the new field. The table is not const, so an entry replaced at run time applies to later
// lookups.
TFieldClassTable DefaultFieldClasses = {
    nullptr,                           // ftUnknown
    TStringField::StaticClass(),       // ftString
    TSmallintField::StaticClass(),     // ftSmallint
    TIntegerField::StaticClass(),      // ftInteger
    TWordField::StaticClass(),         // ftWord
    TBooleanField::StaticClass(),      // ftBoolean
    TFloatField::StaticClass(),        // ftFloat
    TCurrencyField::StaticClass(),     // ftCurrency
    TBCDField::StaticClass(),          // ftBCD
    TDateField::StaticClass(),         // ftDate
    TTimeField::StaticClass(),         // ftTime
    TDateTimeField::StaticClass(),     // ftDateTime
    TBytesField::StaticClass(),        // ftBytes
    TVarBytesField::StaticClass(),     // ftVarBytes
    TAutoIncField::StaticClass(),      // ftAutoInc
    TBlobField::StaticClass(),         // ftBlob
    TMemoField::StaticClass(),         // ftMemo
    TGraphicField::StaticClass(),      // ftGraphic
    TBlobField::StaticClass(),         // ftFmtMemo
    TBlobField::StaticClass(),         // ftParadoxOle
    TBlobField::StaticClass(),         // ftDBaseOle
    TBlobField::StaticClass(),         // ftTypedBinary
    nullptr,                           // ftCursor
    TStringField::StaticClass(),       // ftFixedChar
    TWideStringField::StaticClass(),   // ftWideString
    TLargeintField::StaticClass(),     // ftLargeint
    TADTField::StaticClass(),          // ftADT
    TArrayField::StaticClass(),        // ftArray
    TReferenceField::StaticClass(),    // ftReference
    TDataSetField::StaticClass(),      // ftDataSet
    TBlobField::StaticClass(),         // ftOraBlob
    TMemoField::StaticClass(),         // ftOraClob
    TVariantField::StaticClass(),      // ftVariant
    TInterfaceField::StaticClass(),    // ftInterface
    TIDispatchField::StaticClass(),    // ftIDispatch
    TGuidField::StaticClass(),         // ftGuid
    TSQLTimeStampField::StaticClass(), // ftTimeStamp
    TFMTBCDField::StaticClass(),       // ftFMTBcd
    TWideStringField::StaticClass(),   // ftFixedWideChar
    TWideMemoField::StaticClass(),     // ftWideMemo
    TSQLTimeStampField::StaticClass(), // ftOraTimeStamp
    TStringField::StaticClass(),       // ftOraInterval
    TLongWordField::StaticClass(),     // ftLongWord
    TShortintField::StaticClass(),     // ftShortint
    TByteField::StaticClass(),         // ftByte
    TExtendedField::StaticClass(),     // ftExtended
    nullptr,                           // ftConnection
    nullptr,                           // ftParams
    TBlobField::StaticClass(),         // ftStream
    TSQLTimeStampField::StaticClass(), // ftTimeStampOffset
    nullptr,                           // ftObject
    TSingleField::StaticClass(),       // ftSingle
};

// Holds one handler: assigning another replaces the first. The span does not own its elements, so
// a handler that needs the classes after it returns must copy them.
std::function<void(std::span<const TFieldClass> FieldClasses)> RegisterFieldsProc;

void RegisterFields(std::span<const TFieldClass> FieldClasses) {
    // The hook starts out empty and must be assigned before the first registration. Calling an
    // empty std::function would throw std::bad_function_call, so the test raises a component error
    // in its place.
    if (!RegisterFieldsProc) throw Rtl::EComponentError("Invalid field registration");
    RegisterFieldsProc(FieldClasses);
}

}  // namespace Zavolant::Db
