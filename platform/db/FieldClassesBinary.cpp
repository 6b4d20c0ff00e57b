// Byte-string fields and blobs. Memo classes keep their value as text.
#include "db/DBConsts.h"
#include "db/FieldClasses.h"

namespace Zavolant::Db {

using Rtl::Variant;

// Stores byte strings and blobs through the inherited SetData and GetData. ConvertValue turns an
// incoming variant into bytes or null, while the memo classes turn it into text. The blob getters
// therefore look at the type of the stored variant and convert between bytes and text as the
// caller needs. A field without a value reads as an empty string, empty bytes or size 0.
ZV_IMPLEMENT_CLASS(TBinaryField, TField)
ZV_IMPLEMENT_CLASS(TBytesField, TBinaryField)
ZV_IMPLEMENT_CLASS(TVarBytesField, TBytesField)
ZV_IMPLEMENT_CLASS(TBlobField, TField)
ZV_IMPLEMENT_CLASS(TMemoField, TBlobField)
ZV_IMPLEMENT_CLASS(TWideMemoField, TMemoField)
ZV_IMPLEMENT_CLASS(TGraphicField, TBlobField)

namespace {
// Copies char by char with no character set conversion, so ToText(ToBytes(S)) gives S back, zero
// bytes included.
Rtl::TBytes ToBytes(const std::string& S) { return Rtl::TBytes(S.begin(), S.end()); }
std::string ToText(const Rtl::TBytes& B) { return std::string(B.begin(), B.end()); }
}  // namespace

TBinaryField::TBinaryField(Rtl::TComponent* AOwner) : TField(AOwner) {}

void TBinaryField::CheckTypeSize(int Value) {
    if (Value < 0) DatabaseError(SInvalidFieldSize);
}

Variant TBinaryField::ConvertValue(const Variant& V) const {
    if (V.IsNull() || V.IsEmpty()) return Variant::Null();
    return Variant(V.AsBytes());
}

void TBinaryField::SetAsString(const std::string& Value) { SetData(Variant(ToBytes(Value))); }
void TBinaryField::SetAsBytes(const Rtl::TBytes& Value) { SetData(Variant(Value)); }

std::string TBinaryField::GetAsString() const { return ToText(GetAsBytes()); }
Rtl::TBytes TBinaryField::GetAsBytes() const {
    Variant v;
    return GetData(v) ? v.AsBytes() : Rtl::TBytes();
}

TBytesField::TBytesField(Rtl::TComponent* AOwner) : TBinaryField(AOwner) {
    SetDataType(ftBytes);
    // The qualified call runs TField's own SetSize, so no override is entered from the
    // constructor. TVarBytesField starts with the same 16.
    TField::SetSize(16);
}

TVarBytesField::TVarBytesField(Rtl::TComponent* AOwner) : TBytesField(AOwner) { SetDataType(ftVarBytes); }

TBlobField::TBlobField(Rtl::TComponent* AOwner) : TField(AOwner) { SetDataType(ftBlob); }

void TBlobField::CheckTypeSize(int Value) {
    if (Value < 0) DatabaseError(SInvalidFieldSize);
}

Variant TBlobField::ConvertValue(const Variant& V) const {
    if (V.IsNull() || V.IsEmpty()) return Variant::Null();
    return Variant(V.AsBytes());
}

int TBlobField::BlobSize() const {
    Variant v;
    if (!GetData(v)) return 0;
    // Both branches count bytes, not characters: a three-byte UTF-8 character in a memo adds 3.
    return static_cast<int>(v.Type() == Rtl::TVarType::String ? v.AsString().size() : v.AsBytes().size());
}

// Going through ConvertValue lets a memo keep text where a plain blob keeps bytes, without a
// second setter.
void TBlobField::SetAsString(const std::string& Value) { SetData(ConvertValue(Variant(Value))); }
void TBlobField::SetAsBytes(const Rtl::TBytes& Value) { SetData(ConvertValue(Variant(Value))); }

std::string TBlobField::GetAsString() const {
    Variant v;
    if (!GetData(v)) return std::string();
    return v.Type() == Rtl::TVarType::String ? v.AsString() : ToText(v.AsBytes());
}
Rtl::TBytes TBlobField::GetAsBytes() const {
    Variant v;
    if (!GetData(v)) return Rtl::TBytes();
    return v.Type() == Rtl::TVarType::String ? ToBytes(v.AsString()) : v.AsBytes();
}

std::string TBlobField::GetText(bool DisplayText) const {
    // A handler wins over the marker. Without one, the marker's case tells the state: lower case
    // for null, upper case for a value.
    if (OnGetText) return TField::GetText(DisplayText);
    // Grids show a marker, not the bytes.
    return IsNull() ? "(blob)" : "(BLOB)";
}

TMemoField::TMemoField(Rtl::TComponent* AOwner) : TBlobField(AOwner) { SetDataType(ftMemo); }

Variant TMemoField::ConvertValue(const Variant& V) const {
    if (V.IsNull() || V.IsEmpty()) return Variant::Null();
    return Variant(V.AsString());
}

std::string TMemoField::GetText(bool DisplayText) const {
    if (OnGetText) return TField::GetText(DisplayText);
    return GetAsString();
}

TWideMemoField::TWideMemoField(Rtl::TComponent* AOwner) : TMemoField(AOwner) { SetDataType(ftWideMemo); }

TGraphicField::TGraphicField(Rtl::TComponent* AOwner) : TBlobField(AOwner) { SetDataType(ftGraphic); }

}  // namespace Zavolant::Db
