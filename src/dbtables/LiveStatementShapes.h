#pragma once
// What a live dataset's generated insert, update and delete statements were
// last built for, so that a record of the same shape runs the prepared
// statement again instead of building its text anew.
//
// A statement's text depends on the dataset's field set, the update mode,
// the table name and, per record, on a few yes/no answers per field (is it
// null, did it change, was its old value null). The shape is those answers
// in field order plus the rest; equal shapes give equal texts, so comparing
// a few bytes per field replaces building and comparing the SQL text. The
// dataset forgets every shape with its statements (closed, new SQL).
#include <cstdint>
#include <string>
#include <vector>

namespace Zavolant {

struct TLiveStatementShape {
    // Per field, the answers that decide the text (bits of the dataset's choosing).
    std::vector<std::uint8_t> Fields;
    // Whatever else the text depends on: the update mode, the generated key.
    int Extra = 0;
    std::string Table;

    friend bool operator==(const TLiveStatementShape&, const TLiveStatementShape&) = default;
};

// Where one parameter of a prepared statement takes its value, by the
// parameter's position: a field's current value, or its value when the edit
// or delete began; with Next, the end of that value's millisecond.
struct TLiveParamBinding {
    int FieldIndex = -1;  // -1: the statement names no field for it
    bool Old = false;
    bool Next = false;
};

// One statement's cache: the shape it was built for (Valid once built) and
// its parameters' bindings in the statement's order.
struct TLiveStatementCache {
    bool Valid = false;
    TLiveStatementShape Shape;
    std::vector<TLiveParamBinding> Bindings;

    bool Matches(const TLiveStatementShape& Other) const { return Valid && Shape == Other; }
    void Forget() {
        Valid = false;
        Bindings.clear();
    }
};

struct TLiveStatementShapes {
    TLiveStatementCache Insert, Modify, Delete;
    // The shape being worked out: kept, so that its storage is reused.
    TLiveStatementShape Scratch;

    void Forget() {
        Insert.Forget();
        Modify.Forget();
        Delete.Forget();
    }
};

}  // namespace Zavolant
