// TDataSet: where a field's value is read and written in each state, and the
// calculated and lookup values of the current record.
#include "db/DBConsts.h"
#include "db/DataSet.h"
#include "db/FilterExpression.h"

namespace Zavolant::Db {

using Rtl::Variant;

// The sources are tried in order: the cursor when ReadsCursor says so, then FCalcValues for fields
// that aren't fkData, then the edit buffer. When none applies the result is Null.
Variant TDataSet::GetFieldValue(const TField* Field) const {
    if (ReadsCursor(Field)) {
        Variant v;
        if (!const_cast<TDataSet*>(this)->GetFieldData(Field, v)) return Variant::Null();
        return v;
    }
    if (FState == dsInactive) return Variant::Null();
    size_t idx = static_cast<size_t>(Field->FIndex);
    if (Field->FFieldKind != fkData) {
        // In dsCalcFields the values are just being computed, so they are read as they stand.
        if (FState != dsCalcFields) EnsureCalcFields();
        return FCalcValues[idx];
    }
    // In dsNewValue only BufferMode::Edit supplies a value; in the other states reaching this
    // line, every mode except Cursor reads FEditValues.
    if (FBufferMode != BufferMode::Cursor && (FState != dsNewValue || FBufferMode == BufferMode::Edit))
        return FEditValues[idx];
    return Variant::Null();
}

void TDataSet::SetFieldValue(TField* Field, const Variant& Value) {
    switch (FState) {
        case dsEdit: case dsInsert: case dsSetKey: case dsCalcFields: case dsFilter: case dsNewValue:
        case dsInternalCalc: break;
        default: DatabaseError(SNotEditing, this);
    }
    // Goes through SetStateFieldValue so that an override gets the write. The base version ends in
    // StoreFieldValue, not here, so the two don't call each other in a loop.
    if (FState == dsNewValue) {
        SetStateFieldValue(dsNewValue, Field, Value);
        return;
    }
    StoreFieldValue(Field, Value);
}

// The read-only test and Validate come before the write, so a refused value leaves the buffers
// unchanged. Key, filter and calculation states may write read-only fields.
void TDataSet::StoreFieldValue(TField* Field, const Variant& Value) {
    if (Field->ReadOnly() && FState != dsSetKey && FState != dsFilter && FState != dsCalcFields)
        DatabaseErrorFmt("Field '%s' cannot be modified", {Field->DisplayName()});
    Field->Validate(Value);
    size_t idx = static_cast<size_t>(Field->FIndex);
    Variant stored = Value.IsEmpty() ? Variant::Null() : Value;
    if (Field->FFieldKind != fkData) {
        // The calculated values must be filled before the write. Otherwise the next read would run
        // CalculateFields, which resets them to Null and loses the new value.
        if (FState != dsCalcFields) EnsureCalcFields();
        FCalcValues[idx] = std::move(stored);
    } else if (FBufferMode == BufferMode::Edit) {
        FEditValues[idx] = std::move(stored);
    } else {
        DatabaseError(SNotEditing, this);
    }
    // Values set while calculating or filtering change silently. Otherwise the data sources hear
    // first, then OnChange, and both already see the stored value.
    if (FState != dsCalcFields && FState != dsInternalCalc && FState != dsFilter) {
        DataEvent(deFieldChange, Field);
        if (Field->OnChange) Field->OnChange(Field);
    }
}

const Variant& TDataSet::EditValue(const TField* Field) const {
    return FEditValues.at(static_cast<size_t>(Field->FIndex));
}

// Reads another version of the value by switching FState to AState while GetFieldValue runs, and
// puts it back even when that raises. Fields other than fkData and fkInternalCalc give Null.
Variant TDataSet::GetStateFieldValue(TDataSetState AState, const TField* Field) {
    if (Field->FFieldKind != fkData && Field->FFieldKind != fkInternalCalc) return Variant::Null();
    if (!Active()) return Variant::Null();
    // A record being inserted has no stored version yet: the cursor stands on a neighbour.
    if (FState == dsInsert && AState != dsNewValue) return Variant::Null();
    TDataSetState saved = FState;
    FState = AState;
    try {
        Variant v = GetFieldValue(Field);
        FState = saved;
        return v;
    } catch (...) {
        FState = saved;
        throw;
    }
}

// Only the new version of a record being edited or inserted can be written
// here (it is the edit buffer); subclasses that keep other versions override.
void TDataSet::SetStateFieldValue(TDataSetState AState, TField* Field, const Variant& Value) {
    // Other field kinds are ignored without an error, whereas a wrong state or buffer mode raises.
    if (Field->FFieldKind != fkData && Field->FFieldKind != fkInternalCalc) return;
    if (AState != dsNewValue || FBufferMode != BufferMode::Edit)
        DatabaseError(SNotEditing, this);
    StoreFieldValue(Field, Field->ConvertValue(Value));
}

// Sets FState directly, with no notice to data sources. The caller must keep the returned state
// and pass it to RestoreState.
TDataSetState TDataSet::SetTempState(TDataSetState Value) {
    TDataSetState saved = FState;
    FState = Value;
    return saved;
}

void TDataSet::RestoreState(TDataSetState Value) { FState = Value; }

// --- calculated and lookup fields

void TDataSet::EnsureCalcFields() const {
    if (FCalcValid || !FHasCalcFields) return;
    // Computing marks the values valid first so that reads inside OnCalcFields see them.
    FCalcValid = true;
    const_cast<TDataSet*>(this)->CalculateFields();
}

// The order matters: old values are cleared to Null, lookup fields are filled, and DoOnCalcFields
// runs last, so its handler can use the lookup results.
void TDataSet::CalculateFields() {
    for (TField* f : *FFields)
        if (f->FFieldKind != fkData) FCalcValues[static_cast<size_t>(f->FIndex)] = Variant::Null();
    // Without a current record the values stay Null. dsFilter is exempt because a filter tests
    // records during StepCursor, before First sets FRecordActive.
    if (!FRecordActive && FBufferMode == BufferMode::Cursor && FState != dsFilter) return;
    TDataSetState saved = FState;
    // This state lets the handler write through SetFieldValue, past the read-only test and without
    // change notices.
    FState = dsCalcFields;
    try {
        for (TField* f : *FFields) {
            if (f->FFieldKind != fkLookup || !f->FLookupDataSet || !f->FLookupDataSet->Active()) continue;
            Variant keys = FieldValues(f->FKeyFields);
            // A Null key skips the search, so the field keeps the Null set above.
            if (keys.IsNull()) continue;
            FCalcValues[static_cast<size_t>(f->FIndex)] =
                f->FLookupDataSet->Lookup(f->FLookupKeyFields, keys, f->FLookupResultField);
        }
        DoOnCalcFields();
    } catch (...) {
        FState = saved;
        throw;
    }
    FState = saved;
}

// --- filters

// A filter is read and checked against the fields when it takes effect on an
// open dataset, so that a bad one is refused there and changes nothing.
void TDataSet::SetFilter(const std::string& Value) {
    std::unique_ptr<TFilterExpression> expr = Active() && FFiltered ? MakeFilterExpression(Value, FFilterOptions) : nullptr;
    FFilterText = Value;
    FFilterExpr = std::move(expr);
    // While the filter isn't in effect the flag is false, and FilterExpression builds the
    // expression from the new text when first needed.
    FFilterExprValid = Active() && FFiltered;
    if (Active() && FFiltered) First();
}

void TDataSet::SetFiltered(bool Value) {
    if (Value == FFiltered) return;
    // Builds the expression before FFiltered changes, so a filter that can't be read raises here
    // and the dataset stays unfiltered.
    if (Value && Active()) FilterExpression();
    FFiltered = Value;
    if (Active()) First();
}

void TDataSet::SetFilterOptions(TFilterOptions Value) {
    if (Value == FFilterOptions) return;
    // Built with the new options before they are stored; if this raises, the old options and
    // expression remain.
    std::unique_ptr<TFilterExpression> expr = Active() && FFiltered ? MakeFilterExpression(FFilterText, Value) : nullptr;
    FFilterOptions = Value;
    FFilterExpr = std::move(expr);
    FFilterExprValid = Active() && FFiltered;
    if (Active() && FFiltered) First();
}

std::unique_ptr<TFilterExpression> TDataSet::MakeFilterExpression(const std::string& Text,
                                                                  TFilterOptions Options) const {
    // Blank text gives nullptr, meaning no expression: RecordFilter then leaves the decision to
    // OnFilterRecord, or accepts the record.
    if (Text.find_first_not_of(" \t\r\n") == std::string::npos) return nullptr;
    auto expr = std::make_unique<TFilterExpression>(Text, Options);
    expr->CheckFields(*this);
    return expr;
}

// The flag is needed because a null FFilterExpr may mean "not built yet" or "blank filter". When
// building raises, the flag stays false and the next call tries again.
const TFilterExpression* TDataSet::FilterExpression() {
    if (!FFilterExprValid) {
        FFilterExpr = MakeFilterExpression(FFilterText, FFilterOptions);
        FFilterExprValid = true;
    }
    return FFilterExpr.get();
}

// Switches to dsFilter and the cursor, so the test sees the record being walked over and not an
// edit buffer. Both are restored on every way out.
bool TDataSet::RecordFilter() {
    if (!FFiltered) return true;
    TDataSetState saved = FState;
    BufferMode savedMode = FBufferMode;
    FState = dsFilter;
    FBufferMode = BufferMode::Cursor;
    bool accept = true;
    try {
        if (const TFilterExpression* expr = FilterExpression()) accept = expr->Evaluate(*this);
        // The handler can only narrow the result: it isn't asked about a record the expression has
        // rejected.
        if (accept && OnFilterRecord) OnFilterRecord(this, accept);
    } catch (...) {
        FState = saved;
        FBufferMode = savedMode;
        throw;
    }
    FState = saved;
    FBufferMode = savedMode;
    return accept;
}

}  // namespace Zavolant::Db
