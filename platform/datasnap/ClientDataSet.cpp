// TCustomClientDataSet: construction, opening and closing, the provider and
// fetching packets, the remote events.
#include "datasnap/ClientDataSet.h"

#include "db/DataSource.h"
#include "rtl/SysUtils.h"
#include "datasnap/DataSnapConsts.h"

namespace Zavolant::DataSnap {

using namespace Db;
using Rtl::Variant;

// Holds a dataset's rows in memory in FRows and fills them from a pending packet, a change log, a
// provider or a file. OpenCursor first has InternalInitFieldDefs choose the source and build the
// field definitions, and InternalOpen then loads the rows or asks the provider for the first
// packet. Later fetches go through FetchPacket, which appends rows and updates FFetchPending, the
// flag for rows still to come. Releasing, rereading and refreshing rows share that flag with
// FDroppedRows, FRowsReleased and FReadingAgain, so these have to change together.
ZV_IMPLEMENT_CLASS(TCustomClientDataSet, TDataSet)
ZV_IMPLEMENT_CLASS(TClientDataSet, TCustomClientDataSet)
ZV_IMPLEMENT_CLASS(TDeltaDataSet, TCustomClientDataSet)

namespace {
// Rows a fetch of "all" asks for at a time, so that no packet of the whole
// table is ever held besides the rows themselves.
constexpr int FetchChunkRows = 4096;
}  // namespace

TClientDataSet::TClientDataSet(Rtl::TComponent* AOwner) : TCustomClientDataSet(AOwner) {}

// Closes here rather than in a base destructor, because virtual calls made from there would no
// longer reach this class's overrides.
TClientDataSet::~TClientDataSet() {
    Destroying();
    SetActive(false);
    SetMasterSource(nullptr);
}

void TClientDataSet::DoBeforeApplyUpdates(Variant& O) { if (BeforeApplyUpdates) BeforeApplyUpdates(this, O); }
void TClientDataSet::DoAfterApplyUpdates(Variant& O) { if (AfterApplyUpdates) AfterApplyUpdates(this, O); }

void TCustomClientDataSet::Notification(Rtl::TComponent* AComponent, Rtl::TOperation Operation) {
    TDataSet::Notification(AComponent, Operation);
    if (Operation != Rtl::opRemove) return;
    // Lets go of a master source that is being removed, so that the link does not keep a pointer
    // to a destroyed component.
    if (FMasterLink && AComponent == MasterSource()) SetMasterSource(nullptr);
}

void TCustomClientDataSet::SetActive(bool Value) { TDataSet::SetActive(Value); }

// --- provider

void TCustomClientDataSet::SetProvider(TDataSetProvider* Value) {
    FProvider = Value;
}

std::string TCustomClientDataSet::ProviderName() const { return FProvider ? FProvider->Name() : std::string(); }

// A positive value is a packet size, 0 makes opening fetch nothing, and -1 asks for all rows;
// anything lower is refused.
void TCustomClientDataSet::SetPacketRecords(int Value) {
    if (Value < -1) DatabaseError("Invalid value for PacketRecords", this);
    FPacketRecords = Value;
}

void TCustomClientDataSet::Execute() {
    if (!FProvider) DatabaseError(SMissingDataProvider, this);
    // The command runs on the closed source: rows still to come are read first.
    if (Active() && MoreToFetch()) FetchRemaining();
    // The same Variant passes through the before event, the provider call and the after event.
    // When the provider raises, the after event does not run.
    Variant owner;
    DoBeforeExecute(owner);
    FProvider->Execute(FCommandText, FParams.get(), owner);
    DoAfterExecute(owner);
}

void TCustomClientDataSet::FetchParams() {
    if (!FProvider) DatabaseError(SMissingDataProvider, this);
    Variant owner;
    DoBeforeGetParams(owner);
    FProvider->GetParams(*FParams, owner);
    DoAfterGetParams(owner);
}

// --- opening

TDataPacket TCustomClientDataSet::MetaPacket() const {
    TDataPacket p;
    for (const auto& def : *FieldDefs()) {
        TPacketField f;
        f.Name = def->Name();
        f.DataType = def->DataType();
        f.Size = def->Size();
        f.Precision = def->Precision();
        // A decimal definition keeps its scale in Size, while a packet has a separate Scale. A
        // definition with Precision 12 and Size 2 becomes Scale 2, Size 0, Precision 12;
        // DefsFromPacket does the reverse.
        if (f.DataType == ftBCD || f.DataType == ftFMTBcd) {
            f.Scale = def->Size();
            f.Size = 0;
        }
        f.Required = def->Required();
        f.ReadOnly = def->Attributes().Contains(faReadonly);
        f.Hidden = def->Attributes().Contains(faHiddenCol);
        // The client's own fields may have had their flags changed since the packet came.
        int i = def->Index();
        // An open dataset takes the flags from the live field. Otherwise they come from the
        // received metadata at the same index, but only if the name matches too, since the
        // definitions may no longer line up with FFieldMeta.
        if (TField* field = Active() ? FindField(f.Name) : nullptr)
            f.ProviderFlags = field->ProviderFlags();
        else if (i < static_cast<int>(FFieldMeta.size()) && Rtl::SameText(FFieldMeta[static_cast<size_t>(i)].Name, f.Name))
            f.ProviderFlags = FFieldMeta[static_cast<size_t>(i)].ProviderFlags;
        p.AddField(std::move(f));
    }
    return p;
}

namespace {
void DefsFromPacket(TFieldDefs& Defs, const TDataPacket& Packet, bool ShowHidden) {
    Defs.Clear();
    for (const TPacketField& f : Packet.Fields()) {
        bool decimal = f.DataType == ftBCD || f.DataType == ftFMTBcd;
        TFieldDef* def = Defs.Add(f.Name, f.DataType, decimal ? f.Scale : f.Size, f.Required);
        if (decimal) def->SetPrecision(f.Precision);
        TFieldAttributes attrs = def->Attributes();
        // ShowHidden leaves out only the hidden mark; the column gets its definition either way,
        // so positions still match the packet.
        if (f.Hidden && !ShowHidden) attrs.Include(faHiddenCol);
        if (f.ReadOnly) attrs.Include(faReadonly);
        def->SetAttributes(attrs);
    }
}
}  // namespace

// Tries the sources in a fixed order: pending packet, change log, provider, file. With none of
// them it raises the missing provider error.
void TCustomClientDataSet::InternalInitFieldDefs() {
    if (FPendingData || FDeltaData) {
        const TDataPacket& data = FPendingData ? *FPendingData : *FDeltaData;
        // A change log is opened with its hidden columns shown, a pending packet is not. The
        // stored metadata is then cleared of the Hidden flag to agree with the definitions.
        DefsFromPacket(*FieldDefs(), data, !FPendingData);
        FFieldMeta = data.Fields();
        if (!FPendingData)
            for (TPacketField& f : FFieldMeta) f.Hidden = false;
        return;
    }
    if (FProvider) {
        // The command and parameter values go with the first request.
        FProvider->SetCommandText(FCommandText);
        if (FParams->Count() > 0) FProvider->SetParams(FParams.get());
        Variant owner;
        DoBeforeGetRecords(owner);
        TDataPacket meta = FProvider->GetMetaData();
        DoAfterGetRecords(owner);
        DefsFromPacket(*FieldDefs(), meta, false);
        FFieldMeta = meta.Fields();
        return;
    }
    if (!FFileName.empty()) {
        // The loaded packet becomes the pending one, so the repeated call ends in the first
        // branch, and InternalOpen later takes the rows from the same packet without reading the
        // file twice.
        FPendingData = std::make_unique<TDataPacket>(LoadDataPacketFromFile(FFileName));
        InternalInitFieldDefs();
        return;
    }
    DatabaseError(SMissingDataProvider, this);
}

void TCustomClientDataSet::OpenCursor(bool InfoQuery) {
    InternalInitFieldDefs();
    // Only the definitions were asked for, so a packet is not kept for rows that will not be
    // loaded.
    if (InfoQuery) {
        FPendingData.reset();
        return;
    }
    TDataSet::OpenCursor(false);
    // Has to follow the base call, since it works on the fields bound to the definitions.
    ApplyFieldMetadata();
}

void TCustomClientDataSet::ApplyFieldMetadata() {
    for (TField* f : *Fields()) {
        // FieldNo counts from 1 and FFieldMeta from 0, so field 1 reads entry 0. Fields that hold
        // no data column, or are not bound to one, are skipped.
        if (f->FieldKind() != fkData || f->FieldNo() < 1 || f->FieldNo() > static_cast<int>(FFieldMeta.size())) continue;
        const TPacketField& m = FFieldMeta[static_cast<size_t>(f->FieldNo() - 1)];
        f->SetProviderFlags(m.ProviderFlags);
        if (m.ReadOnly) f->SetReadOnly(true);
        // Required is set only on fields made by default; fields the program defined itself keep
        // their own setting.
        if (m.Required && DefaultFields()) f->SetRequired(true);
    }
}

void TCustomClientDataSet::InternalOpen() {
    ForgetRowsLetGo();
    ResetStore();
    UpdateRange();
    FCursorOpen = true;
    FFetchPending = false;
    // Moved into a local, so the packet is freed on return and cannot be loaded again by a later
    // open.
    std::unique_ptr<TDataPacket> data = std::move(FPendingData);
    if (data) {
        FRows.Load(*data);
        FRows.RebuildView();
    } else if (FDeltaData) {
        FRows.LoadChangeLog(*FDeltaData);
        FRows.RebuildView();
    } else if (FProvider && FPacketRecords != 0) {
        // Each packet is shown as it comes: the view is complete afterwards.
        FFetchPending = true;
        FetchPacket(DemandPacket());
    } else {
        // With PacketRecords 0 nothing is read yet; the flag only notes whether the provider has
        // rows to give.
        if (FProvider) FFetchPending = !FProvider->SourceAtEnd();
        FRows.RebuildView();
    }
    FRows.SetPos(-1);
}

void TCustomClientDataSet::InternalClose() {
    FCursorOpen = false;
    ForgetRowsLetGo();
    FPendingData.reset();
    FRows.Clear();
    FFetchPending = false;
}

void TCustomClientDataSet::CloseCursor() {
    TDataSet::CloseCursor();
    // Without the reset, the next open would go on from where the provider's source had stopped.
    if (FProvider) FProvider->Reset();
}

// --- fetching

void TCustomClientDataSet::FetchPacket(int Count, bool DropPassed) {
    if (!MoreToFetch() || Count == 0) return;
    TRecId current = OnRecord() ? CurrentRec() : NoRec;
    std::size_t before = FRows.OrderCount();
    Variant owner;
    DoBeforeGetRecords(owner);
    // A negative Count reads to the end in chunks of 4096 rows. A positive one is capped to that
    // chunk size: 10000 gives chunks of 4096, 50 gives 50.
    FProvider->FetchRows(Count, Count < 0 ? FetchChunkRows : std::min(Count, FetchChunkRows),
                         [&](TDataPacket& P) {
                             // Only once rows have come: a fetch that fails or
                             // finds the end leaves the cursor on its record.
                             if (DropPassed && before > 0 && P.RowCount() > 0) {
                                 // Runs at most once per fetch, because before becomes 0 and later
                                 // packets are then appended. The remembered record went with the
                                 // old rows, so current is cleared as well.
                                 FDroppedRows += static_cast<int>(before);
                                 FRows.Clear();
                                 before = 0;
                                 current = NoRec;
                             }
                             FRows.AppendRows(P);
                         });
    FFetchPending = !FProvider->SourceAtEnd();
    DoAfterGetRecords(owner);
    // Rows from index before onwards are the new ones; after a drop that is the whole store.
    FRows.ShowAppended(before, current);
}

void TCustomClientDataSet::ForgetRowsLetGo() {
    FDroppedRows = 0;
    FRowsReleased = FReadingAgain = false;
}

int TCustomClientDataSet::DemandPacket() const {
    // One packet of a size that keeps memory small where all would be read.
    if (FPacketRecords < 0 && FDropPassedRows) return FetchChunkRows;
    // PacketRecords 0 would fetch nothing, and the released rows would never come back through
    // navigation.
    if (FPacketRecords == 0 && FReadingAgain) return FetchChunkRows;
    return FPacketRecords;
}

// Rows may go only while nothing depends on them: no edit under way, no filter or ordering over
// the whole set, and no unapplied changes, which exist only here.
bool TCustomClientDataSet::RowsDroppable() const {
    return State() == dsBrowse && !Filtered() && !FRows.Ordered() && !FRows.UpdatesPending();
}

bool TCustomClientDataSet::ReleaseRows() {
    if (!FCursorOpen || !RowsDroppable()) return false;
    // An empty store counts as success but does not set FRowsReleased, as there is nothing to read
    // again.
    if (FRows.OrderCount() == 0) return true;
    // Counted before Clear, which would leave nothing to count.
    FDroppedRows += static_cast<int>(FRows.OrderCount());
    FRows.Clear();
    FRowsReleased = true;
    Resync();
    return true;
}

void TCustomClientDataSet::ReadReleasedRowsAgain() {
    if (!FRowsReleased || !FCursorOpen || !FProvider || !RowsDroppable() || FRows.OrderCount() != 0) return;
    FRowsReleased = false;
    // The provider's source runs again at the next fetch, so that it shows
    // the rows as the server holds them then; nothing is read before
    // navigation asks (a server may hand a whole result over at once).
    FProvider->Reset();
    // The source starts from its first row again, so no dropped rows precede the next packet.
    FDroppedRows = 0;
    FFetchPending = FReadingAgain = true;
    DataEvent(deDataSetChange);
}

int TCustomClientDataSet::GetNextPacket() {
    CheckActive();
    std::size_t before = FRows.OrderCount();
    // With PacketRecords 0 this fetches nothing and the result is 0.
    FetchPacket(FPacketRecords);
    return static_cast<int>(FRows.OrderCount() - before);
}

void TCustomClientDataSet::FetchAll() { FetchRemaining(); }

void TCustomClientDataSet::FetchRemaining() {
    CheckActive();
    FetchPacket(-1);
}

// --- remote events

void TCustomClientDataSet::DoBeforeGetRecords(Variant& O) { if (BeforeGetRecords) BeforeGetRecords(this, O); }
void TCustomClientDataSet::DoAfterGetRecords(Variant& O) { if (AfterGetRecords) AfterGetRecords(this, O); }
void TCustomClientDataSet::DoBeforeRowRequest(Variant& O) { if (BeforeRowRequest) BeforeRowRequest(this, O); }
void TCustomClientDataSet::DoAfterRowRequest(Variant& O) { if (AfterRowRequest) AfterRowRequest(this, O); }
void TCustomClientDataSet::DoBeforeExecute(Variant& O) { if (BeforeExecute) BeforeExecute(this, O); }
void TCustomClientDataSet::DoAfterExecute(Variant& O) { if (AfterExecute) AfterExecute(this, O); }
void TCustomClientDataSet::DoBeforeGetParams(Variant& O) { if (BeforeGetParams) BeforeGetParams(this, O); }
void TCustomClientDataSet::DoAfterGetParams(Variant& O) { if (AfterGetParams) AfterGetParams(this, O); }

// --- reading again

void TCustomClientDataSet::InternalRefresh() {
    if (!FProvider) return;
    // ResetStore below would discard changes that have not been applied.
    if (UpdatesPending()) DatabaseError("Must apply updates before refreshing data", this);
    int recNo = OnRecord() ? FRows.Pos() : -1;
    FProvider->Reset();
    ResetStore();
    ForgetRowsLetGo();
    FFetchPending = true;
    FetchPacket(DemandPacket());
    // FetchPacket returns at once for a count of 0 and leaves the flag as set above, so it is
    // worked out here.
    if (FPacketRecords == 0) FFetchPending = !FProvider->SourceAtEnd();
    RebuildView();
    // The position is restored by number, not by key. Position 9 in a view that now has 5 rows
    // becomes 4, and an empty view gives -1.
    FRows.SetPos(std::min(recNo, FRows.ViewCount() - 1));
}

void TCustomClientDataSet::RefreshRecord() {
    CheckBrowseMode();
    if (!OnRecord()) return;
    if (!FProvider) DatabaseError(SMissingDataProvider, this);
    // An empty answer means that the provider no longer finds the row by its key values.
    if (!ReadRecordAgain(CurrentRec())) DatabaseError(SRecordNotFound, this);
    Resync();
}

bool TCustomClientDataSet::ReadRecordAgain(TRecId Rec) {
    TDataPacket row = MetaPacket();
    // The request is a packet with one row, holding the record's key values under the full column
    // layout.
    row.AppendRow(FRows.KeyValues(Rec));
    Variant owner;
    DoBeforeRowRequest(owner);
    TDataPacket answer = FProvider->RowRequest(row, owner);
    DoAfterRowRequest(owner);
    if (answer.RowCount() == 0) return false;
    std::vector<std::pair<int, Variant>> values;
    // Columns are matched by name, so the answer may list them in another order than the field
    // definitions.
    for (int c = 0; c < answer.FieldCount(); ++c)
        values.emplace_back(FieldDefs()->IndexOf(answer.Field(c).Name), answer.Value(0, c));
    FRows.TakeServerValues(Rec, values);
    return true;
}

// --- serving as a provider's delta

TDeltaDataSet::TDeltaDataSet(Rtl::TComponent* AOwner) : TCustomClientDataSet(AOwner) {
    SetStatusFilter({usModified, usInserted, usDeleted});
}

TDeltaDataSet::~TDeltaDataSet() {
    Destroying();
    SetActive(false);
}

void TDeltaDataSet::OpenOn(const TDataPacket& Delta) {
    FWritten.clear();
    if (Delta.HasChangeLog()) {
        OpenOnDelta(Delta);
        return;
    }
    // Works on a copy because Delta is const. Hidden marks are cleared since a plain packet,
    // unlike a change log, would otherwise open with those columns hidden.
    TDataPacket packet = Delta;
    for (int i = 0; i < packet.FieldCount(); ++i) packet.Field(i).Hidden = false;
    SetData(std::move(packet));
}

std::vector<std::pair<int, Variant>> TDeltaDataSet::TakeNewValues() {
    std::vector<std::pair<int, Variant>> values;
    for (int col : FWritten) {
        // FWritten holds columns counted from 0, while field numbers start at 1. A column without
        // a field yields an empty Variant.
        TField* f = FieldByNumber(col + 1);
        values.emplace_back(col, f ? f->NewValue() : Variant());
    }
    // Emptied so that the next call returns only columns written after this one.
    FWritten.clear();
    return values;
}

}  // namespace Zavolant::DataSnap
