/*
 * Rows live in a vector and FPos marks the current one, with -1 before the first row and the row
 * count after the last. The base class steers through the hooks: GetRecord moves FPos, and
 * GetFieldData reads the row it points to, using the field's number minus one as the index.
 * Pending edits stay out of the vector until InternalPost collects them and replaces or adds a
 * row. Each row also carries an id that bookmarks store, so a bookmark still finds its row after
 * others are inserted or deleted. Columns must be defined before rows are added.
 */
#pragma once
// A dataset that keeps its rows in a vector: the smallest real subclass of
// TDataSet, used to test the framework through its record hooks. Every hook
// call is written to Log; the Fail* counters make the next N calls of a hook
// raise EDatabaseError.
#include <string>
#include <vector>

#include "db/DB.h"

namespace Zavolant::Testing {

class TMemDataSet : public Db::TDataSet {
public:
    explicit TMemDataSet(Rtl::TComponent* AOwner = nullptr) : Db::TDataSet(AOwner) {}
    // Marked as destroying first, so that closing fires no events.
    ~TMemDataSet() override {
        Destroying();
        // Closing has to happen here: once this destructor has finished, virtual calls no longer
        // reach the hooks of this class.
        SetActive(false);
    }

    // Columns (before the first open) and rows.
    void AddColumn(const std::string& Name, Db::TFieldType Type, int Size = 0, bool Required = false) {
        FieldDefs()->Add(Name, Type, Size, Required);
    }
    void AddRow(std::vector<Rtl::Variant> Values) {
        // Short rows are filled up with nulls and surplus values are dropped. With no columns
        // defined yet the row would end up empty, and reading a field from it would throw.
        Values.resize(static_cast<size_t>(FieldDefs()->Count()), Rtl::Variant::Null());
        FRows.push_back({FNextId++, std::move(Values)});
    }
    // Index counts from 0, unlike the record number, and a bad one throws. The reference lasts
    // only until rows are added or removed.
    const std::vector<Rtl::Variant>& Row(int Index) const { return FRows.at(static_cast<size_t>(Index)).Values; }
    int RowCount() const { return static_cast<int>(FRows.size()); }
    void SetCanModifyFlag(bool Value) { FCanModify = Value; }
    bool BookmarkValid(const Db::TBookmark& B) const override { return IndexOfBookmark(B) >= 0; }

