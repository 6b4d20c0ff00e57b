#pragma once
// Field definitions: the columns a dataset's cursor offers, from which its
// default fields are created.
#include <memory>
#include <string>
#include <vector>

#include "db/DefCollection.h"
#include "db/FieldTypes.h"
#include "rtl/Component.h"

namespace Zavolant::Db {

class TDataSet;
class TField;
class TFieldDefs;
using TFieldClass = Rtl::TClass;

class TFieldDef {
public:
    TFieldDef(TFieldDefs* AOwner, const std::string& AName, TFieldType ADataType, int ASize, bool ARequired,
              int AFieldNo);

    TFieldDefs* Collection() const { return FOwner; }
    int Index() const;
    const std::string& Name() const { return FName; }
    void SetName(const std::string& Value) { FName = Value; }
    TFieldType DataType() const { return FDataType; }
    void SetDataType(TFieldType Value) { FDataType = Value; }
    int Size() const { return FSize; }
    void SetSize(int Value) { FSize = Value; }
    int Precision() const { return FPrecision; }
    void SetPrecision(int Value) { FPrecision = Value; }
    int FieldNo() const { return FFieldNo; }
    void SetFieldNo(int Value) { FFieldNo = Value; }
    TFieldAttributes Attributes() const { return FAttributes; }
    void SetAttributes(TFieldAttributes Value) { FAttributes = Value; }
    bool Required() const { return FAttributes.Contains(faRequired); }
    void SetRequired(bool Value);
    bool InternalCalcField() const { return FInternalCalcField; }
    void SetInternalCalcField(bool Value) { FInternalCalcField = Value; }
    // The class the owning dataset chooses for this type (GetFieldClass).
    TFieldClass FieldClass() const;
    // Creates the field of this definition in the owning dataset. A type
    // without a class raises "Field '%s' is of an unknown type". A blob class
    // takes the definition's blob type; a string class of a fixed-width type is FixedChar.
    TField* CreateField(Rtl::TComponent* Owner, const std::string& FieldName = "");
    void Assign(const TFieldDef& Source);

private:
    TFieldDefs* FOwner;
    std::string FName;
    TFieldType FDataType;
    int FSize;
    int FPrecision = 0;
    int FFieldNo;
    TFieldAttributes FAttributes;
    bool FInternalCalcField = false;
};

class TFieldDefs : public TDefCollection<TFieldDef> {
public:
    explicit TFieldDefs(TDataSet* ADataSet) : TDefCollection(ADataSet) {}

    // Adds a definition; its FieldNo is its 1-based position.
    TFieldDef* Add(const std::string& Name, TFieldType DataType, int Size = 0, bool Required = false);
    TFieldDef* AddFieldDef();
    // Names compare ignoring ASCII case; IndexOf gives -1, Find raises
    // "Field '%s' not found" with the dataset as component.
    TFieldDef* Find(const std::string& Name) const;
    void Assign(const TFieldDefs& Source);
    // Asks the dataset for its definitions unless they are up to date.
    void Update();
};

}  // namespace Zavolant::Db
