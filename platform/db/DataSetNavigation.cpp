// TDataSet: moving the cursor, bookmarks, refreshing.
#include <algorithm>

#include "db/DBConsts.h"
#include "db/DataSet.h"

namespace Zavolant::Db {

namespace {
void CheckBiDirectional(const TDataSet* DataSet) {
    if (DataSet->IsUniDirectional()) DatabaseError(SDataSetUnidirectional, DataSet);
}
}  // namespace

bool TDataSet::AcceptCurrent() { return !FFiltered || RecordFilter(); }

bool TDataSet::StepCursor(TGetMode Mode) {
    // The usual step: the neighbour exists and no filter can reject it.
    if (!FFiltered) {
        bool ok = GetRecord(Mode) == grOK;
        InvalidateCalc();
        return ok;
    }
    int skipped = 0;
    while (true) {
        if (GetRecord(Mode) != grOK) {
            // Back to where the walk began; the rejected records were not shown.
            if (!FIsUniDirectional) {
                TGetMode back = Mode == gmNext ? gmPrior : gmNext;
                for (int i = 0; i < skipped; ++i) GetRecord(back);
            }
            InvalidateCalc();
            return false;
        }
        InvalidateCalc();
        if (AcceptCurrent()) return true;
        ++skipped;
    }
}

void TDataSet::First() {
    CheckBrowseMode();
    DoBeforeScroll();
    InternalFirst();
    FRecordActive = StepCursor(gmNext);
    FBof = true;
    FEof = !FRecordActive;
    DataEvent(deDataSetChange);
    DoAfterScroll();
}

void TDataSet::Last() {
    CheckBiDirectional(this);
    CheckBrowseMode();
    DoBeforeScroll();
    InternalLast();
    FRecordActive = StepCursor(gmPrior);
    FEof = true;
    FBof = !FRecordActive;
    DataEvent(deDataSetChange);
    DoAfterScroll();
}

int TDataSet::MoveBy(int Distance) {
    if (Distance < 0) CheckBiDirectional(this);
    // In browse state the dataset is open and there is nothing to post or
    // cancel: only the notice to the data sources is left (when there are some).
    if (FState == dsBrowse) {
        if (!FDataSources.empty()) DataEvent(deCheckBrowseMode);
    } else {
        CheckBrowseMode();
    }
    int moved = 0;
    DoBeforeScroll();
    if (Distance == 1 && FRecordActive && !FEof && !FFiltered) {
        // Next on an unfiltered dataset: one step, nothing to skip.
        FBof = false;
        if (GetRecord(gmNext) == grOK)
            moved = 1;
        else
            FEof = true;
        InvalidateCalc();
        if (!FDataSources.empty()) DataEvent(deDataSetScroll, &moved);
    } else if (FRecordActive && ((Distance > 0 && !FEof) || (Distance < 0 && !FBof))) {
        FBof = FEof = false;
        for (; Distance > 0; --Distance, ++moved)
            if (!StepCursor(gmNext)) {
                FEof = true;
                break;
            }
        for (; Distance < 0; ++Distance, --moved)
            if (!StepCursor(gmPrior)) {
                FBof = true;
                break;
            }
        // A scroll notice is for data sources alone; without one there is nobody to tell.
        if (!FDataSources.empty()) DataEvent(deDataSetScroll, &moved);
    }
    DoAfterScroll();
    return moved;
}

void TDataSet::SetRecNo(int Value) {
    CheckBrowseMode();
    if (Value < 1) Value = 1;
    DoBeforeScroll();
    InternalFirst();
    FRecordActive = StepCursor(gmNext);
    FBof = true;
    FEof = !FRecordActive;
    for (int n = 1; n < Value && FRecordActive; ++n) {
        FBof = false;
        if (!StepCursor(gmNext)) {
            FEof = true;
            break;
        }
    }
    DataEvent(deDataSetChange);
    DoAfterScroll();
}

void TDataSet::Resync() {
    InvalidateCalc();
    if (!IsCursorOpen()) return;
    if (GetRecord(gmCurrent) == grOK || StepCursor(gmNext) || (!FIsUniDirectional && StepCursor(gmPrior))) {
        FRecordActive = true;
        FBof = FEof = false;
    } else {
        FRecordActive = false;
        FBof = FEof = true;
    }
    DataEvent(deDataSetChange);
}

void TDataSet::ClearBuffers() { InvalidateCalc(); }

void TDataSet::Refresh() {
    CheckBrowseMode();
    UpdateCursorPos();
    DoBeforeRefresh();
    InternalRefresh();
    Resync();
    DoAfterRefresh();
}

// --- bookmarks

TBookmark TDataSet::Bookmark() const {
    if (!Active() || !FRecordActive || FState == dsInsert) return {};
    return InternalGetBookmark();
}

void TDataSet::GotoBookmark(const TBookmark& Value) {
    if (Value.empty()) return;
    CheckBrowseMode();
    DoBeforeScroll();
    InternalGotoBookmark(Value);
    Resync();
    DoAfterScroll();
}

void TDataSet::InternalGotoBookmark(const TBookmark&) {
    DatabaseError("Bookmarks are not supported by this dataset", this);
}

int TDataSet::CompareBookmarks(const TBookmark& A, const TBookmark& B) const {
    if (A.empty() || B.empty()) return A.empty() == B.empty() ? 0 : (A.empty() ? -1 : 1);
    if (A == B) return 0;
    return std::lexicographical_compare(A.begin(), A.end(), B.begin(), B.end()) ? -1 : 1;
}

}  // namespace Zavolant::Db
