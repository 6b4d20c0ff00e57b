// TDataSet: searching by key values. The base walks the records through the
// cursor hooks; subclasses with indexes override Locate and Lookup.
#include "db/DataSet.h"
#include "rtl/SysUtils.h"

namespace Zavolant::Db {

using Rtl::Variant;

namespace {
// Null and Empty count as one "no value" here: such a key matches only a field without a value.
// Testing this first keeps those values away from the text and conversion steps below.
bool KeyMatches(const TField* Field, const Variant& FieldValue, const Variant& Key, TLocateOptions Options) {
    bool keyNull = Key.IsNull() || Key.IsEmpty();
    bool fieldNull = FieldValue.IsNull() || FieldValue.IsEmpty();
    if (keyNull || fieldNull) return keyNull && fieldNull;
    bool caseIns = Options.Contains(loCaseInsensitive);
    // Only string fields match by prefix; other types need the whole value even with loPartialKey.
    // The field text is cut to the key's length, so key "Ab" against "Abbey" compares "Ab" with
    // "Ab", while a longer key can't match.
    if (Options.Contains(loPartialKey) && FieldValue.Type() == Rtl::TVarType::String) {
        std::string text = FieldValue.AsString(), prefix = Key.AsString();
        if (prefix.size() > text.size()) return false;
        text.resize(prefix.size());
        return caseIns ? Rtl::SameText(text, prefix) : text == prefix;
    }
    Variant key;
    // A key the field can't convert is a mismatch, so the search ends as not found instead of
    // raising.
    try {
        key = Field->ConvertValue(Key);  // the key in the field's own kind
    } catch (const Rtl::Exception&) {
        return false;
    }
    return Variant::Compare(FieldValue, key, caseIns) == 0;
}
}  // namespace

// Walks from the first record with StepCursor, so an active filter also limits the search.
// FRecordActive, FBof and FEof are left alone and no notice is sent; that is up to Locate.
bool TDataSet::LocateRecord(const std::string& KeyFields, const Variant& KeyValues, TLocateOptions Options,
                            bool SyncCursor, TBookmark* Found) {
    std::vector<TField*> fields = GetFieldList(KeyFields);
    if (fields.empty()) return false;
    std::vector<Variant> keys;
    // One field takes the value itself or the single item of an array. Several fields take item i
    // for field i, so KeyValues must follow the order of KeyFields.
    if (fields.size() == 1)
        keys.push_back(KeyValues.IsArray() && KeyValues.ArrayCount() == 1 ? KeyValues.Item(0) : KeyValues);
    else
        for (size_t i = 0; i < fields.size(); ++i) keys.push_back(KeyValues.Item(static_cast<int>(i)));

    TBookmark start = FRecordActive ? InternalGetBookmark() : TBookmark();
    bool found = false;
    InternalFirst();
    while (StepCursor(gmNext)) {
        bool all = true;
        for (size_t i = 0; i < fields.size() && all; ++i) {
            Variant v;
            if (!GetFieldData(fields[i], v)) v = Variant::Null();
            all = KeyMatches(fields[i], v, keys[i], Options);
        }
        if (all) {
            found = true;
            break;
        }
    }
    // The bookmark has to be taken before the cursor goes back below.
    if (found && Found) *Found = InternalGetBookmark();
    if (!found || !SyncCursor) {
        // Back to the record that was current.
        if (!start.empty())
            InternalGotoBookmark(start);
        else if (FRecordActive) {
            InternalFirst();
            StepCursor(gmNext);
        }
    }
    InvalidateCalc();
    return found;
}

// DoBeforeScroll runs even when nothing is found; the flags, the notice and DoAfterScroll need a
// hit.
bool TDataSet::Locate(const std::string& KeyFields, const Variant& KeyValues, TLocateOptions Options) {
    CheckBrowseMode();
    DoBeforeScroll();
    bool found = LocateRecord(KeyFields, KeyValues, Options, true, nullptr);
    if (found) {
        FRecordActive = true;
        FBof = FEof = false;
        DataEvent(deDataSetChange);
        DoAfterScroll();
    }
    return found;
}

Variant TDataSet::Lookup(const std::string& KeyFields, const Variant& KeyValues, const std::string& ResultFields) {
    CheckActive();
    TBookmark found;
    // Empty options mean a whole-value, case-sensitive match.
    if (!LocateRecord(KeyFields, KeyValues, {}, false, &found) || found.empty()) return Variant::Null();
    // Read the result at the found record, then return to the current one.
    TBookmark current = FRecordActive ? InternalGetBookmark() : TBookmark();
    TDataSetState saved = FState;
    BufferMode savedMode = FBufferMode;
    InternalGotoBookmark(found);
    FState = dsFilter;  // read from the cursor, not from an edit buffer
    FBufferMode = BufferMode::Cursor;
    // Calculated values still belong to the current record; dropping them makes ResultFields
    // compute for the found one.
    InvalidateCalc();
    Variant result;
    try {
        result = FieldValues(ResultFields);
    } catch (...) {
        FState = saved;
        FBufferMode = savedMode;
        if (!current.empty()) InternalGotoBookmark(current);
        InvalidateCalc();
        throw;
    }
    FState = saved;
    FBufferMode = savedMode;
    if (!current.empty()) InternalGotoBookmark(current);
    InvalidateCalc();
    return result;
}

}  // namespace Zavolant::Db