    std::vector<std::string> Log;
    // Each counter drops by one before its hook throws, so a value of 1 fails once and the next
    // call succeeds.
    int FailEdit = 0, FailPost = 0, FailDelete = 0, FailOpen = 0;
    // What the fields read while InternalDelete ran (field 0 as text).
    std::string ReadDuringDelete;

protected:
    void OpenCursor(bool InfoQuery) override {
        // Logged ahead of the base call, so that hooks the base calls in turn appear after this
        // entry.
        Log.push_back("OpenCursor");
        Db::TDataSet::OpenCursor(InfoQuery);
    }
    void CloseCursor() override {
        Log.push_back("CloseCursor");
        Db::TDataSet::CloseCursor();
    }
    void InternalOpen() override {
        Log.push_back("InternalOpen");
        // Thrown before FOpen is set, so a failed open leaves IsCursorOpen false.
        if (FailOpen > 0) {
            --FailOpen;
            Db::DatabaseError("open failed", this);
        }
        FOpen = true;
        // Before the first row, so that the first gmNext lands on row 0.
        FPos = -1;
    }
    void InternalClose() override {
        Log.push_back("InternalClose");
        // The rows are kept, so the dataset can be opened again with the same data.
        FOpen = false;
    }
    bool IsCursorOpen() const override { return FOpen; }
    void InternalFirst() override { FPos = -1; }
    // One past the last row, so that the next gmPrior lands on the last one.
    void InternalLast() override { FPos = static_cast<int>(FRows.size()); }
    Db::TGetResult GetRecord(Db::TGetMode Mode) override {
        int n = static_cast<int>(FRows.size());
        switch (Mode) {
            // Does not move. With no rows and FPos at -1 the answer is grBOF.
            case Db::gmCurrent: return FPos < 0 ? Db::grBOF : FPos >= n ? Db::grEOF : Db::grOK;
            case Db::gmNext:
                // FPos stays where it is at the end: with 3 rows and FPos 2, the result is grEOF
                // and the last row remains current.
                if (FPos + 1 >= n) return Db::grEOF;
                ++FPos;
                return Db::grOK;
            case Db::gmPrior:
                // The test for no rows is needed because FPos can be left beyond the end: with
                // FPos 1 and no rows, the first condition alone would let the move through.
                if (FPos - 1 < 0 || n == 0) return Db::grBOF;
                // The minimum pulls a position past the end back to the row count: after
                // InternalLast with 3 rows, it gives 3 - 1 = 2.
                FPos = std::min(FPos, n) - 1;
                return Db::grOK;
        }
        return Db::grError;
    }
    bool GetFieldData(const Db::TField* Field, Rtl::Variant& Value) override {
        // A field numbered below 1 has no column in the row. False therefore means no row, no
        // column or, below, a null value.
        if (FPos < 0 || FPos >= static_cast<int>(FRows.size()) || Field->FieldNo() < 1) return false;
        Value = FRows[static_cast<size_t>(FPos)].Values.at(static_cast<size_t>(Field->FieldNo() - 1));
        return !Value.IsNull();
    }
    int GetRecordCount() const override {
        // Counting filtered rows has to move FPos over them, because the fields read the row at
        // FPos. The method is const, hence the cast, and the position is put back afterwards.
        auto* self = const_cast<TMemDataSet*>(this);
        if (!Filtered()) return static_cast<int>(FRows.size());
        int saved = FPos, count = 0;
        for (self->FPos = 0; FPos < static_cast<int>(FRows.size()); ++self->FPos)
            if (self->RecordFilter()) ++count;
        self->FPos = saved;
        return count;
    }
    int GetRecNo() const override {
        if (State() == Db::dsInsert || FPos < 0 || FPos >= static_cast<int>(FRows.size())) return -1;
        return FPos + 1;
    }
    Db::TBookmark InternalGetBookmark() const override {
        if (FPos < 0 || FPos >= static_cast<int>(FRows.size())) return {};
        int id = FRows[static_cast<size_t>(FPos)].Id;
        // The id is stored with its highest byte first: 258 becomes 0, 0, 1, 2. IndexOfBookmark
        // relies on the same order.
        return {static_cast<std::uint8_t>(id >> 24), static_cast<std::uint8_t>(id >> 16),
                static_cast<std::uint8_t>(id >> 8), static_cast<std::uint8_t>(id)};
    }
    void InternalGotoBookmark(const Db::TBookmark& B) override {
        int i = IndexOfBookmark(B);
        // An unknown bookmark throws before FPos changes, so the current row stays current.
        if (i < 0) Db::DatabaseError("Record not found", this);
        FPos = i;
    }
    bool GetCanModify() const override { return FCanModify && Db::TDataSet::GetCanModify(); }

    void InternalEdit() override {
        Log.push_back("InternalEdit");
        if (FailEdit > 0) {
            --FailEdit;
            Db::DatabaseError("edit failed", this);
        }
    }
    // No row is added yet; that happens in InternalPost, so cancelling an insert has nothing to
    // undo here.
    void InternalInsert() override { Log.push_back("InternalInsert"); }
    void InternalCancel() override { Log.push_back("InternalCancel"); }
    void InternalPost() override {
        Log.push_back("InternalPost");
        if (FailPost > 0) {
            --FailPost;
            Db::DatabaseError("post failed", this);
        }
        // Called before any row is touched, so an exception from the base leaves the data as it
        // was.
        Db::TDataSet::InternalPost();
        // Starts as all nulls, so a column without a field is stored as null.
        std::vector<Rtl::Variant> values(static_cast<size_t>(FieldDefs()->Count()), Rtl::Variant::Null());
        for (Db::TField* f : *Fields())
            if (f->FieldNo() > 0) values[static_cast<size_t>(f->FieldNo() - 1)] = EditValue(f);
        int n = static_cast<int>(FRows.size());
        if (State() == Db::dsEdit) {
            // Only the values are replaced. The id stays, and bookmarks to an edited row keep
            // working.
            FRows[static_cast<size_t>(FPos)].Values = std::move(values);
        } else if (Appending() || FPos < 0 || FPos >= n) {
            FRows.push_back({FNextId++, std::move(values)});
            // n was taken before the push, so it is the index of the new row.
            FPos = n;
        } else {
            // The new row goes in front of the current one and FPos need not change: with rows A,
            // B, C and FPos 1, the result is A, new, B, C, and FPos 1 is the new row.
            FRows.insert(FRows.begin() + FPos, {FNextId++, std::move(values)});
        }
    }
    void InternalDelete() override {
        Log.push_back("InternalDelete");
        if (FailDelete > 0) {
            --FailDelete;
            Db::DatabaseError("delete failed", this);
        }
        // The next row slides into FPos. After deleting the last row, FPos equals the row count
        // and so stands past the end.
        FRows.erase(FRows.begin() + FPos);
        // Read after the erase on purpose, to record what a field shows once its row has gone.
        if (Fields()->Count() > 0) ReadDuringDelete = Fields()->Fields(0)->AsString();
    }

