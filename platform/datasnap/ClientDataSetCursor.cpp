// TCustomClientDataSet: the settings of the view the cursor walks (status
// filter, master range, index order) and the cursor hooks over the rows.
#include <algorithm>

#include "datasnap/ClientDataSet.h"
#include "db/DataSource.h"
#include "rtl/Classes.h"
#include "rtl/SysUtils.h"
#include "datasnap/DataSnapConsts.h"
#include "db/DBConsts.h"

namespace Zavolant::DataSnap {

using namespace Db;
using Rtl::Variant;

// Follows the master's current record: the detail shows the rows whose
// index fields hold the master fields' values.
class TCustomClientDataSet::TMasterLink : public TMasterDataLink {
public:
    // Both events run the same refresh, because UpdateRange reads the link's state anew each time:
    // a link that is no longer active yields an empty range. The handlers hold a plain pointer to
    // the dataset, which owns this link.
    explicit TMasterLink(TCustomClientDataSet* ADataSet) : TMasterDataLink(ADataSet) {
        OnMasterChange = [ADataSet](TMasterDataLink*) { ADataSet->MasterChanged(); };
        OnMasterDisable = [ADataSet](TMasterDataLink*) { ADataSet->MasterChanged(); };
    }
};

TCustomClientDataSet::TCustomClientDataSet(Rtl::TComponent* AOwner)
    : TDataSet(AOwner), FParams(std::make_unique<TParams>(this)), FIndexDefs(std::make_unique<TIndexDefs>(this)) {
    SetObjectView(true);
    // The fields read the store's columns at the rows' cursor (GetFieldRef
    // answers the same where the cursor's slot is not yet known).
    SetCursorCells(&FRows.Cursor());
}

TCustomClientDataSet::~TCustomClientDataSet() {
    // The link goes first, while the members its handlers reach through MasterChanged still exist.
    FMasterLink.reset();
}

// --- rows

void TCustomClientDataSet::ResetStore() {
    // One column per field definition, in the same order, so that FieldDefs()->IndexOf serves as
    // the column number elsewhere.
    std::vector<TFieldType> types;
    for (const auto& def : *FieldDefs()) types.push_back(def->DataType());
    FRows.Reset(types);
    // Index columns are stored as numbers into the definitions, so they are looked up again for
    // the new layout.
    UpdateIndexColumns();
}

std::size_t TCustomClientDataSet::MemoryUsage() const { return FRows.MemoryUsage(); }

// --- view

void TCustomClientDataSet::RebuildView() {
    // The range must be current before the rows are chosen by it.
    UpdateRange();
    FRows.RebuildView();
}

// Pairs each master field with a column by position in the index, and past the index's end by the
// field's own name. With index columns 2 and 0 and master fields A, B and C, A limits column 2, B
// column 0, and C the column named C.
void TCustomClientDataSet::UpdateRange() {
    std::vector<std::pair<int, Variant>> range;
    if (FMasterLink && FMasterLink->Active() && !FMasterLink->Fields().empty()) {
        const auto& masters = FMasterLink->Fields();
        const auto& index = FRows.Index();
        for (std::size_t i = 0; i < masters.size(); ++i) {
            int col = -1;
            if (i < index.size())
                col = index[i].Column;
            else
                col = FieldDefs()->IndexOf(masters[i]->FieldName());
            // Raised before SetRange, so the rows keep the range they had.
            if (col < 0) DatabaseErrorFmt(Db::SFieldNotFound, {masters[i]->FieldName()}, this);
            TField* detail = FindField(FieldDefs()->Items(col)->Name());
            Variant v = masters[i]->Value();
            // The value is converted to the detail field's type, so that the comparison is between
            // like values. Without a field object for the column the master's value is used as it
            // is.
            range.emplace_back(col, detail ? detail->ConvertValue(v) : v);
        }
    }
    // Also reached with an empty list, which lifts the limit left by an earlier master.
    FRows.SetRange(std::move(range));
}

namespace {
bool InList(const std::vector<std::string>& List, const std::string& Name) {
    return std::any_of(List.begin(), List.end(), [&](const std::string& s) { return Rtl::SameText(s, Name); });
}
}  // namespace

void TCustomClientDataSet::UpdateIndexColumns() {
    // Cleared up front, so that neither the early return for an unknown name nor a missing field
    // leaves the former index in force.
    FRows.SetIndex({});
    std::vector<std::string> names, desc, caseIns;
    bool allDesc = false, allCaseIns = false;
    // Field names win over an index name and carry no options: their columns all sort ascending
    // and case-sensitive. With both settings empty the name list stays empty and the rows get no
    // index.
    if (!FIndexFieldNames.empty()) {
        names = Rtl::SplitNames(FIndexFieldNames);
    } else if (!FIndexName.empty()) {
        // An unknown index name is kept and orders nothing.
        TIndexDef* def = FIndexDefs->FindIndex(FIndexName);
        if (!def) return;
        names = Rtl::SplitNames(def->Fields());
        desc = Rtl::SplitNames(def->DescFields());
        caseIns = Rtl::SplitNames(def->CaseInsFields());
        allDesc = def->Options().Contains(ixDescending);
        allCaseIns = def->Options().Contains(ixCaseInsensitive);
    }
    std::vector<TClientRows::TIndexColumn> columns;
    for (const std::string& n : names) {
        int col = FieldDefs()->IndexOf(n);
        if (col < 0) DatabaseErrorFmt(Db::SFieldNotFound, {n}, this);
        // An option on the whole index overrides the per-field lists. With fields A and B and only
        // B in DescFields, A ascends and B descends; with ixDescending both descend.
        columns.push_back({col, allDesc || InList(desc, n), allCaseIns || InList(caseIns, n)});
    }
    FRows.SetIndex(std::move(columns));
}

void TCustomClientDataSet::SetStatusFilter(TUpdateStatusSet Value) {
    // Setting the same filter again must not throw the cursor back to the first row.
    if (Value == FRows.StatusFilter()) return;
    FRows.SetStatusFilter(Value);
    if (!Active()) return;
    CheckBrowseMode();
    RebuildView();
    // The old position means nothing in the rebuilt view, so the cursor starts over.
    First();
}

void TCustomClientDataSet::SetIndexFieldNames(const std::string& Value) {
    FIndexFieldNames = Value;
    // The two index settings exclude each other, but an empty value clears only itself: setting
    // empty field names leaves a chosen index name in force.
    if (!Value.empty()) FIndexName.clear();
    ApplyIndex();
}

void TCustomClientDataSet::SetIndexName(const std::string& Value) {
    FIndexName = Value;
    // Without this the name would have no effect, since UpdateIndexColumns looks at the field
    // names first.
    if (!Value.empty()) FIndexFieldNames.clear();
    ApplyIndex();
}

// Orders the open dataset by the index now chosen, the cursor staying on its record.
void TCustomClientDataSet::ApplyIndex() {
    // On a closed dataset the choice is only stored; ResetStore resolves it through
    // UpdateIndexColumns.
    if (!Active()) return;
    CheckBrowseMode();
    // The record number is noted rather than the position, because the rebuild gives the record
    // another position.
    TRecId rec = OnRecord() ? CurrentRec() : NoRec;
    FetchRemaining();
    UpdateIndexColumns();
    RebuildView();
    if (rec != NoRec) FRows.KeepCursorOn(rec);
    Resync();
}

// --- master link

TDataSource* TCustomClientDataSet::MasterSource() const { return FMasterLink ? FMasterLink->DataSource() : nullptr; }

void TCustomClientDataSet::SetMasterSource(TDataSource* Value) {
    // Checked before anything changes, so a refused source leaves the present link as it was.
    if (Value && IsLinkedTo(Value)) DatabaseError(Db::SCircularDataLink, this);
    if (!Value && !FMasterLink) return;
    if (!FMasterLink) FMasterLink = std::make_unique<TMasterLink>(this);
    // Must come before SetDataSource, after which the link no longer knows the old source.
    if (TDataSource* old = FMasterLink->DataSource()) old->RemoveFreeNotification(this);
    FMasterLink->SetDataSource(Value);
    if (Value) Value->FreeNotification(this);
}

const std::string& TCustomClientDataSet::MasterFields() const {
    // Static, so that the returned reference stays valid when there is no link.
    static const std::string empty;
    return FMasterLink ? FMasterLink->FieldNames() : empty;
}

void TCustomClientDataSet::SetMasterFields(const std::string& Value) {
    // The link is created on demand, so the fields may be set before the source.
    if (!FMasterLink) FMasterLink = std::make_unique<TMasterLink>(this);
    FMasterLink->SetFieldNames(Value);
}

void TCustomClientDataSet::MasterChanged() {
    if (!Active()) return;
    CheckBrowseMode();
    // The remaining rows are fetched before the range is applied, since rows for the new master
    // value may not have arrived yet.
    FetchRemaining();
    RebuildView();
    First();
}

// --- cursor hooks

void TCustomClientDataSet::InternalLast() {
    // The argument -1 asks for all remaining rows, as the last row is not known before.
    if (MoreToFetch()) FetchPacket(-1);
    // The cursor rests one past the last row, from where gmPrior steps onto it.
    FRows.SetPos(FRows.ViewCount());
}

TGetResult TCustomClientDataSet::GetRecord(TGetMode GetMode) {
    switch (GetMode) {
        case gmNext:
            if (FRows.Next()) return grOK;
            // A further packet is fetched only at the end of the held rows, and only when fetching
            // on demand is on and the packet size is not 0.
            if (MoreToFetch() && FFetchOnDemand && DemandPacket() != 0) {
                FetchPacket(DemandPacket(), FDropPassedRows && RowsDroppable());
                // The step is tried again rather than assumed, since a packet need not add a row
                // to the view.
                if (FRows.Next()) return grOK;
            }
            return grEOF;
        case gmCurrent: return FRows.Pos() < 0 ? grBOF : (FRows.Pos() >= FRows.ViewCount() ? grEOF : grOK);
        case gmPrior: {
            int pos = FRows.Pos(), n = FRows.ViewCount();
            if (pos <= 0 || n == 0) return grBOF;
            // The minimum brings a cursor past the end back to it first: with 5 rows, position 5
            // goes to 4, and position 3 goes to 2.
            FRows.SetPos(std::min(pos, n) - 1);
            return grOK;
        }
    }
    return grError;
}

bool TCustomClientDataSet::GetFieldData(const TField* Field, Variant& Value) {
    // Field numbers start at 1 and columns at 0, so a field numbered 0 gives -1 and has no stored
    // value.
    int col = Field->FieldNo() - 1;
    if (!OnRecord() || col < 0) return false;
    Variant v = FRows.Value(CurrentRec(), col);
    // Null is reported by the return value, and Value is left untouched.
    if (v.IsNull()) return false;
    Value = std::move(v);
    return true;
}

bool TCustomClientDataSet::GetFieldRef(const TField* Field, TFieldValueRef& Ref) const {
    int col = Field->FieldNo() - 1;
    if (col < 0) {
        Ref.Kind = TFieldValueRef::Null;
        return true;
    }
    FRows.GetRef(col, Ref);
    return true;
}

int TCustomClientDataSet::GetRecordCount() const {
    if (!FCursorOpen) return 0;
    // Rows let go while fetching still count, so the total does not shrink as the cursor moves on.
    if (!Filtered()) return FDroppedRows + FRows.ViewCount();
    // RecordFilter judges the current row, so counting has to move the cursor through the view.
    // The cast allows that in a const method, and the position is put back afterwards.
    auto* self = const_cast<TCustomClientDataSet*>(this);
    int saved = FRows.Pos(), count = 0;
    for (int i = 0; i < FRows.ViewCount(); ++i) {
        self->FRows.SetPos(i);
        if (self->RecordFilter()) ++count;
    }
    self->FRows.SetPos(saved);
    return count;
}

int TCustomClientDataSet::GetRecNo() const {
    if (State() == dsInsert || !OnRecord()) return -1;
    // Counts from 1 and includes the rows let go: with 100 dropped and position 4 the number is
    // 105.
    if (!Filtered()) return FDroppedRows + FRows.Pos() + 1;
    auto* self = const_cast<TCustomClientDataSet*>(this);
    int saved = FRows.Pos(), count = 0;
    // The cursor's own row is included. With the cursor at 4 and two of rows 0 to 4 rejected, the
    // number is 3.
    for (int i = 0; i <= saved; ++i) {
        self->FRows.SetPos(i);
        if (self->RecordFilter()) ++count;
    }
    self->FRows.SetPos(saved);
    return count;
}

namespace {
TBookmark MakeBookmark(std::uint32_t Rec) {
    // Highest byte first: record 258 becomes 0, 0, 1, 2.
    return {static_cast<std::uint8_t>(Rec >> 24), static_cast<std::uint8_t>(Rec >> 16),
            static_cast<std::uint8_t>(Rec >> 8), static_cast<std::uint8_t>(Rec)};
}
bool ReadBookmark(const TBookmark& B, std::uint32_t& Rec) {
    if (B.size() != 4) return false;
    // Bytes are widened before shifting, so that the top one does not shift into the sign bit of
    // an int.
    Rec = (std::uint32_t{B[0]} << 24) | (std::uint32_t{B[1]} << 16) | (std::uint32_t{B[2]} << 8) | B[3];
    return true;
}
}  // namespace

// A bookmark numbers its record after the records let go before it, so
// that one of a record let go never finds a record held now.
TBookmark TCustomClientDataSet::InternalGetBookmark() const {
    return OnRecord() ? MakeBookmark(CurrentRec() + static_cast<TRecId>(FDroppedRows)) : TBookmark();
}

int TCustomClientDataSet::BookmarkIndex(const TBookmark& Value) const {
    TRecId rec;
    // Rejecting smaller numbers keeps the unsigned subtraction below from wrapping. With 100
    // records dropped, bookmark 105 means record 5 and bookmark 40 finds nothing.
    if (!ReadBookmark(Value, rec) || rec < static_cast<TRecId>(FDroppedRows)) return -1;
    return FRows.ViewIndexOf(rec - static_cast<TRecId>(FDroppedRows));
}

void TCustomClientDataSet::InternalGotoBookmark(const TBookmark& Value) {
    int i = BookmarkIndex(Value);
    // Raised before the cursor is touched, so a failed jump leaves it in place.
    if (i < 0) DatabaseError(SRecordNotFound, this);
    FRows.SetPos(i);
}

bool TCustomClientDataSet::BookmarkValid(const TBookmark& Value) const {
    return Active() && BookmarkIndex(Value) >= 0;
}

int TCustomClientDataSet::CompareBookmarks(const TBookmark& A, const TBookmark& B) const {
    TRecId a, b;
    if (!ReadBookmark(A, a) || !ReadBookmark(B, b)) return TDataSet::CompareBookmarks(A, B);
    if (a == b) return 0;
    // The order is that of the view, not of the record numbers, so it follows the index in use.
    int ia = BookmarkIndex(A), ib = BookmarkIndex(B);
    return ia < ib ? -1 : 1;
}

// --- searching

bool TCustomClientDataSet::FastLocate(const std::vector<TField*>& Fields, const std::vector<Variant>& Keys,
                                      TLocateOptions Options, int& Found) {
    const auto& index = FRows.Index();
    // The result tells whether the index could answer at all, and Found whether a row matched. A
    // record filter, a partial key or more fields than index columns call for the slower search.
    if (Filtered() || Options.Contains(loPartialKey) || Fields.size() > index.size()) return false;
    std::vector<Variant> keys;
    for (std::size_t i = 0; i < Fields.size(); ++i) {
        const TClientRows::TIndexColumn& ic = index[i];
        // The fields must be the leading index columns, in order, ascending and with the same case
        // rule. An index on A and B serves a search on A or on A and B, but not on B alone.
        if (Fields[i]->FieldKind() != fkData || ColumnOf(Fields[i]) != ic.Column || ic.Descending ||
            ic.CaseInsensitive != Options.Contains(loCaseInsensitive))
            return false;
        try {
            keys.push_back(Fields[i]->ConvertValue(Keys[i]));
        } catch (const Rtl::Exception&) {
            // A key that does not convert to the field's type is left to the general search.
            return false;
        }
    }
    Found = FRows.FindInView(keys, Options.Contains(loCaseInsensitive));
    return true;
}

namespace {
std::vector<Variant> KeyList(std::size_t Count, const Variant& KeyValues) {
    std::vector<Variant> keys;
    // A single key may come bare or wrapped in an array of one.
    if (Count == 1)
        keys.push_back(KeyValues.IsArray() && KeyValues.ArrayCount() == 1 ? KeyValues.Item(0) : KeyValues);
    else
        for (std::size_t i = 0; i < Count; ++i) keys.push_back(KeyValues.Item(static_cast<int>(i)));
    return keys;
}
}  // namespace

bool TCustomClientDataSet::Locate(const std::string& KeyFields, const Variant& KeyValues, TLocateOptions Options) {
    CheckBrowseMode();
    // All rows must be present before a missing key can be reported as not found.
    if (MoreToFetch()) FetchPacket(-1);
    std::vector<TField*> fields = GetFieldList(KeyFields);
    int found = -1;
    if (!fields.empty() && FastLocate(fields, KeyList(fields.size(), KeyValues), Options, found)) {
        // The index search has settled the matter, so the general search is not tried, and no
        // scroll events fire.
        if (found < 0) return false;
        DoBeforeScroll();
        FRows.SetPos(found);
        Resync();
        DoAfterScroll();
        return true;
    }
    return TDataSet::Locate(KeyFields, KeyValues, Options);
}

Variant TCustomClientDataSet::Lookup(const std::string& KeyFields, const Variant& KeyValues,
                                     const std::string& ResultFields) {
    // An open dataset is enough here, as the index path never moves the cursor.
    CheckActive();
    if (MoreToFetch()) FetchPacket(-1);
    std::vector<TField*> fields = GetFieldList(KeyFields);
    std::vector<TField*> results = GetFieldList(ResultFields);
    // Other kinds of field have no stored column to read from the found record.
    bool dataOnly = std::all_of(results.begin(), results.end(), [](TField* f) { return f->FieldKind() == fkData; });
    int found = -1;
    // Empty options mean exact case, so an index column that ignores case sends the search to the
    // base class.
    if (dataOnly && !fields.empty() && FastLocate(fields, KeyList(fields.size(), KeyValues), {}, found)) {
        if (found < 0) return Variant::Null();
        TRecId rec = FRows.ViewRec(found);
        std::vector<Variant> values;
        for (TField* f : results) values.push_back(FRows.Value(rec, ColumnOf(f)));
        // One result field gives its bare value; several give an array in the order of
        // ResultFields.
        return values.size() == 1 ? values[0] : Variant::Array(std::move(values));
    }
    return TDataSet::Lookup(KeyFields, KeyValues, ResultFields);
}

}  // namespace Zavolant::DataSnap
