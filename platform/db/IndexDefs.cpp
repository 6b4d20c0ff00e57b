/*
 * Keeps the index definitions of a dataset and finds one by name or by its leading key fields.
 * FindIndex and GetIndexForFields answer nullptr when nothing fits; Find and FindIndexForFields
 * build on them and raise an error instead. The definitions belong to the collection, so pointers
 * handed out earlier dangle once Assign has replaced the items.
 */
#include "db/IndexDefs.h"

#include "db/DataSet.h"
#include "rtl/Classes.h"
#include "rtl/SysUtils.h"

namespace Zavolant::Db {

namespace {
// Does the ";"-list Fields start with the ";"-list Wanted (names ignoring case)?
bool LeadingFieldsMatch(const std::string& Fields, const std::string& Wanted) {
    auto have = Rtl::SplitNames(Fields), want = Rtl::SplitNames(Wanted);
    // An empty list of wanted fields matches no index, although it would trivially be a prefix.
    if (want.empty() || want.size() > have.size()) return false;
    // Order counts: "A;B;C" starts with "a;b", but not with "B" or "B;A".
    for (size_t i = 0; i < want.size(); ++i)
        if (!Rtl::SameText(have[i], want[i])) return false;
    return true;
}
}  // namespace

TIndexDef::TIndexDef(TIndexDefs* AOwner, const std::string& AName, const std::string& AFields,
                     TIndexOptions AOptions)
    : FOwner(AOwner), FName(AName), FFields(AFields), FOptions(AOptions) {}

int TIndexDef::Index() const { return DefIndex(FOwner, this); }

// FOwner is left alone, so the copy stays in its own collection.
void TIndexDef::Assign(const TIndexDef& Source) {
    FName = Source.FName;
    FFields = Source.FFields;
    FDescFields = Source.FDescFields;
    FCaseInsFields = Source.FCaseInsFields;
    FExpression = Source.FExpression;
    FSource = Source.FSource;
    FOptions = Source.FOptions;
    FGroupingLevel = Source.FGroupingLevel;
}

TIndexDef* TIndexDefs::Add(const std::string& Name, const std::string& Fields, TIndexOptions Options) {
    return Append(std::make_unique<TIndexDef>(this, Name, Fields, Options));
}

TIndexDef* TIndexDefs::AddIndexDef() { return Add("", "", {}); }

TIndexDef* TIndexDefs::FindIndex(const std::string& Name) const {
    int i = IndexOf(Name);
    return i < 0 ? nullptr : FItems[static_cast<size_t>(i)].get();
}

TIndexDef* TIndexDefs::Find(const std::string& Name) const {
    TIndexDef* def = FindIndex(Name);
    if (!def) DatabaseErrorFmt("Index '%s' not found", {Name}, FDataSet);
    return def;
}

TIndexDef* TIndexDefs::GetIndexForFields(const std::string& Fields, bool CaseInsensitive) const {
    for (const auto& def : FItems) {
        if (def->Options().Contains(ixExpression)) continue;
        if (!LeadingFieldsMatch(def->Fields(), Fields)) continue;
        bool caseIns = def->Options().Contains(ixCaseInsensitive) ||
                       (!def->CaseInsFields().empty() && LeadingFieldsMatch(def->CaseInsFields(), Fields));
        // The match is exact both ways: a case-sensitive request passes over a case-insensitive
        // index, which is why FindIndexForFields asks twice.
        if (caseIns == CaseInsensitive) return def.get();
    }
    return nullptr;
}

TIndexDef* TIndexDefs::FindIndexForFields(const std::string& Fields) const {
    TIndexDef* def = GetIndexForFields(Fields, false);
    if (!def) def = GetIndexForFields(Fields, true);
    if (!def) DatabaseErrorFmt("No index for fields '%s'", {Fields}, FDataSet);
    return def;
}

void TIndexDefs::Assign(const TIndexDefs& Source) {
    // Without this test, clear() would destroy the very items to be copied.
    if (&Source == this) return;
    FItems.clear();
    for (const auto& d : Source.FItems) Add("", "", {})->Assign(*d);
}

void TIndexDefs::Update() {
    if (FDataSet) FDataSet->UpdateIndexDefs();
}

}  // namespace Zavolant::Db
