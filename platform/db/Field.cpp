/*
 * Carries typed reads and writes between callers and a dataset, and keeps the dataset's ordered
 * field list with its name index. A read of a common kind tries the published column, then the
 * row's cell, then the class's virtual getter; the flags in FDirectReads decide whether the first
 * two may be used at all. A write through SetValue is converted by the class and then handed to
 * the dataset by SetData. List membership changes through SetDataSet or the destructor, and
 * TFields then brings positions and names up to date before it tells the dataset.
 */
#include "db/Field.h"

#include <algorithm>

#include "db/DBConsts.h"
#include "db/DataSet.h"
#include "rtl/SysUtils.h"
#include "rtl/TypInfo.h"

namespace Zavolant::Db {

using Rtl::Variant;

ZV_IMPLEMENT_CLASS(TField, Rtl::TComponent)

TField::TField(Rtl::TComponent* AOwner) : Rtl::TComponent(AOwner) {}

// The list holds plain pointers, so a field must take itself out before its memory goes. Unlike
// SetDataSet, this does not ask for a closed dataset.
TField::~TField() {
    if (FDataSet) FDataSet->FFields->Remove(this);
}

void TField::SetDataSet(TDataSet* ADataSet) {
    if (ADataSet == FDataSet) return;
    // Both datasets are checked before either list is touched, so an open one stops the move while
    // the field is still in its old place.
    if (FDataSet) FDataSet->CheckInactive();
    if (ADataSet) ADataSet->CheckInactive();
    // Remove clears FDataSet and Add sets it again, so the pointer is not assigned here. Add
    // expects a field that is in no other list, hence the order.
    if (FDataSet) FDataSet->FFields->Remove(this);
    if (ADataSet) ADataSet->FFields->Add(this);
}

void TField::SetFieldName(const std::string& Value) {
    // A change of case alone, such as "id" to "ID", skips the search, since the only match
    // expected would be this field.
    if (FDataSet && !Rtl::SameText(Value, FFieldName)) {
        TField* other = FDataSet->FindField(Value);
        if (other && other != this) DatabaseErrorFmt(SDuplicateFieldName, {Value}, FDataSet);
    }
    FFieldName = Value;
    // The index keeps its own copies of the names, so without a rebuild the field would still be
    // found under the old one.
    if (FDataSet) FDataSet->FFields->Rehash();
}

void TField::SetFieldKind(TFieldKind Value) {
    // Setting the same kind again returns before the check, so it is allowed on an open dataset.
    if (Value == FFieldKind) return;
    if (FDataSet) FDataSet->CheckInactive();
    FFieldKind = Value;
}

void TField::SetIndex(int Value) {
    if (FDataSet) FDataSet->FFields->Move(FIndex, Value);
}

void TField::SetSize(int Value) {
    if (FDataSet) FDataSet->CheckInactive();
    // The check is virtual and runs before the store: a refused size leaves FSize as it was.
    CheckTypeSize(Value);
    FSize = Value;
}

// The base rule takes only 0, except for blobs. Classes whose size means something override it.
void TField::CheckTypeSize(int Value) {
    if (Value != 0 && !IsBlob()) DatabaseError(SInvalidFieldSize);
}

void TField::SetLookupDataSet(TDataSet* Value) {
    FLookupDataSet = Value;
}

// Calculated and lookup fields are refused whatever the dataset's state; for the kinds left, the
// dataset has the last word.
bool TField::CanModify() const {
    if (FReadOnly || !FDataSet) return false;
    if (FFieldKind != fkData && FFieldKind != fkInternalCalc) return false;
    return FDataSet->CanModify();
}

void TField::AccessError(const char* TypeName) const {
    DatabaseErrorFmt("Cannot access field '%s' as type %s", {DisplayName(), std::string(TypeName)});
}

void TField::RangeError(const std::string& Value, const std::string& Min, const std::string& Max) const {
    DatabaseErrorFmt("%s is not a valid value for field '%s'. The allowed range is %s to %s",
                     {Value, DisplayName(), Min, Max});
}

// --- raw access

bool TField::GetData(Variant& V) const {
    if (!FDataSet) DatabaseErrorFmt(SDataSetMissing, {DisplayName()});
    V = FDataSet->GetFieldValue(this);
    // Null and Empty both count as no value, but V is passed on as the dataset gave it, so a
    // caller that hands it further must settle on one form, as GetAsVariant does.
    return !V.IsNull() && !V.IsEmpty();
}

// Does no conversion. SetValue converts first; any other caller must bring a value already of the
// field's kind.
void TField::SetData(const Variant& V) {
    if (!FDataSet) DatabaseErrorFmt(SDataSetMissing, {DisplayName()});
    FDataSet->SetFieldValue(this, V);
}

void TField::Validate(const Variant&) {
    if (OnValidate) OnValidate(this);
}

// Boolean and both integer kinds share Int, and Double and DateTime share Float, so Kind alone
// tells how to read the number. Text is copied out into a string of its own. Absent ends up as
// Null.
Variant TFieldValueRef::ToVariant() const {
    switch (Kind) {
        case Null: return Variant::Null();
        case Boolean: return Variant(Int != 0);
        case Int32: return Variant(static_cast<std::int32_t>(Int));
        case Int64: return Variant(Int);
        case Double: return Variant(Float);
        case DateTime: return Variant(Rtl::TDateTime(Float));
        case Text: return Variant(std::string(Str));
        case Other: return *Var;
        case Absent: break;
    }
    return Variant::Null();
}

// --- the readers: straight from the row's cell where the class allows it

// Each reader first takes a value of its own kind from the dataset's column
// (nulls read as the kind's zero, as below), then any cell, then the getter;
// the first is kept apart so that it needs no stack frame.

std::string TField::AsString() const {
    std::uint32_t slot = 0;
    if (FDirectReads & drString) {
        // The column is used only when its kind is exactly Text. A column of another kind falls to
        // the cell, whose AsString does the conversion.
        if (const TCellColumn* col = CursorColumn(slot); col && col->Kind == TFieldValueRef::Text)
            return col->IsNull(slot) ? std::string() : std::string(col->TextOf(slot));
    }
    return AsStringFromCell();
}

// The flag is tested again because this is reached both when the flag is missing and when the
// column did not fit.
std::string TField::AsStringFromCell() const {
    TFieldValueRef scratch;
    if (FDirectReads & drString)
        if (const TFieldValueRef* c = CursorCell(scratch)) return c->IsNull() ? std::string() : c->AsString();
    return GetAsString();
}

std::string_view TField::AsStringView(std::string& Scratch) const {
    std::uint32_t slot = 0;
    if (FDirectReads & drString) {
        if (const TCellColumn* col = CursorColumn(slot); col && col->Kind == TFieldValueRef::Text)
            return col->IsNull(slot) ? std::string_view() : col->TextOf(slot);
    }
    // A text cell reads unchanged where the class reads strings directly; a
    // blob's bytes are its text whatever the class (see TBlobField).
    TFieldValueRef scratch;
    if ((FDirectReads & drString) || IsBlob()) {
        if (const TFieldValueRef* c = CursorCell(scratch)) {
            std::string_view view;
            // A null gives an empty view, as AsString gives an empty string.
            if (c->IsNull()) return view;
            if (c->Kind == TFieldValueRef::Text && (FDirectReads & drString)) return c->Str;
            // If the variant has no content to show in place, control drops to the copying path
            // below.
            if (c->Kind == TFieldValueRef::Other && IsBlob() && c->Var->ContentView(view)) return view;
        }
    }
    // Scratch belongs to the caller, who must keep it alive and unchanged while using the view.
    // The lower-case scratch above is only a local cell.
    Scratch = AsString();
    return Scratch;
}

std::int32_t TField::AsInteger() const {
    std::uint32_t slot = 0;
    if (FDirectReads & drInteger) {
        // An Int64 column is not narrowed here; it goes on to the cell's AsInteger.
        if (const TCellColumn* col = CursorColumn(slot); col && col->Kind == TFieldValueRef::Int32)
            return col->IsNull(slot) ? 0 : static_cast<std::int32_t>(col->Int[slot]);
    }
    return AsIntegerFromCell();
}

std::int32_t TField::AsIntegerFromCell() const {
    TFieldValueRef scratch;
    if (FDirectReads & drInteger)
        if (const TFieldValueRef* c = CursorCell(scratch)) return c->IsNull() ? 0 : c->AsInteger();
    return GetAsInteger();
}

std::int64_t TField::AsLargeInt() const {
    std::uint32_t slot = 0;
    if (FDirectReads & drLargeInt) {
        // Two column kinds qualify, because widening 32 bits to 64 loses nothing. The cast on the
        // Int32 branch keeps the low 32 bits with their sign: a slot holding 4294967295 reads as
        // -1, the same as AsInteger gives.
        if (const TCellColumn* col = CursorColumn(slot)) {
            if (col->Kind == TFieldValueRef::Int64) return col->IsNull(slot) ? 0 : col->Int[slot];
            if (col->Kind == TFieldValueRef::Int32)
                return col->IsNull(slot) ? 0 : static_cast<std::int32_t>(col->Int[slot]);
        }
    }
    return AsLargeIntFromCell();
}

std::int64_t TField::AsLargeIntFromCell() const {
    TFieldValueRef scratch;
    if (FDirectReads & drLargeInt)
        if (const TFieldValueRef* c = CursorCell(scratch)) return c->IsNull() ? 0 : c->AsInt64();
    return GetAsLargeInt();
}

double TField::AsFloat() const {
    std::uint32_t slot = 0;
    if (FDirectReads & drFloat) {
        if (const TCellColumn* col = CursorColumn(slot); col && col->Kind == TFieldValueRef::Double)
            return col->IsNull(slot) ? 0.0 : col->Float[slot];
    }
    return AsFloatFromCell();
}

double TField::AsFloatFromCell() const {
    TFieldValueRef scratch;
    if (FDirectReads & drFloat)
        if (const TFieldValueRef* c = CursorCell(scratch)) return c->IsNull() ? 0.0 : c->AsDouble();
    return GetAsFloat();
}

Rtl::TDateTime TField::AsDateTime() const {
    std::uint32_t slot = 0;
    if (FDirectReads & drDateTime) {
        // Dates lie in the same Float array as doubles, so the kind test is what keeps a plain
        // number from being read as a date.
        if (const TCellColumn* col = CursorColumn(slot); col && col->Kind == TFieldValueRef::DateTime)
            return col->IsNull(slot) ? Rtl::TDateTime() : Rtl::TDateTime(col->Float[slot]);
    }
    return AsDateTimeFromCell();
}

Rtl::TDateTime TField::AsDateTimeFromCell() const {
    TFieldValueRef scratch;
    if (FDirectReads & drDateTime)
        if (const TFieldValueRef* c = CursorCell(scratch)) return c->IsNull() ? Rtl::TDateTime() : c->AsDateTime();
    return GetAsDateTime();
}

bool TField::AsBoolean() const {
    std::uint32_t slot = 0;
    if (FDirectReads & drBoolean) {
        if (const TCellColumn* col = CursorColumn(slot); col && col->Kind == TFieldValueRef::Boolean)
            return col->IsNull(slot) ? false : col->Int[slot] != 0;
    }
    return AsBooleanFromCell();
}

bool TField::AsBooleanFromCell() const {
    TFieldValueRef scratch;
    if (FDirectReads & drBoolean)
        if (const TFieldValueRef* c = CursorCell(scratch)) return c->IsNull() ? false : c->AsBoolean();
    return GetAsBoolean();
}

bool TField::IsNull() const {
    TFieldValueRef ref;
    // The in-place reference answers without fetching a variant; GetData is the fallback and
    // raises when the field has no dataset.
    if (ReadRef(ref)) return ref.IsNull();
    Variant v;
    return !GetData(v);
}

// The base class has no storage kind, so it passes only nulls and refuses any other value. A class
// that can be written overrides this.
Variant TField::ConvertValue(const Variant& V) const {
    if (V.IsNull() || V.IsEmpty()) return Variant::Null();
    AccessError("Variant");
}

void TField::SetValue(const Variant& V) {
    // Nulls bypass ConvertValue and are stored through Clear, so Empty reaches the dataset as
    // Null.
    if (V.IsNull() || V.IsEmpty()) {
        Clear();
        return;
    }
    SetData(ConvertValue(V));
}

// --- base accessors: a class that holds no such kind refuses it

Variant TField::GetAsVariant() const {
    TFieldValueRef ref;
    if (ReadRef(ref)) return ref.ToVariant();
    Variant v;
    // The result is ignored because v is returned either way; only Empty is turned into Null, so
    // callers meet a single form of no value.
    GetData(v);
    if (v.IsEmpty()) return Variant::Null();
    return v;
}

// AccessError does not return, which is why these getters need no return statement.
std::string TField::GetAsString() const { AccessError("String"); }
std::int32_t TField::GetAsInteger() const { AccessError("Integer"); }
std::int64_t TField::GetAsLargeInt() const { AccessError("LargeInt"); }
double TField::GetAsFloat() const { AccessError("Float"); }
Rtl::TCurrency TField::GetAsCurrency() const { AccessError("Currency"); }
Rtl::TBcd TField::GetAsBCD() const { AccessError("BCD"); }
Rtl::TDateTime TField::GetAsDateTime() const { AccessError("DateTime"); }
Rtl::TSQLTimeStamp TField::GetAsSQLTimeStamp() const { AccessError("SQLTimeStamp"); }
bool TField::GetAsBoolean() const { AccessError("Boolean"); }
Rtl::TBytes TField::GetAsBytes() const { AccessError("Bytes"); }

void TField::SetAsString(const std::string&) { AccessError("String"); }
void TField::SetAsInteger(std::int32_t) { AccessError("Integer"); }
void TField::SetAsLargeInt(std::int64_t) { AccessError("LargeInt"); }
void TField::SetAsFloat(double) { AccessError("Float"); }
void TField::SetAsCurrency(Rtl::TCurrency) { AccessError("Currency"); }
void TField::SetAsBCD(const Rtl::TBcd&) { AccessError("BCD"); }
void TField::SetAsDateTime(Rtl::TDateTime) { AccessError("DateTime"); }
void TField::SetAsSQLTimeStamp(const Rtl::TSQLTimeStamp&) { AccessError("SQLTimeStamp"); }
void TField::SetAsBoolean(bool) { AccessError("Boolean"); }
void TField::SetAsBytes(const Rtl::TBytes&) { AccessError("Bytes"); }

std::string TField::GetText(bool DisplayText) const {
    // A handler replaces the text entirely: it starts from an empty string, and if it sets nothing
    // the result is empty. The cast is there because the event takes a non-const sender.
    if (OnGetText) {
        std::string text;
        OnGetText(const_cast<TField*>(this), text, DisplayText);
        return text;
    }
    return GetAsString();
}

void TField::SetText(const std::string& Value) {
    // With a handler set, SetAsString is not called, so the handler itself must store the value.
    if (OnSetText)
        OnSetText(this, Value);
    else
        SetAsString(Value);
}

// --- other versions of the record

Variant TField::OldValue() const {
    if (!FDataSet) DatabaseErrorFmt(SDataSetMissing, {DisplayName()});
    return FDataSet->GetStateFieldValue(dsOldValue, this);
}

Variant TField::NewValue() const {
    if (!FDataSet) DatabaseErrorFmt(SDataSetMissing, {DisplayName()});
    return FDataSet->GetStateFieldValue(dsNewValue, this);
}

void TField::SetNewValue(const Variant& Value) {
    if (!FDataSet) DatabaseErrorFmt(SDataSetMissing, {DisplayName()});
    // The value goes over as given, without ConvertValue.
    FDataSet->SetStateFieldValue(dsNewValue, this, Value);
}

Variant TField::CurValue() const {
    if (!FDataSet) DatabaseErrorFmt(SDataSetMissing, {DisplayName()});
    return FDataSet->GetStateFieldValue(dsCurValue, this);
}

// --- TFields

TField* TFields::Fields(int Index) const {
    // The test comes before the cast to size_t, which would turn -1 into a huge index.
    if (Index < 0 || Index >= Count()) Rtl::ListIndexError(Index);
    return FList[static_cast<size_t>(Index)];
}

size_t TFields::NameHash::operator()(std::string_view Name) const noexcept {
    // FNV-1a over the upper-cased bytes.
    std::uint64_t h = 14695981039346656037ull;
    for (char c : Name) {
        // Must fold case the way NameEqual does: "Id" and "ID" have to give the same hash, or the
        // map would miss equal names.
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        // The cast to unsigned char keeps bytes above 127 from being sign-extended into the upper
        // bits. The product is meant to wrap at 64 bits.
        h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    }
    return static_cast<size_t>(h);
}

bool TFields::NameEqual::operator()(std::string_view A, std::string_view B) const noexcept {
    return Rtl::SameText(A, B);
}

TField* TFields::FindField(const std::string& FieldName) const {
    auto it = FByName.find(std::string_view(FieldName));
    return it == FByName.end() ? nullptr : it->second;
}

TField* TFields::FieldByName(const std::string& FieldName) const {
    TField* f = FindField(FieldName);
    if (!f) DatabaseErrorFmt(SFieldNotFound, {FieldName}, FDataSet);
    return f;
}

// Pass 1 or more: unbound fields carry 0 and non-data kinds -1, so those numbers would return the
// first such field. The search is linear.
TField* TFields::FieldByNumber(int FieldNo) const {
    for (TField* f : FList)
        if (f->FFieldNo == FieldNo) return f;
    return nullptr;
}

void TFields::Add(TField* Field) {
    // Checked before anything changes. Unnamed fields are exempt, so several may share a list; the
    // index then knows only the first of them.
    if (!Field->FFieldName.empty() && FindField(Field->FFieldName))
        DatabaseErrorFmt(SDuplicateFieldName, {Field->FFieldName}, FDataSet);
    Field->FDataSet = FDataSet;
    FList.push_back(Field);
    Field->FIndex = Count() - 1;
    Rehash();
    // Comes last, so the dataset is told only once list, positions and names agree.
    FDataSet->FieldListChanged();
}

// Detaches the field without deleting it; a field that is not in the list is ignored.
void TFields::Remove(TField* Field) {
    auto it = std::find(FList.begin(), FList.end(), Field);
    if (it == FList.end()) return;
    FList.erase(it);
    Field->FDataSet = nullptr;
    Field->FIndex = -1;
    Reindex();
    // The index holds plain pointers too, and the caller may be the field's destructor, so the
    // entry must go now.
    Rehash();
    FDataSet->FieldListChanged();
}

void TFields::Move(int CurIndex, int NewIndex) {
    if (CurIndex < 0 || CurIndex >= Count()) return;
    // The check above has ruled out an empty list, so the upper bound is at least 0, as std::clamp
    // requires. In a list of four, a NewIndex of 9 becomes 3.
    NewIndex = std::clamp(NewIndex, 0, Count() - 1);
    if (CurIndex == NewIndex) return;
    TField* f = FList[static_cast<size_t>(CurIndex)];
    FList.erase(FList.begin() + CurIndex);
    // NewIndex is the final position, counted after the erase: moving A from 0 to 2 in A B C D
    // leaves B C D, then gives B C A D. Named fields keep their index entries, which hold
    // pointers, not positions.
    FList.insert(FList.begin() + NewIndex, f);
    Reindex();
    FDataSet->FieldListChanged();
}

// IndexOf and SetIndex trust FIndex without searching, so this must follow any removal or
// reordering.
void TFields::Reindex() {
    for (size_t i = 0; i < FList.size(); ++i) FList[i]->FIndex = static_cast<int>(i);
}

void TFields::Rehash() {
    FByName.clear();
    // The first field of a name wins, as a sequential search would find it.
    for (TField* f : FList) FByName.emplace(f->FFieldName, f);
}

// --- published properties

// A field placed at design time: its name in the dataset, how it shows and
// whether it takes nulls. DisplayWidth is written only when it was set.
ZV_PUBLISHED(TField) {
    using T = TField;
    P.Property("FieldName", &T::FieldName, &T::SetFieldName);
    // DisplayLabel falls back to the field name, so an unset label compares equal and is not
    // stored. A label set to exactly the field name is not stored either.
    P.Property("DisplayLabel", &T::DisplayLabel, &T::SetDisplayLabel)
        .Stored([](const T& f) { return f.DisplayLabel() != f.FieldName(); });
    P.Property("DisplayWidth", &T::DisplayWidth, &T::SetDisplayWidth).Stored(&T::IsDisplayWidthStored);
    // The defaults here and below match the member initialisers in the class; change both
    // together.
    P.Property("ReadOnly", &T::ReadOnly, &T::SetReadOnly).Default(false);
    P.Property("Required", &T::Required, &T::SetRequired).Default(false);
    P.Property("Size", &T::Size, &T::SetSize).Default(0);
    P.Property("Visible", &T::Visible, &T::SetVisible).Default(true);
}

}  // namespace Zavolant::Db
