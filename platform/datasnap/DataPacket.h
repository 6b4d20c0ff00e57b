#pragma once
// The data packet: the rows and field descriptions a client dataset holds,
// apart from any dataset class, and their XML form (the file format of client
// datasets). The model is plain data: fields, then rows whose values are kept
// in one flat vector in field order.
//
// Rows. A value is an Rtl::Variant of the kind the field type implies (see
// PacketValueKind). Null means "no value" and is written as an absent
// attribute. In a packet that carries change information each row has a
// TRowState; in a row whose state is rsModified an Unassigned value means
// "unchanged" (only the changed values are present), while Null there means
// "changed to null".
#include <cstdint>
#include <iosfwd>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "db/FieldTypes.h"
#include "rtl/Variant.h"

namespace Zavolant::DataSnap {

// Row states of a change-log packet. The numbers are the bits written in the
// RowState attribute of a ROW element.
enum class TRowState : std::uint8_t {
    rsUnmodified = 0,  // a row as fetched or merged
    rsOriginal = 1,    // the values a modified row had before its change
    rsDeleted = 2,     // a deleted row, with the values it had
    rsInserted = 4,    // a new row
    rsModified = 8,    // the changed values of the row before it (rsOriginal)
};

// The largest WIDTH (and DECIMALS) a packet gives a field, read or written.
// No server column comes near it; a forged packet cannot declare a field of
// any size with it.
inline constexpr int MaxPacketFieldWidth = 1 << 20;

struct TPacketField {
    std::string Name;
    Db::TFieldType DataType = Db::ftUnknown;
    // WIDTH: characters of a string, bytes of a byte field (other types keep
    // it when not 0). Decimals use Precision and Scale instead and read back
    // with Size 0. A packet whose string or byte value is longer than its
    // field's WIDTH is refused (a WIDTH of 0 sets no limit).
    int Size = 0;
    // Digits and digits after the point of ftBCD and ftFMTBcd.
    int Precision = 0;
    int Scale = 0;
    bool Required = false;
    bool ReadOnly = false;
    bool Hidden = false;
    Db::TProviderFlags ProviderFlags{Db::pfInUpdate, Db::pfInWhere};
    // A SUBTYPE other than the one the type implies (e.g. "Text" for ftMemo);
    // empty for the usual one. See PacketSubType.
    std::string SubType;

    friend bool operator==(const TPacketField&, const TPacketField&) = default;
};

struct TPacketParam {
    std::string Name;
    std::string Value;
    friend bool operator==(const TPacketParam&, const TPacketParam&) = default;
};

class TDataPacket {
public:
    // Fields. Add them before any row; the field count fixes the row layout.
    int FieldCount() const { return static_cast<int>(FFields.size()); }
    const std::vector<TPacketField>& Fields() const { return FFields; }
    const TPacketField& Field(int Index) const;
    TPacketField& Field(int Index);
    // EDatabaseError when rows exist already.
    TPacketField& AddField(TPacketField Field);
    // Decimals: set Precision and Scale on the result (Size is not theirs).
    TPacketField& AddField(const std::string& Name, Db::TFieldType DataType, int Size = 0, bool Required = false);
    int IndexOfField(std::string_view Name) const;  // case-insensitive; -1 when absent

    // Packet-level parameters (PARAMS attributes), texts in order.
    std::vector<TPacketParam> Params;

    // Whether the packet carries change information (a RowState per row).
    bool HasChangeLog() const { return FHasChangeLog; }
    void SetHasChangeLog(bool Value) { FHasChangeLog = Value; }

    int RowCount() const { return static_cast<int>(FStates.size()); }
    // Appends a row of Nulls and returns its index.
    int AppendRow(TRowState State = TRowState::rsUnmodified);
    // Appends a row; Values must hold FieldCount values (EDatabaseError otherwise).
    int AppendRow(std::vector<Rtl::Variant> Values, TRowState State = TRowState::rsUnmodified);
    void ReserveRows(int Count);
    void ClearRows();

    std::span<const Rtl::Variant> Row(int Index) const;
    std::span<Rtl::Variant> Row(int Index);
    const Rtl::Variant& Value(int Row, int Field) const;
    Rtl::Variant& Value(int Row, int Field);
    TRowState RowState(int Row) const;
    void SetRowState(int Row, TRowState State);

    friend bool operator==(const TDataPacket&, const TDataPacket&) = default;

private:
    void CheckRow(int Row) const;
    void CheckField(int Field) const;

    std::vector<TPacketField> FFields;
    std::vector<Rtl::Variant> FValues;  // RowCount * FieldCount, row by row
    std::vector<TRowState> FStates;
    bool FHasChangeLog = false;
};

// The XML names of a type: fieldtype and the SUBTYPE it implies ("" when
// none). EDatabaseError for a type a packet cannot hold.
struct TPacketTypeName {
    const char* FieldType;
    const char* SubType;
};
TPacketTypeName PacketTypeName(Db::TFieldType DataType);
// The field type a fieldtype/SUBTYPE pair stands for; ftUnknown when unknown.
// A SUBTYPE the table does not know falls back to the fieldtype's base type.
Db::TFieldType PacketFieldType(std::string_view FieldType, std::string_view SubType);
// The SUBTYPE written for a field: its own SubType, or the type's.
std::string PacketSubType(const TPacketField& Field);
// Whether a field type's values are texts (memos are; binary blobs are bytes).
bool IsPacketTextType(Db::TFieldType DataType);

// XML text of a packet (UTF-8, no BOM). EDatabaseError when a value does not
// fit its field's type.
std::string WriteDataPacketXml(const TDataPacket& Packet);
void WriteDataPacketXml(const TDataPacket& Packet, std::ostream& Stream);
// EDatabaseError when the text is not a data packet; nothing half-read is returned.
TDataPacket ReadDataPacketXml(std::string_view Text);
TDataPacket ReadDataPacketXml(std::istream& Stream);

// Files: written atomically (temporary file in the same folder, then
// renamed); errors name the file.
void SaveDataPacketToFile(const TDataPacket& Packet, const std::string& FileName);
TDataPacket LoadDataPacketFromFile(const std::string& FileName);

}  // namespace Zavolant::DataSnap
