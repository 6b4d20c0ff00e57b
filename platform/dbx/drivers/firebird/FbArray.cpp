// Array columns. A row holds only an array's id; its elements are read apart,
// as a slice, through a slice description (SDL) that names the element type
// and the bounds of every dimension. The message does not carry those, so
// they come from the catalog, once per column of a prepared statement. The
// value handed on is the whole slice as the server lays it out: elements of
// the stored type, packed, the last subscript varying fastest.
#include <cstring>

#include "FbDriver.h"

namespace Zavolant::Dbx::Firebird {

using ::Firebird::ITransaction;
using Rtl::Variant;

namespace {

// The element type, scale and length of the column's domain and the bounds
// of each dimension, one row per dimension in order.
const char* const ArrayShapeSql =
    "SELECT f.RDB$FIELD_TYPE, COALESCE(f.RDB$FIELD_SCALE, 0), f.RDB$FIELD_LENGTH, d.RDB$LOWER_BOUND, "
    "d.RDB$UPPER_BOUND "
    "FROM RDB$RELATION_FIELDS rf JOIN RDB$FIELDS f ON f.RDB$FIELD_NAME = rf.RDB$FIELD_SOURCE "
    "JOIN RDB$FIELD_DIMENSIONS d ON d.RDB$FIELD_NAME = f.RDB$FIELD_NAME "
    "WHERE TRIM(rf.RDB$RELATION_NAME) = CAST(? AS VARCHAR(252) CHARACTER SET UTF8) "
    "AND TRIM(rf.RDB$FIELD_NAME) = CAST(? AS VARCHAR(252) CHARACTER SET UTF8) "
    "ORDER BY d.RDB$DIMENSION";

// Bytes one element of a stored type takes in a slice; 0 for a type an array
// cannot hold.
std::size_t ElementSize(int Type, int Length) {
    switch (Type) {
        case blr_short: return 2;
        case blr_long:
        case blr_float:
        case blr_sql_date:
        case blr_sql_time: return 4;
        case blr_int64:
        case blr_double:
        case blr_d_float:
        case blr_timestamp: return 8;
        case blr_bool: return 1;
        case blr_text: return static_cast<std::size_t>(Length);
        case blr_varying: return static_cast<std::size_t>(Length) + sizeof(ISC_USHORT);
        default: return 0;
    }
}

// A number in the description: the shortest of the three literal forms,
// low byte first.
void PutLiteral(std::vector<unsigned char>& Sdl, std::int32_t Value) {
    auto bytes = [&](int Count) {
        for (int i = 0; i < Count; ++i) Sdl.push_back(static_cast<unsigned char>(static_cast<std::uint32_t>(Value) >> (8 * i)));
    };
    if (Value >= -128 && Value <= 127) {
        Sdl.push_back(isc_sdl_tiny_integer);
        bytes(1);
    } else if (Value >= -32768 && Value <= 32767) {
        Sdl.push_back(isc_sdl_short_integer);
        bytes(2);
    } else {
        Sdl.push_back(isc_sdl_long_integer);
        bytes(4);
    }
}

void PutName(std::vector<unsigned char>& Sdl, unsigned char Item, const std::string& Name) {
    Sdl.push_back(Item);
    Sdl.push_back(static_cast<unsigned char>(Name.size()));
    Sdl.insert(Sdl.end(), Name.begin(), Name.end());
}

}  // namespace

TFbStatement::TArrayShape TFbStatement::ArrayShape(std::size_t Index) const {
    auto& st = FConnection.St();
    std::string relation, field;
    try {
        const char* r = FOut->getRelation(&st, static_cast<unsigned>(Index));
        const char* f = FOut->getField(&st, static_cast<unsigned>(Index));
        relation = r ? r : "";
        field = f ? f : "";
    } catch (const ::Firebird::FbException& e) {
        FConnection.Raise(e);
    }
    const std::string& column = FColumns[Index].Name;
    auto unknown = [&]() -> EDriverError {
        return EDriverError(FConnection.DriverName() + ": the bounds of array column " + column + " are not known");
    };
    if (relation.empty() || field.empty() || relation.size() > 255 || field.size() > 255) throw unknown();

    int type = 0, scale = 0, length = 0;
    std::vector<std::pair<std::int32_t, std::int32_t>> bounds;
    auto rows = DriverUtil::ExecuteWith(FConnection, ArrayShapeSql, {Variant(relation), Variant(field)});
    while (rows->Fetch()) {
        type = rows->Value(0).AsInteger();
        scale = rows->Value(1).AsInteger();
        length = rows->Value(2).AsInteger();
        bounds.emplace_back(rows->Value(3).AsInteger(), rows->Value(4).AsInteger());
    }
    if (bounds.empty() || bounds.size() > 16) throw unknown();
    const std::size_t element = ElementSize(type, length);
    if (element == 0)
        throw EDriverError(FConnection.DriverName() + ": array column " + column + " holds elements of type " +
                           std::to_string(type) + ", which cannot be read");

    TArrayShape shape;
    std::vector<unsigned char>& sdl = shape.Sdl;
    sdl = {isc_sdl_version1, isc_sdl_struct, 1, static_cast<unsigned char>(type)};
    switch (type) {
        case blr_short:
        case blr_long:
        case blr_int64: sdl.push_back(static_cast<unsigned char>(static_cast<signed char>(scale))); break;
        case blr_text:
        case blr_varying:
            sdl.push_back(static_cast<unsigned char>(length & 0xFF));
            sdl.push_back(static_cast<unsigned char>((length >> 8) & 0xFF));
            break;
        default: break;
    }
    PutName(sdl, isc_sdl_relation, relation);
    PutName(sdl, isc_sdl_field, field);
    // One loop per dimension, the first outermost.
    std::size_t count = 1;
    for (std::size_t d = 0; d < bounds.size(); ++d) {
        const auto [lower, upper] = bounds[d];
        if (upper < lower) throw unknown();
        count *= static_cast<std::size_t>(upper - lower + 1);
        if (lower == 1) {
            sdl.push_back(isc_sdl_do1);
            sdl.push_back(static_cast<unsigned char>(d));
        } else {
            sdl.push_back(isc_sdl_do2);
            sdl.push_back(static_cast<unsigned char>(d));
            PutLiteral(sdl, lower);
        }
        PutLiteral(sdl, upper);
    }
    sdl.insert(sdl.end(), {isc_sdl_element, 1, isc_sdl_scalar, 0, static_cast<unsigned char>(bounds.size())});
    for (std::size_t d = 0; d < bounds.size(); ++d) {
        sdl.push_back(isc_sdl_variable);
        sdl.push_back(static_cast<unsigned char>(d));
    }
    sdl.push_back(isc_sdl_eoc);
    shape.Length = count * element;
    return shape;
}

Variant TFbStatement::ReadArray(std::size_t Index, ITransaction* Tra) const {
    if (FArrayShapes.size() != FColumns.size()) FArrayShapes.resize(FColumns.size());
    auto& shape = FArrayShapes[Index];
    if (!shape) shape = std::make_unique<TArrayShape>(ArrayShape(Index));
    ISC_QUAD id;
    std::memcpy(&id, FOutBuffer.data() + FOutSlots[Index].Offset, sizeof id);
    Rtl::TBytes slice(shape->Length);
    if (slice.size() > static_cast<std::size_t>(INT32_MAX))
        throw EDriverError(FConnection.DriverName() + ": array column " + FColumns[Index].Name + " is too large");
    const int got = FConnection.Attachment()->getSlice(
        &FConnection.St(), Tra, &id, static_cast<unsigned>(shape->Sdl.size()), shape->Sdl.data(), 0, nullptr,
        static_cast<int>(slice.size()), slice.data());
    if (got >= 0 && static_cast<std::size_t>(got) < slice.size()) slice.resize(static_cast<std::size_t>(got));
    return Variant(std::move(slice));
}

}  // namespace Zavolant::Dbx::Firebird
