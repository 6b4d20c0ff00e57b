// TDataSetProvider: the source dataset, reading it into packets, reading one
// record again, and the request events.
#include <algorithm>
#include <climits>
#include <iterator>

#include "datasnap/ClientDataSet.h"
#include "datasnap/DataSnapConsts.h"
#include "datasnap/Provider.h"
#include "datasnap/ProviderSql.h"
#include "db/Params.h"
#include "rtl/Classes.h"
#include "rtl/SysUtils.h"

namespace Zavolant::DataSnap {

using namespace Db;
using Rtl::Variant;

ZV_IMPLEMENT_CLASS(TDataSetProvider, Rtl::TComponent)

TDataSetProvider::TDataSetProvider(Rtl::TComponent* AOwner) : Rtl::TComponent(AOwner) {}

TDataSetProvider::~TDataSetProvider() {
    Destroying();
    try {
        Reset();
    } catch (...) {
        // A source that cannot close now is closed by its owner.
    }
    SetDataSet(nullptr);
}

void TDataSetProvider::SetDataSet(TDataSet* Value) {
    if (Value == FDataSet) return;
    // Runs while FDataSet still names the old source, because Reset closes through that member.
    Reset();
    FDataSet = Value;
}

void TDataSetProvider::Notification(Rtl::TComponent* AComponent, Rtl::TOperation Operation) {
    Rtl::TComponent::Notification(AComponent, Operation);
    // The member clears itself; what was read from the source goes with it.
    if (Operation == Rtl::opRemove && AComponent == FDataSet) FOpenedSource = FStarted = FAtEnd = false;
}

TDataSet* TDataSetProvider::CheckDataSet() const {
    if (!FDataSet) DatabaseError("Missing DataSet property", this);
    return FDataSet;
}

std::string TDataSetProvider::TableName() {
    TDataSet* source = CheckDataSet();
    std::string name = source->PSGetTableName();
    if (OnGetTableName) OnGetTableName(this, source, name);
    // Tested after the event, so a handler can name the table when the source cannot.
    if (name.empty()) DatabaseError("Unable to resolve records. Table name not found.", this);
    return name;
}

// --- reading

void TDataSetProvider::OpenSource() {
    TDataSet* source = CheckDataSet();
    if (FStarted && source->Active()) return;
    // Opened again, the source would give its first rows a second time.
    if (FStarted) DatabaseError(SSourceClosedWhileReading, this);
    if (!source->Active()) {
        // The source's AfterOpen runs here, before its fields are described.
        source->Open();
        // Set only when the provider itself did the opening, so that Reset leaves a dataset opened
        // by others open.
        FOpenedSource = true;
    } else if (!source->IsUniDirectional()) {
        // A source that was already open may stand on any row, so it is rewound. A unidirectional
        // one cannot go back and is read from where it stands.
        source->First();
    }
    FStarted = true;
    FAtEnd = source->Eof();
    FSourceKeys.clear();
    bool flagged = false;
    // The source's own key fields are asked for only when no field carries pfInKey; flags set on
    // the fields take precedence.
    for (TField* f : *source->Fields()) flagged = flagged || f->ProviderFlags().Contains(pfInKey);
    if (!flagged)
        FSourceKeys = Rtl::SplitNames(source->PSGetKeyFields());
}

void TDataSetProvider::Reset() {
    if (FOpenedSource && FDataSet && FDataSet->Active()) FDataSet->Close();
    FOpenedSource = FStarted = FAtEnd = false;
}

// Describes the fkData fields in field order. Relies on FSourceKeys, so OpenSource has to run
// first.
TDataPacket TDataSetProvider::MetaDataOf(TDataSet* Source) const {
    TDataPacket p;
    for (TField* f : *Source->Fields()) {
        if (f->FieldKind() != fkData) continue;
        TPacketField pf;
        pf.Name = f->FieldName();
        pf.DataType = f->DataType();
        if (pf.DataType == ftBCD || pf.DataType == ftFMTBcd) {
            pf.Precision = f->Precision();
            // For the two BCD types the field's Size is the number of decimals, so it goes to
            // Scale and the packet's Size is left alone.
            pf.Scale = f->Size();
        } else {
            pf.Size = f->Size();
        }
        pf.Required = f->Required();
        pf.ReadOnly = f->ReadOnly();
        pf.ProviderFlags = f->ProviderFlags();
        // Adds the key flag to the packet's copy only; the source's fields keep their flags.
        for (const std::string& key : FSourceKeys)
            if (Rtl::SameText(key, pf.Name)) pf.ProviderFlags.Include(pfInKey);
        pf.Hidden = f->ProviderFlags().Contains(pfHidden);
        p.AddField(std::move(pf));
    }
    return p;
}

TDataPacket TDataSetProvider::GetMetaData() {
    OpenSource();
    return MetaDataOf(FDataSet);
}

// Reads up to Count rows, or all remaining ones if Count is negative, and hands them to Sink in
// packets of at most ChunkRows. With 10 rows wanted and ChunkRows 4, Sink gets 4, 4 and 2, and the
// result is 10. The packet is reused, so Sink must take what it needs before returning.
int TDataSetProvider::FetchRows(int Count, int ChunkRows, const std::function<void(TDataPacket&)>& Sink) {
    OpenSource();
    TDataSet* source = FDataSet;
    TDataPacket packet = MetaDataOf(source);
    std::vector<TField*> fields;
    // Must pick the same fields in the same order as MetaDataOf, since row[i] is filled by
    // position.
    for (TField* f : *source->Fields())
        if (f->FieldKind() == fkData) fields.push_back(f);
    if (ChunkRows <= 0) ChunkRows = INT_MAX;
    // Without a chunk size the reserve is capped: Count 100 reserves 100 rows, Count 10000 or -1
    // reserves 4096.
    packet.ReserveRows(ChunkRows == INT_MAX ? (Count > 0 ? std::min(Count, 4096) : 4096) : ChunkRows);
    int total = 0;
    while ((Count < 0 || total < Count) && !source->Eof()) {
        // Each value goes straight into its place in the packet.
        auto row = packet.Row(packet.AppendRow());
        for (std::size_t i = 0; i < fields.size(); ++i) row[i] = fields[i]->Value();
        ++total;
        source->Next();
        if (packet.RowCount() >= ChunkRows) {
            Sink(packet);
            packet.ClearRows();
        }
    }
    FAtEnd = source->Eof();
    // Sends the remainder. When nothing was read, Sink still gets one empty packet with the field
    // descriptions; after 8 rows in chunks of 4 there is no third call.
    if (packet.RowCount() > 0 || total == 0) Sink(packet);
    return total;
}

TDataPacket TDataSetProvider::GetRecords(int Count, int& RecsOut, Variant& OwnerData) {
    if (BeforeGetRecords) BeforeGetRecords(this, OwnerData);
    // Comes after BeforeGetRecords, so a handler can still adjust the source before it is opened.
    // A Count of 0 returns just the field descriptions, though the source is opened for them.
    TDataPacket result = GetMetaData();
    RecsOut = 0;
    if (Count != 0)
        RecsOut = FetchRows(Count, 0, [&](TDataPacket& P) {
            for (int r = 0; r < P.RowCount(); ++r) {
                auto values = P.Row(r);
                // Moving the values out is fine because FetchRows clears or drops its packet after
                // this call.
                result.AppendRow(std::vector<Variant>(std::make_move_iterator(values.begin()),
                                                      std::make_move_iterator(values.end())));
            }
        });
    if (AfterGetRecords) AfterGetRecords(this, OwnerData);
    return result;
}

TDataPacket TDataSetProvider::GetRecords(int Count, int& RecsOut) {
    Variant owner;
    return GetRecords(Count, RecsOut, owner);
}

// Reads one record again through a separate query, so the position of a read in progress is
// untouched. The answer has the fields of Row and no rows if the record was not found.
TDataPacket TDataSetProvider::RowRequest(const TDataPacket& Row, Variant& OwnerData) {
    TDataSet* source = CheckDataSet();
    if (BeforeRowRequest) BeforeRowRequest(this, OwnerData);
    TDataPacket answer;
    for (const TPacketField& f : Row.Fields()) answer.AddField(f);
    if (Row.RowCount() > 0) {
        TSqlBuilder sql(*source);
        TParams params;
        std::string text = sql.RefreshStatement(TableName(), Row, params);
        std::unique_ptr<TDataSet> rs;
        source->PSExecuteStatement(text, &params, &rs);
        if (rs && rs->Active() && !rs->Eof()) {
            std::vector<Variant> values;
            for (const TPacketField& f : Row.Fields()) {
                TField* field = rs->FindField(f.Name);
                // A field absent from the result gives Null, which keeps the values lined up with
                // the answer's fields.
                values.push_back(field ? field->Value() : Variant::Null());
            }
            answer.AppendRow(std::move(values));
        }
    }
    if (AfterRowRequest) AfterRowRequest(this, OwnerData);
    return answer;
}

// --- the client's command and parameters

void TDataSetProvider::SetCommandText(const std::string& CommandText) {
    // Empty text means keep the present command, and needs no permission.
    if (CommandText.empty()) return;
    TDataSet* source = CheckDataSet();
    if (!FOptions.Contains(poAllowCommandText))
        DatabaseError("The provider does not allow its command text to be changed", this);
    // Follows the option check, so a refused command does not disturb a read in progress.
    Reset();
    source->PSSetCommandText(CommandText);
}

void TDataSetProvider::SetParams(TParams* Params) {
    TDataSet* source = CheckDataSet();
    // Rows read under the old parameters must not be continued under the new ones.
    Reset();
    source->PSSetParams(Params);
}

void TDataSetProvider::Execute(const std::string& CommandText, TParams* Params, Variant& OwnerData) {
    TDataSet* source = CheckDataSet();
    if (BeforeExecute) BeforeExecute(this, OwnerData);
    SetCommandText(CommandText);
    if (Params && Params->Count() > 0) SetParams(Params);
    // A command runs on a closed dataset.
    Reset();
    // Reset closes only what the provider opened, so a source opened by others is closed here.
    if (source->Active()) source->Close();
    source->PSExecute();
    if (Params) {
        if (TParams* result = source->PSGetParams()) {
            // An empty list receives the source's whole parameter list; a filled one keeps its own
            // parameters and takes just the values.
            if (Params->Count() == 0)
                Params->Assign(*result);
            else
                Params->AssignValues(*result);
        }
    }
    if (AfterExecute) AfterExecute(this, OwnerData);
}

void TDataSetProvider::Execute(Variant& OwnerData) { Execute("", nullptr, OwnerData); }

void TDataSetProvider::GetParams(TParams& Params, Variant& OwnerData) {
    TDataSet* source = CheckDataSet();
    if (BeforeGetParams) BeforeGetParams(this, OwnerData);
    // A source without parameters empties the caller's list, so no stale entries remain.
    if (TParams* own = source->PSGetParams())
        Params.Assign(*own);
    else
        Params.Clear();
    if (AfterGetParams) AfterGetParams(this, OwnerData);
}

// Runs both events as usual, but the list itself is thrown away.
void TDataSetProvider::GetParams(Variant& OwnerData) {
    TParams scratch;
    GetParams(scratch, OwnerData);
}

}  // namespace Zavolant::DataSnap
