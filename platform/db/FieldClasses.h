#pragma once
// The field family: one class per kind of value, each converting variants to
// its own storage kind (text, 32/64-bit integer, double, exact decimal,
// boolean, date-time, bytes). Object-type classes are thin: they exist so
// that code and tables can name them.
#include <array>
#include <functional>
#include <span>

#include "db/Field.h"

namespace Zavolant::Db {

// Declaration helpers, undefined again at the end of this header.
// The accessors every class that converts between all number kinds overrides.
#define ZV_NUMBER_FIELD_SETTERS                              \
    void SetAsString(const std::string& Value) override;     \
    void SetAsInteger(std::int32_t Value) override;          \
    void SetAsLargeInt(std::int64_t Value) override;         \
    void SetAsFloat(double Value) override;                  \
    void SetAsBCD(const Rtl::TBcd& Value) override;          \
    void SetAsCurrency(Rtl::TCurrency Value) override;
#define ZV_NUMBER_FIELD_GETTERS                              \
    std::string GetAsString() const override;                \
    std::int32_t GetAsInteger() const override;              \
    std::int64_t GetAsLargeInt() const override;             \
    double GetAsFloat() const override;                      \
    Rtl::TCurrency GetAsCurrency() const override;           \
    Rtl::TBcd GetAsBCD() const override;
// A class that differs from its parent only in what its constructor sets
// (data type, size, range, precision) and, for the second form, its width.
#define ZV_FIELD_SUBCLASS(Name, Parent)                      \
    class Name : public Parent {                             \
        ZV_DECLARE_CLASS(Name)                               \
    public:                                                  \
        explicit Name(Rtl::TComponent* AOwner);              \
    }
#define ZV_FIELD_SUBCLASS_WIDTH(Name, Parent, Width)         \
    class Name : public Parent {                             \
        ZV_DECLARE_CLASS(Name)                               \
    public:                                                  \
        explicit Name(Rtl::TComponent* AOwner);              \
    protected:                                               \
        int GetDefaultWidth() const override { return Width; } \
    }

// --- text

class TStringField : public TField {
    ZV_DECLARE_CLASS(TStringField)
public:
    explicit TStringField(Rtl::TComponent* AOwner);
    void CheckTypeSize(int Value) override;
    bool FixedChar() const { return FFixedChar; }
    void SetFixedChar(bool Value);
    ZV_NUMBER_FIELD_SETTERS
    void SetAsDateTime(Rtl::TDateTime Value) override;
    void SetAsBoolean(bool Value) override;
    Rtl::Variant ConvertValue(const Rtl::Variant& V) const override;

protected:
    int GetDefaultWidth() const override { return Size() > 0 ? Size() : 20; }
    ZV_NUMBER_FIELD_GETTERS
    Rtl::TDateTime GetAsDateTime() const override;
    Rtl::TSQLTimeStamp GetAsSQLTimeStamp() const override;
    bool GetAsBoolean() const override;
    Rtl::TBytes GetAsBytes() const override;

private:
    bool FFixedChar = false;
};

ZV_FIELD_SUBCLASS(TWideStringField, TStringField);
ZV_FIELD_SUBCLASS(TGuidField, TStringField);

// --- numbers

class TNumericField : public TField {
    ZV_DECLARE_CLASS(TNumericField)
public:
    explicit TNumericField(Rtl::TComponent* AOwner) : TField(AOwner) {}
    const std::string& DisplayFormat() const { return FDisplayFormat; }
    void SetDisplayFormat(const std::string& Value) { FDisplayFormat = Value; }
    const std::string& EditFormat() const { return FEditFormat; }
    void SetEditFormat(const std::string& Value) { FEditFormat = Value; }

private:
    std::string FDisplayFormat;
    std::string FEditFormat;
};

// 32-bit integers, checked against the class's range on every write.
class TIntegerField : public TNumericField {
    ZV_DECLARE_CLASS(TIntegerField)
public:
    explicit TIntegerField(Rtl::TComponent* AOwner);
    std::int64_t MinValue() const { return FMinValue; }
    void SetMinValue(std::int64_t Value) { FMinValue = Value; }
    std::int64_t MaxValue() const { return FMaxValue; }
    void SetMaxValue(std::int64_t Value) { FMaxValue = Value; }
    ZV_NUMBER_FIELD_SETTERS
    Rtl::Variant ConvertValue(const Rtl::Variant& V) const override;

protected:
    // The range the storage kind admits (MinValue/MaxValue may narrow it).
    void SetRange(std::int64_t Min, std::int64_t Max);
    std::int64_t CheckRange(std::int64_t Value) const;
    int GetDefaultWidth() const override { return 11; }
    ZV_NUMBER_FIELD_GETTERS

private:
    std::int64_t FMinRange, FMaxRange;
    std::int64_t FMinValue = 0, FMaxValue = 0;
};

ZV_FIELD_SUBCLASS_WIDTH(TSmallintField, TIntegerField, 6);
ZV_FIELD_SUBCLASS_WIDTH(TShortintField, TIntegerField, 4);
ZV_FIELD_SUBCLASS_WIDTH(TWordField, TIntegerField, 5);
ZV_FIELD_SUBCLASS_WIDTH(TByteField, TIntegerField, 3);
ZV_FIELD_SUBCLASS(TAutoIncField, TIntegerField);

// 64-bit integers (TLongWordField keeps 0..4294967295 in the same storage).
class TLargeintField : public TNumericField {
    ZV_DECLARE_CLASS(TLargeintField)
public:
    explicit TLargeintField(Rtl::TComponent* AOwner);
    ZV_NUMBER_FIELD_SETTERS
    Rtl::Variant ConvertValue(const Rtl::Variant& V) const override;

protected:
    void SetRange(std::int64_t Min, std::int64_t Max) { FMinRange = Min; FMaxRange = Max; }
    int GetDefaultWidth() const override { return 15; }
    ZV_NUMBER_FIELD_GETTERS

private:
    std::int64_t FMinRange, FMaxRange;
};

ZV_FIELD_SUBCLASS_WIDTH(TLongWordField, TLargeintField, 10);

// Binary floating point; TCurrencyField shows money but keeps a double.
class TFloatField : public TNumericField {
    ZV_DECLARE_CLASS(TFloatField)
public:
    explicit TFloatField(Rtl::TComponent* AOwner);
    bool Currency() const { return FCurrency; }
    void SetCurrency(bool Value) { FCurrency = Value; }
    double MinValue() const { return FMinValue; }
    void SetMinValue(double Value) { FMinValue = Value; }
    double MaxValue() const { return FMaxValue; }
    void SetMaxValue(double Value) { FMaxValue = Value; }
    ZV_NUMBER_FIELD_SETTERS
    Rtl::Variant ConvertValue(const Rtl::Variant& V) const override;

protected:
    // Single-precision classes round every stored value to a float.
    void SetSinglePrecision(bool Value) { FSingle = Value; }
    int GetDefaultWidth() const override { return 10; }
    ZV_NUMBER_FIELD_GETTERS

private:
    double Checked(double Value) const;
    bool FCurrency = false;
    bool FSingle = false;
    double FMinValue = 0, FMaxValue = 0;
};

ZV_FIELD_SUBCLASS(TCurrencyField, TFloatField);
ZV_FIELD_SUBCLASS(TSingleField, TFloatField);
ZV_FIELD_SUBCLASS(TExtendedField, TFloatField);

// Exact decimals (TBcd storage). Size is the number of decimals, Precision
// the number of digits; values are kept exactly as given.
class TCustomBcdField : public TNumericField {
    ZV_DECLARE_CLASS(TCustomBcdField)
public:
    explicit TCustomBcdField(Rtl::TComponent* AOwner);
    void CheckTypeSize(int Value) override;
    ZV_NUMBER_FIELD_SETTERS
    Rtl::Variant ConvertValue(const Rtl::Variant& V) const override;

protected:
    void SetMaxScale(int Value) { FMaxScale = Value; }
    int GetDefaultWidth() const override { return Precision() > 0 ? Precision() + 2 : 10; }
    ZV_NUMBER_FIELD_GETTERS

private:
    int FMaxScale = 32;
};

ZV_FIELD_SUBCLASS(TBCDField, TCustomBcdField);
ZV_FIELD_SUBCLASS(TFMTBCDField, TCustomBcdField);

// --- boolean

class TBooleanField : public TField {
    ZV_DECLARE_CLASS(TBooleanField)
public:
    explicit TBooleanField(Rtl::TComponent* AOwner);
    // "True;False": the texts AsString gives and SetAsString accepts (case ignored).
    const std::string& DisplayValues() const { return FDisplayValues; }
    void SetDisplayValues(const std::string& Value);
    void SetAsString(const std::string& Value) override;
    void SetAsInteger(std::int32_t Value) override;
    void SetAsBoolean(bool Value) override;
    Rtl::Variant ConvertValue(const Rtl::Variant& V) const override;

protected:
    int GetDefaultWidth() const override { return 5; }
    std::string GetAsString() const override;
    std::int32_t GetAsInteger() const override;
    std::int64_t GetAsLargeInt() const override;
    bool GetAsBoolean() const override;

private:
    std::string FDisplayValues = "True;False";
    std::string FTrue = "True", FFalse = "False";
};

// --- date and time (TDateTime storage)

class TDateTimeField : public TField {
    ZV_DECLARE_CLASS(TDateTimeField)
public:
    explicit TDateTimeField(Rtl::TComponent* AOwner);
    const std::string& DisplayFormat() const { return FDisplayFormat; }
    void SetDisplayFormat(const std::string& Value) { FDisplayFormat = Value; }
    void SetAsString(const std::string& Value) override;
    void SetAsFloat(double Value) override;
    void SetAsDateTime(Rtl::TDateTime Value) override;
    void SetAsSQLTimeStamp(const Rtl::TSQLTimeStamp& Value) override;
    Rtl::Variant ConvertValue(const Rtl::Variant& V) const override;

protected:
    // Keeps the part of the value the class stores (date, time or both).
    virtual Rtl::TDateTime Normalize(Rtl::TDateTime Value) const { return Value; }
    virtual std::string FormatValue(Rtl::TDateTime Value) const;
    int GetDefaultWidth() const override { return 19; }
    std::string GetAsString() const override;
    double GetAsFloat() const override;
    Rtl::TDateTime GetAsDateTime() const override;
    Rtl::TSQLTimeStamp GetAsSQLTimeStamp() const override;

private:
    std::string FDisplayFormat;
};

class TDateField : public TDateTimeField {
    ZV_DECLARE_CLASS(TDateField)
public:
    explicit TDateField(Rtl::TComponent* AOwner);
protected:
    Rtl::TDateTime Normalize(Rtl::TDateTime Value) const override;
    std::string FormatValue(Rtl::TDateTime Value) const override;
    int GetDefaultWidth() const override { return 10; }
};

class TTimeField : public TDateTimeField {
    ZV_DECLARE_CLASS(TTimeField)
public:
    explicit TTimeField(Rtl::TComponent* AOwner);
protected:
    Rtl::TDateTime Normalize(Rtl::TDateTime Value) const override;
    std::string FormatValue(Rtl::TDateTime Value) const override;
    int GetDefaultWidth() const override { return 12; }
};

// A server time stamp. Its value is held as a date-time with milliseconds;
// AsSQLTimeStamp gives the exact parts.
class TSQLTimeStampField : public TField {
    ZV_DECLARE_CLASS(TSQLTimeStampField)
public:
    explicit TSQLTimeStampField(Rtl::TComponent* AOwner);
    void SetAsString(const std::string& Value) override;
    void SetAsFloat(double Value) override;
    void SetAsDateTime(Rtl::TDateTime Value) override;
    void SetAsSQLTimeStamp(const Rtl::TSQLTimeStamp& Value) override;
    Rtl::Variant ConvertValue(const Rtl::Variant& V) const override;

protected:
    int GetDefaultWidth() const override { return 23; }
    std::string GetAsString() const override;
    double GetAsFloat() const override;
    Rtl::TDateTime GetAsDateTime() const override;
    Rtl::TSQLTimeStamp GetAsSQLTimeStamp() const override;
};

// --- bytes and blobs (TBytes storage; memo classes keep text)

class TBinaryField : public TField {
    ZV_DECLARE_CLASS(TBinaryField)
public:
    explicit TBinaryField(Rtl::TComponent* AOwner);
    void CheckTypeSize(int Value) override;
    void SetAsString(const std::string& Value) override;
    void SetAsBytes(const Rtl::TBytes& Value) override;
    Rtl::Variant ConvertValue(const Rtl::Variant& V) const override;

protected:
    std::string GetAsString() const override;
    Rtl::TBytes GetAsBytes() const override;
};

ZV_FIELD_SUBCLASS(TBytesField, TBinaryField);
ZV_FIELD_SUBCLASS(TVarBytesField, TBytesField);

class TBlobField : public TField {
    ZV_DECLARE_CLASS(TBlobField)
public:
    explicit TBlobField(Rtl::TComponent* AOwner);
    bool IsBlob() const override { return true; }
    void CheckTypeSize(int Value) override;
    TBlobType BlobType() const { return DataType(); }
    void SetBlobType(TBlobType Value) { SetDataType(Value); }
    // Blob byte count of the current record.
    int BlobSize() const;
    void SetAsString(const std::string& Value) override;
    void SetAsBytes(const Rtl::TBytes& Value) override;
    Rtl::Variant ConvertValue(const Rtl::Variant& V) const override;

protected:
    std::string GetAsString() const override;
    Rtl::TBytes GetAsBytes() const override;
    std::string GetText(bool DisplayText) const override;
};

class TMemoField : public TBlobField {
    ZV_DECLARE_CLASS(TMemoField)
public:
    explicit TMemoField(Rtl::TComponent* AOwner);
    Rtl::Variant ConvertValue(const Rtl::Variant& V) const override;
protected:
    std::string GetText(bool DisplayText) const override;
};

ZV_FIELD_SUBCLASS(TWideMemoField, TMemoField);
ZV_FIELD_SUBCLASS(TGraphicField, TBlobField);

// --- variants, interfaces and object types

class TVariantField : public TField {
    ZV_DECLARE_CLASS(TVariantField)
public:
    explicit TVariantField(Rtl::TComponent* AOwner);
    void SetAsString(const std::string& Value) override { SetValue(Value); }
    void SetAsInteger(std::int32_t Value) override { SetValue(Value); }
    void SetAsLargeInt(std::int64_t Value) override { SetValue(Value); }
    void SetAsFloat(double Value) override { SetValue(Value); }
    void SetAsBoolean(bool Value) override { SetValue(Value); }
    void SetAsDateTime(Rtl::TDateTime Value) override { SetValue(Value); }
    void SetAsBCD(const Rtl::TBcd& Value) override { SetValue(Value); }
    void SetAsCurrency(Rtl::TCurrency Value) override { SetValue(Value); }
    Rtl::Variant ConvertValue(const Rtl::Variant& V) const override { return V; }

protected:
    std::string GetAsString() const override;
    std::int32_t GetAsInteger() const override;
    std::int64_t GetAsLargeInt() const override;
    double GetAsFloat() const override;
    bool GetAsBoolean() const override;
    Rtl::TDateTime GetAsDateTime() const override;
    Rtl::TBcd GetAsBCD() const override;
    Rtl::TCurrency GetAsCurrency() const override;
};

class TInterfaceField : public TField {
    ZV_DECLARE_CLASS(TInterfaceField)
public:
    explicit TInterfaceField(Rtl::TComponent* AOwner);
    Rtl::Variant ConvertValue(const Rtl::Variant& V) const override { return V; }
};

ZV_FIELD_SUBCLASS(TIDispatchField, TInterfaceField);

class TObjectField : public TField {
    ZV_DECLARE_CLASS(TObjectField)
public:
    explicit TObjectField(Rtl::TComponent* AOwner) : TField(AOwner) {}
    void CheckTypeSize(int) override {}
    Rtl::Variant ConvertValue(const Rtl::Variant& V) const override { return V; }

protected:
    // A grid shows what kind of value the field holds, "(Array)" or "(ADT)"
    // (nothing for a null), since the value itself has no text.
    std::string GetText(bool DisplayText) const override;
};

ZV_FIELD_SUBCLASS(TADTField, TObjectField);
ZV_FIELD_SUBCLASS(TArrayField, TObjectField);

class TDataSetField : public TObjectField {
    ZV_DECLARE_CLASS(TDataSetField)
public:
    explicit TDataSetField(Rtl::TComponent* AOwner);
    TDataSet* NestedDataSet() const { return nullptr; }
};

ZV_FIELD_SUBCLASS(TReferenceField, TDataSetField);

// --- field classes per type

using TFieldClassTable = std::array<TFieldClass, FieldTypeCount>;
// The platform's class for each field type (nullptr where none). Datasets
// take their fields' classes from it unless GetFieldClass says otherwise.
extern TFieldClassTable DefaultFieldClasses;

// Hands field classes to the host's fields editor through RegisterFieldsProc;
// without a host raises EComponentError "Invalid field registration".
void RegisterFields(std::span<const TFieldClass> FieldClasses);
extern std::function<void(std::span<const TFieldClass> FieldClasses)> RegisterFieldsProc;

#undef ZV_NUMBER_FIELD_SETTERS
#undef ZV_NUMBER_FIELD_GETTERS
#undef ZV_FIELD_SUBCLASS
#undef ZV_FIELD_SUBCLASS_WIDTH

}  // namespace Zavolant::Db
