#pragma once
// The library's field classes: one class of its own name for each common
// kind of field, so that code written against the engine's field classes
// finds a class for each and the IDE's fields editor offers these. All but
// three only rename their platform base. ZAVODefaultFieldClasses says which
// class the library's datasets create for each field type.
#include <array>
#include <cstdint>

#include "db/FieldClasses.h"

namespace Zavolant {

// A class that adds nothing to its platform base.
#define ZV_ZAVO_FIELD(Name, Parent)                                    \
    class Name : public Db::Parent {                                   \
        ZV_DECLARE_CLASS(Name)                                         \
    public:                                                            \
        explicit Name(Rtl::TComponent* AOwner) : Db::Parent(AOwner) {} \
    }

ZV_ZAVO_FIELD(TZAVOStringField, TStringField);
ZV_ZAVO_FIELD(TZAVOWideStringField, TWideStringField);
ZV_ZAVO_FIELD(TZAVOSmallintField, TSmallintField);
ZV_ZAVO_FIELD(TZAVOIntegerField, TIntegerField);
ZV_ZAVO_FIELD(TZAVOWordField, TWordField);
ZV_ZAVO_FIELD(TZAVOBooleanField, TBooleanField);

// Takes whatever size a field definition reports: servers give float
// columns a size, which the platform's float field would refuse.
class TZAVOFloatField : public Db::TFloatField {
    ZV_DECLARE_CLASS(TZAVOFloatField)
public:
    explicit TZAVOFloatField(Rtl::TComponent* AOwner) : Db::TFloatField(AOwner) {}
    void CheckTypeSize(int) override {}
};

ZV_ZAVO_FIELD(TZAVOSingleField, TSingleField);
ZV_ZAVO_FIELD(TZAVOCurrencyField, TCurrencyField);
// The exact-decimal class of the library keeps the wide decimal storage; it
// serves ftFMTBcd (ftBCD keeps the platform's TBCDField).
ZV_ZAVO_FIELD(TZAVOBCDField, TFMTBCDField);
ZV_ZAVO_FIELD(TZAVODateField, TDateField);
ZV_ZAVO_FIELD(TZAVOTimeField, TTimeField);

// A server time stamp presented as a date-time field: the internal SQL
// dataset creates it for time-stamp columns.
class TZAVOInternalDateTimeField : public Db::TSQLTimeStampField {
    ZV_DECLARE_CLASS(TZAVOInternalDateTimeField)
public:
    explicit TZAVOInternalDateTimeField(Rtl::TComponent* AOwner);
    // The value as a date-time (AsDateTime).
    Rtl::TDateTime Value() const { return AsDateTime(); }
    void SetValue(Rtl::TDateTime Value) { SetAsDateTime(Value); }
    // A text with blanks or control characters around it is read without them.
    void SetAsString(const std::string& Value) override;

protected:
    int GetDefaultWidth() const override { return 18; }
};

ZV_ZAVO_FIELD(TZAVODateTimeField, TDateTimeField);
ZV_ZAVO_FIELD(TZAVOTimeStampField, TSQLTimeStampField);
ZV_ZAVO_FIELD(TZAVOBytesField, TBytesField);
ZV_ZAVO_FIELD(TZAVOVarBytesField, TVarBytesField);
ZV_ZAVO_FIELD(TZAVOAutoIncField, TAutoIncField);
ZV_ZAVO_FIELD(TZAVOBlobField, TBlobField);
ZV_ZAVO_FIELD(TZAVOMemoField, TMemoField);
ZV_ZAVO_FIELD(TZAVOGraphicField, TGraphicField);
ZV_ZAVO_FIELD(TZAVOFMTBCDField, TFMTBCDField);

#undef ZV_ZAVO_FIELD

// The class the library's datasets create for each field type (nullptr
// where none); applications may replace entries before datasets make fields.
extern Db::TFieldClassTable ZAVODefaultFieldClasses;

// The records a new dataset of the library fetches per packet.
extern std::int32_t ZAVODefaultPacketRecords;

}  // namespace Zavolant
