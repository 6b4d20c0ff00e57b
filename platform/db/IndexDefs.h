#pragma once
// Index definitions of a dataset: name, ";"-separated key fields and options.
#include <memory>
#include <string>
#include <vector>

#include "db/DefCollection.h"
#include "db/FieldTypes.h"

namespace Zavolant::Db {

class TDataSet;
class TIndexDefs;

class TIndexDef {
public:
    TIndexDef(TIndexDefs* AOwner, const std::string& AName, const std::string& AFields, TIndexOptions AOptions);

    TIndexDefs* Collection() const { return FOwner; }
    int Index() const;
    const std::string& Name() const { return FName; }
    void SetName(const std::string& Value) { FName = Value; }
    const std::string& Fields() const { return FFields; }
    void SetFields(const std::string& Value) { FFields = Value; }
    const std::string& DescFields() const { return FDescFields; }
    void SetDescFields(const std::string& Value) { FDescFields = Value; }
    const std::string& CaseInsFields() const { return FCaseInsFields; }
    void SetCaseInsFields(const std::string& Value) { FCaseInsFields = Value; }
    TIndexOptions Options() const { return FOptions; }
    void SetOptions(TIndexOptions Value) { FOptions = Value; }
    const std::string& Expression() const { return FExpression; }
    void SetExpression(const std::string& Value) { FExpression = Value; }
    const std::string& Source() const { return FSource; }
    void SetSource(const std::string& Value) { FSource = Value; }
    int GroupingLevel() const { return FGroupingLevel; }
    void SetGroupingLevel(int Value) { FGroupingLevel = Value; }
    void Assign(const TIndexDef& Source);

private:
    TIndexDefs* FOwner;
    std::string FName, FFields, FDescFields, FCaseInsFields, FExpression, FSource;
    TIndexOptions FOptions;
    int FGroupingLevel = 0;
};

class TIndexDefs : public TDefCollection<TIndexDef> {
public:
    explicit TIndexDefs(TDataSet* ADataSet) : TDefCollection(ADataSet) {}

    TIndexDef* Add(const std::string& Name, const std::string& Fields, TIndexOptions Options);
    // A definition whose fields are filled in afterwards.
    TIndexDef* Add(const std::string& Name, TIndexOptions Options) { return Add(Name, "", Options); }
    TIndexDef* AddIndexDef();
    // Names compare ignoring ASCII case. IndexOf gives -1; FindIndex nullptr;
    // Find raises "Index '%s' not found" with the dataset as component.
    TIndexDef* FindIndex(const std::string& Name) const;
    TIndexDef* Find(const std::string& Name) const;
    // The first index whose leading fields are the given ones (ignoring
    // case), nullptr when none; a case-insensitive request wants
    // ixCaseInsensitive or the fields among CaseInsFields.
    TIndexDef* GetIndexForFields(const std::string& Fields, bool CaseInsensitive) const;
    // As GetIndexForFields (case-sensitive first), raising "No index for fields '%s'".
    TIndexDef* FindIndexForFields(const std::string& Fields) const;
    void Assign(const TIndexDefs& Source);
    // Asks the dataset to refresh the definitions (TDataSet::UpdateIndexDefs).
    void Update();
};

}  // namespace Zavolant::Db