    // Each event is logged before the base version runs, so the entry is there even if that call
    // throws.
    void DoBeforeOpen() override { Event("BeforeOpen"); Db::TDataSet::DoBeforeOpen(); }
    void DoAfterOpen() override { Event("AfterOpen"); Db::TDataSet::DoAfterOpen(); }
    void DoBeforeClose() override { Event("BeforeClose"); Db::TDataSet::DoBeforeClose(); }
    void DoAfterClose() override { Event("AfterClose"); Db::TDataSet::DoAfterClose(); }
    void DoBeforeInsert() override { Event("BeforeInsert"); Db::TDataSet::DoBeforeInsert(); }
    void DoAfterInsert() override { Event("AfterInsert"); Db::TDataSet::DoAfterInsert(); }
    void DoBeforeEdit() override { Event("BeforeEdit"); Db::TDataSet::DoBeforeEdit(); }
    void DoAfterEdit() override { Event("AfterEdit"); Db::TDataSet::DoAfterEdit(); }
    void DoBeforePost() override { Event("BeforePost"); Db::TDataSet::DoBeforePost(); }
    void DoAfterPost() override { Event("AfterPost"); Db::TDataSet::DoAfterPost(); }
    void DoBeforeCancel() override { Event("BeforeCancel"); Db::TDataSet::DoBeforeCancel(); }
    void DoAfterCancel() override { Event("AfterCancel"); Db::TDataSet::DoAfterCancel(); }
    void DoBeforeDelete() override { Event("BeforeDelete"); Db::TDataSet::DoBeforeDelete(); }
    void DoAfterDelete() override { Event("AfterDelete"); Db::TDataSet::DoAfterDelete(); }
    void DoBeforeScroll() override { Event("BeforeScroll"); Db::TDataSet::DoBeforeScroll(); }
    void DoAfterScroll() override { Event("AfterScroll"); Db::TDataSet::DoAfterScroll(); }
    void DoOnNewRecord() override { Event("OnNewRecord"); Db::TDataSet::DoOnNewRecord(); }

private:
    struct Stored {
        int Id;
        std::vector<Rtl::Variant> Values;
    };
    void Event(const char* Name) { Log.push_back(Name); }
    int IndexOfBookmark(const Db::TBookmark& B) const {
        // An empty bookmark, as given when there is no current row, is turned away here too.
        if (B.size() != 4) return -1;
        int id = (B[0] << 24) | (B[1] << 16) | (B[2] << 8) | B[3];
        for (size_t i = 0; i < FRows.size(); ++i)
            if (FRows[i].Id == id) return static_cast<int>(i);
        return -1;
    }

    std::vector<Stored> FRows;
    // Ids only count upwards, so the bookmark of a deleted row does not match a later one.
    int FNextId = 1;
    int FPos = -1;
    bool FOpen = false;
    bool FCanModify = true;
};

// Columns ID (integer) and NAME (string), and Rows rows (i, "n" + i) from 1.
inline void FillNumbered(TMemDataSet& ds, int Rows) {
    ds.AddColumn("ID", Db::ftInteger);
    ds.AddColumn("NAME", Db::ftString, 20);
    for (int i = 1; i <= Rows; ++i) ds.AddRow({i, "n" + std::to_string(i)});
}

}  // namespace Zavolant::Testing
