#pragma once
// The statements a provider generates for delta records, and for reading one
// record again. Identifiers are quoted with the source's quote character;
// every value goes into Params in the order of its "?" marker.
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "datasnap/DataPacket.h"
#include "db/DataSet.h"
#include "db/Params.h"

namespace Zavolant::DataSnap {

class TSqlBuilder {
public:
    explicit TSqlBuilder(std::string QuoteChar) : FQuote(std::move(QuoteChar)) {}

    // The name between quote characters, embedded ones doubled.
    std::string Quote(const std::string& Name) const;

    // Selects the packet's fields of the record whose key (or, without key
    // fields, whose comparable values) are those of the packet's first row.
    std::string RefreshStatement(const std::string& Table, const TDataPacket& Row, Db::TParams& Params) const;

private:
    std::string FQuote;
};

// The insert, update and delete statements of one delta's records. A text
// depends only on the record's shape (which columns it writes, which old
// values it compares or finds null), so each shape's text and parameter list
// are made once and rebound for every record of that shape: the connection
// then meets the same text again and reuses its prepared statement. Flags
// and values are read afresh for each record, as events may change them.
class TUpdateStatements {
public:
    struct TStatement {
        std::string Text;
        Db::TParams Params;
    };

    TUpdateStatements(const TSqlBuilder& Sql, std::string Table, Db::TDataSet& Delta);
    TUpdateStatements(const TUpdateStatements&) = delete;
    TUpdateStatements& operator=(const TUpdateStatements&) = delete;

    // The statement of the delta's current record with its values bound;
    // nullptr for a modification that changed no value.
    TStatement* ForRecord(Db::TUpdateKind Kind, Db::TUpdateMode Mode);

private:
    struct TColumn {
        Db::TField* Field;
        std::string Quoted;
        bool Comparable;  // may stand in a where clause
        bool AutoInc;
    };
    // What a record does with a column; the shape key holds one per column.
    enum TUse : char { uSet = 1, uMatch = 2, uIsNull = 4 };

    // Marks the column in the shape key and queues its value for binding.
    void Take(std::size_t Column, char Use, Rtl::Variant&& Value);
    void ShapeWhere(Db::TUpdateMode Mode);
    // The text and parameter list of the shape in FKey.
    std::unique_ptr<TStatement> Build() const;

    const std::string FTable;
    std::vector<TColumn> FColumns;
    std::unordered_map<std::string, std::unique_ptr<TStatement>> FShapes;
    // Scratch of the current record: its shape key and values in "?" order.
    std::string FKey;
    std::vector<std::pair<Db::TField*, Rtl::Variant>> FValues;
    // The shape used last, found again without a hash lookup.
    std::string FLastKey;
    TStatement* FLast = nullptr;
};

// Types that can stand in a where clause (no blobs, no byte strings).
bool ComparableType(Db::TFieldType Type);

}  // namespace Zavolant::DataSnap
