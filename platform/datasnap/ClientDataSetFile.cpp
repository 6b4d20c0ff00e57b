// TCustomClientDataSet: datasets without a provider (CreateDataSet, SetData,
// CloneCursor) and the data packet files.
#include <istream>
#include <ostream>

#include "datasnap/ClientDataSet.h"

namespace Zavolant::DataSnap {

using namespace Db;
using Rtl::Variant;

void TCustomClientDataSet::CreateDataSet() {
    CheckInactive();
    if (FieldDefs()->Count() == 0) {
        for (TField* f : *Fields())
            if (f->FieldKind() == fkData) FieldDefs()->Add(f->FieldName(), f->DataType(), f->Size(), f->Required());
    }
    if (FieldDefs()->Count() == 0) DatabaseError("Cannot create a dataset without field definitions", this);
    SetData(MetaPacket());
}

TDataPacket TCustomClientDataSet::Data() const {
    TDataPacket p = MetaPacket();
    if (!FCursorOpen) return p;
    bool log = !FChanges.empty();
    p.SetHasChangeLog(log);
    p.ReserveRows(static_cast<int>(FOrder.size()));
    int cols = FStore.ColumnCount();
    auto values = [&](TSlot slot, TSlot base) {
        std::vector<Variant> v;
        v.reserve(static_cast<std::size_t>(cols));
        for (int c = 0; c < cols; ++c)
            v.push_back(base != NoSlot && FStore.SameValue(base, slot, c) ? Variant() : FStore.Get(slot, c));
        return v;
    };
    for (TRecId rec : FOrder) {
        const TRecord& r = FRecords[rec];
        if (r.Gone) continue;
        if (!log) {
            p.AppendRow(values(r.Cur, NoSlot));
            continue;
        }
        switch (r.Status) {
            case usModified:
                p.AppendRow(values(r.Base, NoSlot), TRowState::rsOriginal);
                p.AppendRow(values(r.Cur, r.Base), TRowState::rsModified);
                break;
            case usInserted: p.AppendRow(values(r.Cur, NoSlot), TRowState::rsInserted); break;
            case usDeleted: p.AppendRow(values(r.Base, NoSlot), TRowState::rsDeleted); break;
            default: p.AppendRow(values(r.Cur, NoSlot), TRowState::rsUnmodified); break;
        }
    }
    return p;
}

void TCustomClientDataSet::SetData(const TDataPacket& Value) { SetData(TDataPacket(Value)); }

void TCustomClientDataSet::SetData(TDataPacket&& Value) {
    auto data = std::make_unique<TDataPacket>(std::move(Value));
    Close();
    FPendingData = std::move(data);
    try {
        Open();
    } catch (...) {
        FPendingData.reset();
        throw;
    }
}

void TCustomClientDataSet::OpenOnDelta(const TDataPacket& Packet) {
    Close();
    FDeltaData = &Packet;
    try {
        Open();
    } catch (...) {
        FDeltaData = nullptr;
        throw;
    }
    FDeltaData = nullptr;
}

void TCustomClientDataSet::CloneCursor(TCustomClientDataSet* Source, bool Reset, bool KeepSettings) {
    if (!Source) DatabaseError("No source dataset to clone", this);
    Source->CheckActive();
    TDataPacket data = Source->Data();
    if (Reset) {
        SetFilter("");
        SetFiltered(false);
        FIndexFieldNames.clear();
        FIndexName.clear();
        FStatusFilter = {};
    } else if (!KeepSettings) {
        SetFilter(Source->Filter());
        SetFilterOptions(Source->FilterOptions());
        SetFiltered(Source->Filtered());
        FIndexDefs->Assign(*Source->IndexDefs());
        FIndexFieldNames = Source->FIndexFieldNames;
        FIndexName = Source->FIndexName;
        FStatusFilter = Source->FStatusFilter;
    }
    SetData(data);
}

// --- files

void TCustomClientDataSet::LoadFromStream(std::istream& Stream) {
    SetData(ReadDataPacketXml(Stream));
}

void TCustomClientDataSet::LoadFromFile(const std::string& AFileName) {
    std::string name = AFileName.empty() ? FFileName : AFileName;
    if (name.empty()) DatabaseError("Missing file name", this);
    SetData(LoadDataPacketFromFile(name));
}

namespace {
void CheckFormat(TDataPacketFormat Format, const TDataSet* DataSet) {
    if (Format == dfBinary) DatabaseError("Only XML data packets can be written", DataSet);
}
}  // namespace

void TCustomClientDataSet::SaveToStream(std::ostream& Stream, TDataPacketFormat Format) {
    CheckFormat(Format, this);
    CheckBrowseMode();
    WriteDataPacketXml(Data(), Stream);
}

void TCustomClientDataSet::SaveToFile(const std::string& AFileName, TDataPacketFormat Format) {
    CheckFormat(Format, this);
    std::string name = AFileName.empty() ? FFileName : AFileName;
    if (name.empty()) DatabaseError("Missing file name", this);
    CheckBrowseMode();
    SaveDataPacketToFile(Data(), name);
}

}  // namespace Zavolant::DataSnap
