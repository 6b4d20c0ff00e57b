#pragma once
// The statements a provider generates for delta records, and for reading one
// record again. Names are quoted as the source's dialect says (its driver's,
// for a SQL dataset); every value goes into Params in the order of its "?"
// marker.
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "datasnap/DataPacket.h"
#include "db/DataSet.h"
#include "db/Params.h"
#include "db/ProviderSupport.h"

namespace Zavolant::DataSnap {

class TSqlBuilder {
public:
    explicit TSqlBuilder(Db::TProviderSupport& Source) : FSource(Source) {}

    // A column name (as the catalog stores it) quoted.
    std::string Quote(const std::string& Name) const { return FSource.PSQuoteIdentifier(Name); }
    // A table name as written in SQL (maybe "schema.table"), quoted.
    std::string QuoteTable(const std::string& Name) const { return FSource.PSQuoteTableName(Name); }
    // What an insert ends with to yield the key the server makes for KeyField.
    std::string Returning(const std::string& KeyField) const { return FSource.PSGetReturningClause(KeyField); }

    // Selects the packet's fields of the record whose key (or, without key
    // fields, whose comparable values) are those of the packet's first row.
    std::string RefreshStatement(const std::string& Table, const TDataPacket& Row, Db::TParams& Params) const;

private:
    Db::TProviderSupport& FSource;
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

    TUpdateStatements(const TSqlBuilder& Sql, const std::string& Table, Db::TDataSet& Delta);
    TUpdateStatements(const TUpdateStatements&) = delete;
    TUpdateStatements& operator=(const TUpdateStatements&) = delete;

    // The statement of the delta's current record with its values bound;
    // nullptr for a modification that changed no value. An insert that
    // leaves the generated key to the server asks for it where the server
    // yields it only so (a returning clause), so that the connection's last
    // generated key is this insert's.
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
    // Without key fields, KeyOrAll finds the row by every comparable column
    // (what a delete does); otherwise where-key-only raises, since guessing
    // a where clause could change rows the application did not mean.
    void ShapeWhere(Db::TUpdateMode Mode, bool KeyOrAll = false);
    // The text and parameter list of the shape in FKey.
    std::unique_ptr<TStatement> Build() const;

    const std::string FTable;  // quoted
    std::vector<TColumn> FColumns;
    // The column whose value the server generates, and the clause an insert
    // that leaves it to the server ends with ("" when none is needed).
    int FKeyColumn = -1;
    std::string FReturning;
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
