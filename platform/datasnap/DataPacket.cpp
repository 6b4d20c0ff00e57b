/*
 * Keeps the table of a data packet in memory and translates between field types and their packet
 * names. Fields are added first; rows then go into one flat value vector, with a parallel vector
 * of row states whose length is the row count. The row, value and state accessors go through the
 * index checks before they compute an offset. The type name functions share the facts table of the
 * db layer and hold no state.
 */
#include "datasnap/DataPacket.h"

#include "db/DBError.h"
#include "db/FieldTypeFacts.h"
#include "rtl/SysUtils.h"

namespace Zavolant::DataSnap {

using namespace Db;

// ------------------------------------------------------------------ model

const TPacketField& TDataPacket::Field(int Index) const {
    CheckField(Index);
    return FFields[static_cast<std::size_t>(Index)];
}

TPacketField& TDataPacket::Field(int Index) {
    CheckField(Index);
    return FFields[static_cast<std::size_t>(Index)];
}

TPacketField& TDataPacket::AddField(TPacketField Field) {
    // Values are stored row by row; a new column would shift every row.
    if (!FStates.empty()) DatabaseError("Cannot add field '" + Field.Name + "' to a data packet that holds rows");
    // The returned reference, like one from Field, is good until the next AddField, which may move
    // the vector's elements.
    FFields.push_back(std::move(Field));
    return FFields.back();
}

TPacketField& TDataPacket::AddField(const std::string& Name, TFieldType DataType, int Size, bool Required) {
    TPacketField f;
    f.Name = Name;
    f.DataType = DataType;
    f.Size = Size;
    f.Required = Required;
    return AddField(std::move(f));
}

// AddField accepts a repeated name, and the lowest index is then returned.
int TDataPacket::IndexOfField(std::string_view Name) const {
    for (std::size_t i = 0; i < FFields.size(); ++i)
        if (Rtl::SameText(FFields[i].Name, Name)) return static_cast<int>(i);
    return -1;
}

int TDataPacket::AppendRow(TRowState State) {
    // Growing the vector may move the values, so spans and references taken from earlier rows must
    // be fetched again afterwards.
    FValues.resize(FValues.size() + FFields.size(), Rtl::Variant::Null());
    FStates.push_back(State);
    return RowCount() - 1;
}

int TDataPacket::AppendRow(std::vector<Rtl::Variant> Values, TRowState State) {
    // One value too few or too many would shift the offsets of the rows after this one.
    if (Values.size() != FFields.size())
        DatabaseError("A data packet row needs " + std::to_string(FFields.size()) + " values, not " +
                      std::to_string(Values.size()));
    FValues.insert(FValues.end(), std::make_move_iterator(Values.begin()), std::make_move_iterator(Values.end()));
    FStates.push_back(State);
    return RowCount() - 1;
}

void TDataPacket::ReserveRows(int Count) {
    if (Count <= 0) return;
    // Count is the total number of rows to make room for, not a number added to those present.
    FValues.reserve(static_cast<std::size_t>(Count) * FFields.size());
    FStates.reserve(static_cast<std::size_t>(Count));
}

void TDataPacket::ClearRows() {
    FValues.clear();
    FStates.clear();
}

std::span<const Rtl::Variant> TDataPacket::Row(int Index) const {
    CheckRow(Index);
    // With 3 fields, row 2 covers the values at 6, 7 and 8.
    return {FValues.data() + static_cast<std::size_t>(Index) * FFields.size(), FFields.size()};
}

std::span<Rtl::Variant> TDataPacket::Row(int Index) {
    CheckRow(Index);
    return {FValues.data() + static_cast<std::size_t>(Index) * FFields.size(), FFields.size()};
}

const Rtl::Variant& TDataPacket::Value(int Row, int Field) const {
    CheckRow(Row);
    CheckField(Field);
    return FValues[static_cast<std::size_t>(Row) * FFields.size() + static_cast<std::size_t>(Field)];
}

Rtl::Variant& TDataPacket::Value(int Row, int Field) {
    CheckRow(Row);
    CheckField(Field);
    return FValues[static_cast<std::size_t>(Row) * FFields.size() + static_cast<std::size_t>(Field)];
}

TRowState TDataPacket::RowState(int Row) const {
    CheckRow(Row);
    return FStates[static_cast<std::size_t>(Row)];
}

void TDataPacket::SetRowState(int Row, TRowState State) {
    CheckRow(Row);
    FStates[static_cast<std::size_t>(Row)] = State;
}

void TDataPacket::CheckRow(int Row) const {
    if (Row < 0 || Row >= RowCount()) Rtl::ListIndexError(Row);
}

void TDataPacket::CheckField(int Field) const {
    if (Field < 0 || Field >= FieldCount()) Rtl::ListIndexError(Field);
}

// ------------------------------------------------------------------ type names

TPacketTypeName PacketTypeName(TFieldType DataType) {
    const TFieldTypeFacts& facts = FieldTypeFacts(DataType);
    // A table entry that belongs to another type is refused too, so its names are not written for
    // this one.
    if (!facts.PacketType || facts.Type != DataType)
        DatabaseError(std::string("Field type ") + FieldTypeName(DataType) + " cannot be stored in a data packet");
    return {facts.PacketType, facts.PacketSubType};
}

TFieldType PacketFieldType(std::string_view FieldType, std::string_view SubType) {
    TFieldType base = ftUnknown;
    for (int i = 0; i < FieldTypeCount; ++i) {
        const TFieldTypeFacts& e = FieldTypeFacts(static_cast<TFieldType>(i));
        if (!e.PacketType || !Rtl::SameText(e.PacketType, FieldType)) continue;
        if (Rtl::SameText(e.PacketSubType, SubType)) return e.Type;
        // Remembered while the search goes on, since an exact SUBTYPE match further down the table
        // must win over the base type.
        if (e.PacketBase) base = e.Type;
    }
    return base;
}

std::string PacketSubType(const TPacketField& Field) {
    return Field.SubType.empty() ? PacketTypeName(Field.DataType).SubType : Field.SubType;
}

bool IsPacketTextType(TFieldType DataType) {
    const TFieldTypeFacts& facts = FieldTypeFacts(DataType);
    return facts.Blob && facts.Text;
}

}  // namespace Zavolant::DataSnap
