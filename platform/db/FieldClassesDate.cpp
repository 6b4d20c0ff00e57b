// Boolean and date-time fields.
#include <cmath>

#include "db/DataSet.h"
#include "db/FieldClasses.h"
#include "rtl/SysUtils.h"

namespace Zavolant::Db {

using Rtl::Variant;

// Converts boolean, date and time values between their stored form and the types callers ask for.
// Setters bring a value to the field's form and hand it to SetData; getters read it back through
// ReadWith, whose second argument is the result when there is no value. TDateTimeField passes each
// value through Normalize before storing and FormatValue when making text, and the date and time
// classes change just those two steps. Time stamp fields also store a date-time, but without the
// Normalize step.
ZV_IMPLEMENT_CLASS(TBooleanField, TField)
ZV_IMPLEMENT_CLASS(TDateTimeField, TField)
ZV_IMPLEMENT_CLASS(TDateField, TDateTimeField)
ZV_IMPLEMENT_CLASS(TTimeField, TDateTimeField)
ZV_IMPLEMENT_CLASS(TSQLTimeStampField, TField)

// --- TBooleanField

TBooleanField::TBooleanField(Rtl::TComponent* AOwner) : TField(AOwner) {
    SetDataType(ftBoolean);
    SetDirectReads(drBoolean);
}

// Splits at the first semicolon: "Yes;No" gives FTrue "Yes" and FFalse "No". Without a semicolon
// the whole text is the true word and FFalse is empty, so no input can match false.
void TBooleanField::SetDisplayValues(const std::string& Value) {
    FDisplayValues = Value;
    auto semi = Value.find(';');
    FTrue = semi == std::string::npos ? Value : Value.substr(0, semi);
    FFalse = semi == std::string::npos ? std::string() : Value.substr(semi + 1);
}

Variant TBooleanField::ConvertValue(const Variant& V) const {
    switch (V.Type()) {
        case Rtl::TVarType::Empty:
        case Rtl::TVarType::Null: return Variant::Null();
        case Rtl::TVarType::String: {
            std::string s = Rtl::Trim(V.AsString());
            // A prefix of either text will do, as when typed into an editor.
            auto matches = [&](const std::string& word) {
                // The empty test is needed because an empty string is a prefix of any word. The
                // length test rejects input longer than the word: with "Yes", "y" and "YE" match
                // but "yesterday" does not.
                return !s.empty() && s.size() <= word.size() && Rtl::SameText(s, word.substr(0, s.size()));
            };
            // The true word is tried first and wins when a prefix fits both: with "On;Off", "o"
            // gives true and "of" gives false.
            if (matches(FTrue)) return Variant(true);
            if (matches(FFalse)) return Variant(false);
            DatabaseErrorFmt("'%s' is not a valid boolean value for field '%s'", {s, DisplayName()});
        }
        default: return Variant(V.AsBoolean());
    }
}

void TBooleanField::SetAsString(const std::string& Value) {
    // Blank text means null here. It has to be caught before ConvertValue, where a blank string
    // matches neither word and ends in the error.
    if (Rtl::Trim(Value).empty()) Clear(); else SetData(ConvertValue(Value));
}
void TBooleanField::SetAsInteger(std::int32_t Value) { SetData(Variant(Value != 0)); }
void TBooleanField::SetAsBoolean(bool Value) { SetData(Variant(Value)); }

std::string TBooleanField::GetAsString() const {
    return ReadWith([&](const auto& v) { return v.AsBoolean() ? FTrue : FFalse; }, std::string());
}
bool TBooleanField::GetAsBoolean() const {
    return ReadWith([](const auto& v) { return v.AsBoolean(); }, false);
}
std::int32_t TBooleanField::GetAsInteger() const { return GetAsBoolean() ? 1 : 0; }
std::int64_t TBooleanField::GetAsLargeInt() const { return GetAsBoolean() ? 1 : 0; }

// --- TDateTimeField

namespace {
// Text is trimmed and parsed; other types use the variant's own conversion. Callers must deal with
// null first, as both ConvertValue methods do.
Rtl::TDateTime VariantToDateTime(const Variant& V) {
    if (V.Type() == Rtl::TVarType::String) return Rtl::StrToDateTime(Rtl::Trim(V.AsString()));
    return V.AsDateTime();
}
}  // namespace

TDateTimeField::TDateTimeField(Rtl::TComponent* AOwner) : TField(AOwner) {
    SetDataType(ftDateTime);
    SetDirectReads(drDateTime);
}

Variant TDateTimeField::ConvertValue(const Variant& V) const {
    if (V.IsNull() || V.IsEmpty()) return Variant::Null();
    return Variant(Normalize(VariantToDateTime(V)));
}

std::string TDateTimeField::FormatValue(Rtl::TDateTime Value) const { return Rtl::DateTimeToStr(Value); }

void TDateTimeField::SetAsString(const std::string& Value) {
    if (Rtl::Trim(Value).empty()) Clear(); else SetData(ConvertValue(Value));
}
void TDateTimeField::SetAsFloat(double Value) { SetAsDateTime(Rtl::TDateTime(Value)); }
// Normalizes here because this path skips ConvertValue. The float and time stamp setters come
// through this method, so they get the same treatment.
void TDateTimeField::SetAsDateTime(Rtl::TDateTime Value) { SetData(Variant(Normalize(Value))); }
void TDateTimeField::SetAsSQLTimeStamp(const Rtl::TSQLTimeStamp& Value) {
    SetAsDateTime(Rtl::SQLTimeStampToDateTime(Value));
}

Rtl::TDateTime TDateTimeField::GetAsDateTime() const {
    return ReadWith([&](const auto& v) { return v.AsDateTime(); }, Rtl::TDateTime());
}
std::string TDateTimeField::GetAsString() const {
    return ReadWith([&](const auto& v) { return FormatValue(v.AsDateTime()); }, std::string());
}
double TDateTimeField::GetAsFloat() const { return GetAsDateTime().Value; }
Rtl::TSQLTimeStamp TDateTimeField::GetAsSQLTimeStamp() const {
    return ReadWith([&](const auto& v) { return Rtl::DateTimeToSQLTimeStamp(v.AsDateTime()); }, Rtl::TSQLTimeStamp());
}

TDateField::TDateField(Rtl::TComponent* AOwner) : TDateTimeField(AOwner) { SetDataType(ftDate); }

Rtl::TDateTime TDateField::Normalize(Rtl::TDateTime Value) const {
    // Whole days; the millisecond grid keeps values before 1899 right too.
    std::int64_t ms = Rtl::DateTimeToMSecsSince1899(Value);
    // Rounds down to the start of the day, also for negative counts, where plain division would
    // round towards zero. For ms = -1 this gives -((1 + 86400000 - 1) / 86400000) = -1, the day
    // before day 0; exactly -86400000 also gives -1.
    std::int64_t days = ms >= 0 ? ms / Rtl::MSecsPerDay : -((-ms + Rtl::MSecsPerDay - 1) / Rtl::MSecsPerDay);
    return Rtl::MSecsSince1899ToDateTime(days * Rtl::MSecsPerDay);
}
std::string TDateField::FormatValue(Rtl::TDateTime Value) const { return Rtl::DateToStr(Value); }

TTimeField::TTimeField(Rtl::TComponent* AOwner) : TDateTimeField(AOwner) { SetDataType(ftTime); }

Rtl::TDateTime TTimeField::Normalize(Rtl::TDateTime Value) const {
    std::int64_t ms = Rtl::DateTimeToMSecsSince1899(Value) % Rtl::MSecsPerDay;
    // The remainder takes the sign of the dividend, so times before day 0 come out negative.
    // Adding a day brings them into 0 to 86399999: -1 becomes 86399999, or 23:59:59.999.
    if (ms < 0) ms += Rtl::MSecsPerDay;
    return Rtl::MSecsSince1899ToDateTime(ms);
}
std::string TTimeField::FormatValue(Rtl::TDateTime Value) const { return Rtl::TimeToStr(Value); }

// --- TSQLTimeStampField

TSQLTimeStampField::TSQLTimeStampField(Rtl::TComponent* AOwner) : TField(AOwner) {
    SetDataType(ftTimeStamp);
    SetDirectReads(drDateTime);
}

Variant TSQLTimeStampField::ConvertValue(const Variant& V) const {
    if (V.IsNull() || V.IsEmpty()) return Variant::Null();
    return Variant(VariantToDateTime(V));
}

void TSQLTimeStampField::SetAsString(const std::string& Value) {
    if (Rtl::Trim(Value).empty()) Clear(); else SetData(ConvertValue(Value));
}
void TSQLTimeStampField::SetAsFloat(double Value) { SetAsDateTime(Rtl::TDateTime(Value)); }
void TSQLTimeStampField::SetAsDateTime(Rtl::TDateTime Value) { SetData(Variant(Value)); }
void TSQLTimeStampField::SetAsSQLTimeStamp(const Rtl::TSQLTimeStamp& Value) {
    // The time stamp is stored as a date-time, the same form SetAsDateTime uses, and
    // GetAsSQLTimeStamp converts it back on reading.
    SetData(Variant(Rtl::SQLTimeStampToDateTime(Value)));
}

Rtl::TDateTime TSQLTimeStampField::GetAsDateTime() const {
    return ReadWith([&](const auto& v) { return v.AsDateTime(); }, Rtl::TDateTime());
}
std::string TSQLTimeStampField::GetAsString() const {
    return ReadWith([&](const auto& v) { return Rtl::DateTimeToStr(v.AsDateTime()); }, std::string());
}
double TSQLTimeStampField::GetAsFloat() const { return GetAsDateTime().Value; }
Rtl::TSQLTimeStamp TSQLTimeStampField::GetAsSQLTimeStamp() const {
    return ReadWith([&](const auto& v) { return Rtl::DateTimeToSQLTimeStamp(v.AsDateTime()); }, Rtl::TSQLTimeStamp());
}

}  // namespace Zavolant::Db
