/*
 * Gives the library's field classes their class records and sets up the table from which its
 * datasets pick a class for each field type. Most of the classes only carry a name of their own;
 * the code here that changes behaviour belongs to TZAVOInternalDateTimeField, which reports itself
 * as a date-time and trims text before parsing. The table and the packet size are writable
 * globals, so a change to either is seen by the whole process.
 */
#include "dbtables/ZAVOFieldClasses.h"

#include "rtl/SysUtils.h"
#include "rtl/TypInfo.h"

namespace Zavolant {

// The second argument has to name the same base as the class declaration in the header. Two bases
// serve twice: TFMTBCDField for TZAVOBCDField and TZAVOFMTBCDField, TSQLTimeStampField for
// TZAVOInternalDateTimeField and TZAVOTimeStampField.
ZV_IMPLEMENT_CLASS(TZAVOStringField, Db::TStringField)
ZV_IMPLEMENT_CLASS(TZAVOWideStringField, Db::TWideStringField)
ZV_IMPLEMENT_CLASS(TZAVOSmallintField, Db::TSmallintField)
ZV_IMPLEMENT_CLASS(TZAVOIntegerField, Db::TIntegerField)
ZV_IMPLEMENT_CLASS(TZAVOWordField, Db::TWordField)
ZV_IMPLEMENT_CLASS(TZAVOBooleanField, Db::TBooleanField)
ZV_IMPLEMENT_CLASS(TZAVOFloatField, Db::TFloatField)
ZV_IMPLEMENT_CLASS(TZAVOSingleField, Db::TSingleField)
ZV_IMPLEMENT_CLASS(TZAVOCurrencyField, Db::TCurrencyField)
ZV_IMPLEMENT_CLASS(TZAVOBCDField, Db::TFMTBCDField)
ZV_IMPLEMENT_CLASS(TZAVODateField, Db::TDateField)
ZV_IMPLEMENT_CLASS(TZAVOTimeField, Db::TTimeField)
ZV_IMPLEMENT_CLASS(TZAVOInternalDateTimeField, Db::TSQLTimeStampField)
ZV_IMPLEMENT_CLASS(TZAVODateTimeField, Db::TDateTimeField)
ZV_IMPLEMENT_CLASS(TZAVOTimeStampField, Db::TSQLTimeStampField)
ZV_IMPLEMENT_CLASS(TZAVOBytesField, Db::TBytesField)
ZV_IMPLEMENT_CLASS(TZAVOVarBytesField, Db::TVarBytesField)
ZV_IMPLEMENT_CLASS(TZAVOAutoIncField, Db::TAutoIncField)
ZV_IMPLEMENT_CLASS(TZAVOBlobField, Db::TBlobField)
ZV_IMPLEMENT_CLASS(TZAVOMemoField, Db::TMemoField)
ZV_IMPLEMENT_CLASS(TZAVOGraphicField, Db::TGraphicField)
ZV_IMPLEMENT_CLASS(TZAVOFMTBCDField, Db::TFMTBCDField)

TZAVOInternalDateTimeField::TZAVOInternalDateTimeField(Rtl::TComponent* AOwner) : Db::TSQLTimeStampField(AOwner) {
    // Has to follow the base constructor, whose own choice of data type it replaces; the storage
    // stays that of a time stamp.
    SetDataType(Db::ftDateTime);
}

void TZAVOInternalDateTimeField::SetAsString(const std::string& Value) {
    // Only the ends are trimmed, so the blank between date and time survives. A text of nothing
    // but blanks reaches the base as an empty string.
    Db::TSQLTimeStampField::SetAsString(Rtl::Trim(Value));
}

// Entries are found by position, so their order must be that of the field types named beside them;
// one entry added or dropped in the middle would shift each later type to a wrong class. ftBCD and
// ftFMTBcd differ on purpose: the first keeps the platform's class, the second takes
// TZAVOBCDField. TZAVOInternalDateTimeField and TZAVOFMTBCDField have no entry and are not created
// through this table.
Db::TFieldClassTable ZAVODefaultFieldClasses = {
    nullptr,                                  // ftUnknown
    TZAVOStringField::StaticClass(),          // ftString
    TZAVOSmallintField::StaticClass(),        // ftSmallint
    TZAVOIntegerField::StaticClass(),         // ftInteger
    TZAVOWordField::StaticClass(),            // ftWord
    TZAVOBooleanField::StaticClass(),         // ftBoolean
    TZAVOFloatField::StaticClass(),           // ftFloat
    TZAVOCurrencyField::StaticClass(),        // ftCurrency
    Db::TBCDField::StaticClass(),             // ftBCD
    TZAVODateField::StaticClass(),            // ftDate
    TZAVOTimeField::StaticClass(),            // ftTime
    TZAVODateTimeField::StaticClass(),        // ftDateTime
    TZAVOBytesField::StaticClass(),           // ftBytes
    TZAVOVarBytesField::StaticClass(),        // ftVarBytes
    TZAVOAutoIncField::StaticClass(),         // ftAutoInc
    TZAVOBlobField::StaticClass(),            // ftBlob
    TZAVOMemoField::StaticClass(),            // ftMemo
    TZAVOGraphicField::StaticClass(),         // ftGraphic
    TZAVOBlobField::StaticClass(),            // ftFmtMemo
    TZAVOBlobField::StaticClass(),            // ftParadoxOle
    TZAVOBlobField::StaticClass(),            // ftDBaseOle
    TZAVOBlobField::StaticClass(),            // ftTypedBinary
    nullptr,                                  // ftCursor
    TZAVOStringField::StaticClass(),          // ftFixedChar
    TZAVOWideStringField::StaticClass(),      // ftWideString
    Db::TLargeintField::StaticClass(),        // ftLargeint
    Db::TADTField::StaticClass(),             // ftADT
    Db::TArrayField::StaticClass(),           // ftArray
    Db::TReferenceField::StaticClass(),       // ftReference
    Db::TDataSetField::StaticClass(),         // ftDataSet
    Db::TBlobField::StaticClass(),            // ftOraBlob
    Db::TMemoField::StaticClass(),            // ftOraClob
    Db::TVariantField::StaticClass(),         // ftVariant
    Db::TInterfaceField::StaticClass(),       // ftInterface
    Db::TIDispatchField::StaticClass(),       // ftIDispatch
    TZAVOBytesField::StaticClass(),           // ftGuid
    TZAVOTimeStampField::StaticClass(),       // ftTimeStamp
    TZAVOBCDField::StaticClass(),             // ftFMTBcd
    Db::TWideStringField::StaticClass(),      // ftFixedWideChar
    Db::TWideMemoField::StaticClass(),        // ftWideMemo
    TZAVOTimeStampField::StaticClass(),       // ftOraTimeStamp
    TZAVOStringField::StaticClass(),          // ftOraInterval
    Db::TLongWordField::StaticClass(),        // ftLongWord
    Db::TShortintField::StaticClass(),        // ftShortint
    Db::TByteField::StaticClass(),            // ftByte
    Db::TExtendedField::StaticClass(),        // ftExtended
    nullptr,                                  // ftConnection
    nullptr,                                  // ftParams
    nullptr,                                  // ftStream
    TZAVOTimeStampField::StaticClass(),       // ftTimeStampOffset
    nullptr,                                  // ftObject
    TZAVOSingleField::StaticClass(),          // ftSingle
};

// At 100, a result of 250 records takes three packets: 100, 100 and 50.
std::int32_t ZAVODefaultPacketRecords = 100;

// --- published properties

// The constructor sets the width to 18; as the default it is not written.
ZV_PUBLISHED(TZAVOInternalDateTimeField) {
    using T = TZAVOInternalDateTimeField;
    // Must stay equal to GetDefaultWidth. If new fields started at 20 while this still said 18, a
    // width set to 18 would not be written and would come back as 20.
    P.Property("DisplayWidth", &T::DisplayWidth, &T::SetDisplayWidth).Default(18);
}

}  // namespace Zavolant
