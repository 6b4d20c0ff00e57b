#pragma once
// Parameters of a statement: named, typed values. TParams keeps them in
// order; ParseSQL derives them from ":name" markers and turns the text into
// the positional form drivers bind ("?").
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "db/FieldTypes.h"
#include "db/SqlText.h"
#include "rtl/Component.h"
#include "rtl/TypInfo.h"
#include "rtl/Variant.h"

namespace Zavolant::Db {

class TField;
class TParams;

// Parameters stream as a collection: each item with its Name, DataType,
// ParamType, Precision, NumericScale and Size, and its value (when it has
// one, null included) under "Value", typed by DataType: dates as their day
// count, exact decimals and currency as text, blobs in hex.
class TParam : public Rtl::TCollectionItem {
    ZV_DECLARE_CLASS(TParam)
public:
    explicit TParam(TParams* AOwner = nullptr, const std::string& AName = "", TParamType AParamType = ptUnknown);

    TParams* Collection() const { return FOwner; }
    int Index() const;
    const std::string& Name() const { return FName; }
    void SetName(const std::string& Value);
    TFieldType DataType() const { return FDataType; }
    // Changes the type only; the value stays as it is (a null stays null).
    void SetDataType(TFieldType Value) { FDataType = Value; }
    TParamType ParamType() const { return FParamType; }
    void SetParamType(TParamType Value) { FParamType = Value; }
    int Size() const { return FSize; }
    void SetSize(int Value) { FSize = Value; }
    int Precision() const { return FPrecision; }
    void SetPrecision(int Value) { FPrecision = Value; }
    int NumericScale() const { return FNumericScale; }
    void SetNumericScale(int Value) { FNumericScale = Value; }
    // True once a value (null included) was given.
    bool Bound() const { return FBound; }
    void SetBound(bool Value) { FBound = Value; }

    const Rtl::Variant& Value() const { return FValue; }
    // Sets the value; an unknown DataType is taken from the variant's kind.
    void SetValue(const Rtl::Variant& Value);
    bool IsNull() const { return FValue.IsNull() || FValue.IsEmpty(); }
    void Clear() { FValue = Rtl::Variant::Null(); }

    std::string AsString() const { return FValue.AsString(); }
    void SetAsString(const std::string& Value) { SetTyped(ftString, Value); }
    std::int32_t AsInteger() const { return FValue.AsInteger(); }
    void SetAsInteger(std::int32_t Value) { SetTyped(ftInteger, Value); }
    std::int64_t AsLargeInt() const { return FValue.AsInt64(); }
    void SetAsLargeInt(std::int64_t Value) { SetTyped(ftLargeint, Value); }
    double AsFloat() const { return FValue.AsDouble(); }
    void SetAsFloat(double Value) { SetTyped(ftFloat, Value); }
    Rtl::TCurrency AsCurrency() const { return FValue.AsCurrency(); }
    void SetAsCurrency(Rtl::TCurrency Value) { SetTyped(ftCurrency, Value); }
    Rtl::TBcd AsBCD() const { return FValue.AsBcd(); }
    void SetAsBCD(const Rtl::TBcd& Value) { SetTyped(ftBCD, Value); }
    Rtl::TBcd AsFMTBCD() const { return FValue.AsBcd(); }
    void SetAsFMTBCD(const Rtl::TBcd& Value) { SetTyped(ftFMTBcd, Value); }
    bool AsBoolean() const { return FValue.AsBoolean(); }
    void SetAsBoolean(bool Value) { SetTyped(ftBoolean, Value); }
    Rtl::TDateTime AsDateTime() const { return FValue.AsDateTime(); }
    void SetAsDateTime(Rtl::TDateTime Value) { SetTyped(ftDateTime, Value); }
    void SetAsDate(Rtl::TDateTime Value) { SetTyped(ftDate, Value); }
    void SetAsTime(Rtl::TDateTime Value) { SetTyped(ftTime, Value); }
    Rtl::TSQLTimeStamp AsSQLTimeStamp() const;
    void SetAsSQLTimeStamp(const Rtl::TSQLTimeStamp& Value);
    Rtl::TBytes AsBytes() const { return FValue.AsBytes(); }
    void SetAsBytes(const Rtl::TBytes& Value) { SetTyped(ftVarBytes, Value); }
    void SetAsBlob(const Rtl::TBytes& Value) { SetTyped(ftBlob, Value); }
    // As above, taking the bytes over instead of copying them.
    void SetAsBytes(Rtl::TBytes&& Value) { SetTyped(ftVarBytes, std::move(Value)); }
    void SetAsBlob(Rtl::TBytes&& Value) { SetTyped(ftBlob, std::move(Value)); }
    std::string AsMemo() const { return FValue.AsString(); }
    void SetAsMemo(const std::string& Value) { SetTyped(ftMemo, Value); }

