// TCustomClientDataSet: datasets without a provider (CreateDataSet, SetData,
// CloneCursor) and the data packet files.
#include <istream>
#include <ostream>

#include "datasnap/ClientDataSet.h"
#include "datasnap/DataSnapConsts.h"

namespace Zavolant::DataSnap {

using namespace Db;
using Rtl::Variant;

void TCustomClientDataSet::CreateDataSet() {
    CheckInactive();
    // Existing definitions win. Otherwise they are derived from the data fields, as calculated and
    // lookup fields get no column.
    if (FieldDefs()->Count() == 0) {
        for (TField* f : *Fields())
            if (f->FieldKind() == fkData) FieldDefs()->Add(f->FieldName(), f->DataType(), f->Size(), f->Required());
    }
    if (FieldDefs()->Count() == 0) DatabaseError("Cannot create a dataset without field definitions", this);
    // An empty packet with only the layout takes the same opening path as real data.
    SetData(MetaPacket());
}

TDataPacket TCustomClientDataSet::Data() const {
    if (!FCursorOpen) return MetaPacket();
    return FRows.Data(MetaPacket());
}

void TCustomClientDataSet::SetData(const TDataPacket& Value) { SetData(TDataPacket(Value)); }

void TCustomClientDataSet::SetData(TDataPacket&& Value) {
    // The content is taken over before Close, so closing cannot affect it.
    auto data = std::make_unique<TDataPacket>(std::move(Value));
    Close();
    FPendingData = std::move(data);
    try {
        Open();
    } catch (...) {
        // A failed open must not leave the packet behind for a later Open to pick up.
        FPendingData.reset();
        throw;
    }
}

void TCustomClientDataSet::OpenOnDelta(const TDataPacket& Packet) {
    Close();
    // Only borrowed: the caller's packet must live until Open returns, and the pointer is cleared
    // on success and failure alike.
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
    // Captured before any setting here changes and before SetData closes this dataset.
    TDataPacket data = Source->Data();
    // Reset takes precedence over KeepSettings. With neither set, the source's filter, index and
    // status filter are copied.
    if (Reset) {
        SetFilter("");
        SetFiltered(false);
        // The members are set directly, not through the setters, which would reorder the rows
        // about to be replaced.
        FIndexFieldNames.clear();
        FIndexName.clear();
        FRows.SetStatusFilter({});
    } else if (!KeepSettings) {
        SetFilter(Source->Filter());
        SetFilterOptions(Source->FilterOptions());
        SetFiltered(Source->Filtered());
        FIndexDefs->Assign(*Source->IndexDefs());
        FIndexFieldNames = Source->FIndexFieldNames;
        FIndexName = Source->FIndexName;
        FRows.SetStatusFilter(Source->StatusFilter());
    }
    SetData(data);
}

// --- files

void TCustomClientDataSet::LoadFromStream(std::istream& Stream) {
    SetData(ReadDataPacketXml(Stream));
}

void TCustomClientDataSet::LoadFromFile(const std::string& AFileName) {
    // A given name wins over FFileName but does not replace it.
    std::string name = AFileName.empty() ? FFileName : AFileName;
    if (name.empty()) DatabaseError(SMissingFileName, this);
    SetData(LoadDataPacketFromFile(name));
}

namespace {
void CheckFormat(TDataPacketFormat Format, const TDataSet* DataSet) {
    if (Format == dfBinary) DatabaseError("Only XML data packets can be written", DataSet);
}
}  // namespace

void TCustomClientDataSet::SaveToStream(std::ostream& Stream, TDataPacketFormat Format) {
    // The format is refused before the stream or the dataset's state is touched.
    CheckFormat(Format, this);
    CheckBrowseMode();
    WriteDataPacketXml(Data(), Stream);
}

void TCustomClientDataSet::SaveToFile(const std::string& AFileName, TDataPacketFormat Format) {
    CheckFormat(Format, this);
    std::string name = AFileName.empty() ? FFileName : AFileName;
    if (name.empty()) DatabaseError(SMissingFileName, this);
    // Comes before Data() is taken, so that the packet is not built in the middle of an edit.
    CheckBrowseMode();
    SaveDataPacketToFile(Data(), name);
}

}  // namespace Zavolant::DataSnap