    // Full copy: name, types, size, value and bound state.
    void Assign(const TParam& Source);
    // The field's current value and data type; the parameter takes the field's name.
    void AssignField(const TField* Field);
    // The given value with the field's data type (and size).
    void AssignFieldValue(const TField* Field, const Rtl::Variant& Value);
    void AssignFieldValue(const TField* Field, Rtl::Variant&& Value);
    bool IsEqual(const TParam& Other) const;

    void DefineProperties(Rtl::TFiler* Filer) override;

private:
    friend class TParams;
    void ReadValue(Rtl::TReader& Reader);
    void WriteValue(Rtl::TWriter& Writer) const;
    void NameChanged();
    void SetTyped(TFieldType Type, Rtl::Variant Value);

    TParams* FOwner;
    std::string FName;
    TFieldType FDataType = ftUnknown;
    TParamType FParamType;
    int FSize = 0, FPrecision = 0, FNumericScale = 0;
    bool FBound = false;
    Rtl::Variant FValue = Rtl::Variant::Null();
};

class TParams : public Rtl::TCollection {
    ZV_DECLARE_CLASS(TParams)
public:
    // Owner names the component in errors ("Name: Parameter 'X' not found").
    explicit TParams(Rtl::TComponent* AOwner = nullptr) : FOwner(AOwner) {}
    TParams(const TParams&) = delete;
    TParams& operator=(const TParams&) = delete;

    Rtl::TComponent* Owner() const { return FOwner; }
    int Count() const override { return static_cast<int>(FItems.size()); }
    TParam* Items(int Index) const;
    Rtl::TCollectionItem* GetItem(int Index) const override { return Items(Index); }
    Rtl::TCollectionItem* AddItem() override { return AddParameter(); }
    TParam* operator[](int Index) const { return Items(Index); }
    TParam* AddParameter();
    void AddParam(std::unique_ptr<TParam> Value);
    void RemoveParam(TParam* Value);
    TParam* CreateParam(TFieldType FldType, const std::string& ParamName, TParamType ParamType);
    // Names compare ignoring ASCII case.
    TParam* FindParam(const std::string& Value) const;
    // Raises "Parameter '%s' not found" with the owner as component.
    TParam* ParamByName(const std::string& Value) const;
    void Clear() override;
    void Assign(const TParams& Source);
    // For each source parameter, the one of the same name here takes its value and type.
    void AssignValues(const TParams& Source);
    bool IsEqual(const TParams& Other) const;
    // Values of one name, or of several ";"-separated names (a variant array).
    Rtl::Variant ParamValues(const std::string& ParamNames) const;
    void SetParamValues(const std::string& ParamNames, const Rtl::Variant& Value);

    // Scans the text for ":name" and ':"quoted name"' markers outside quoted
    // texts, quoted identifiers and comments, and returns it with "?" in
    // their place ("::" stands for a literal colon). With DoCreate the list
    // is rebuilt: one parameter per name (case ignored), in order of first
    // appearance. Names holds, per "?", the name it binds: "" for a "?" the
    // text held already, a positional marker that no parameter is made for.
    // BackslashEscapes: the server reads a backslash inside a quoted text as
    // escaping the next character ('it\'s' is one text), as MariaDB does by
    // default; the standard rule knows only doubled quotes.
    std::string ParseSQL(const std::string& SQL, bool DoCreate, std::vector<std::string>* Names = nullptr,
                         bool BackslashEscapes = false);

    auto begin() const { return FItems.begin(); }
    auto end() const { return FItems.end(); }

private:
    friend class TParam;
    // Long lists find names through an index by folded name, made when first
    // needed and dropped when a parameter comes, goes or is renamed.
    void Changed() { FIndex.clear(); }

    Rtl::TComponent* FOwner;
    std::vector<std::unique_ptr<TParam>> FItems;
    mutable std::unordered_map<std::string, int> FIndex;  // folded name -> first index
};

// The one table a SELECT names ("" when none or several): the first FROM
// outside quotes and parentheses followed by a single table reference.
std::string GetTableNameFromSQL(const std::string& SQL);


}  // namespace Zavolant::Db
