#pragma once
// The statements a provider generates for one delta record, and for reading
// one record again. Identifiers are quoted with the source's quote
// character; every value goes into Params in the order of its "?" marker.
#include <string>

#include "datasnap/DataPacket.h"
#include "db/DataSet.h"
#include "db/Params.h"

namespace Zavolant::DataSnap {

class TSqlBuilder {
public:
    explicit TSqlBuilder(std::string QuoteChar) : FQuote(std::move(QuoteChar)) {}

    // The name between quote characters, embedded ones doubled.
    std::string Quote(const std::string& Name) const;

    // Delta is positioned on the record. Modify gives "" when no value changed.
    std::string InsertStatement(const std::string& Table, Db::TDataSet& Delta, Db::TParams& Params) const;
    std::string ModifyStatement(const std::string& Table, Db::TDataSet& Delta, Db::TUpdateMode Mode,
                                Db::TParams& Params) const;
    std::string DeleteStatement(const std::string& Table, Db::TDataSet& Delta, Db::TUpdateMode Mode,
                                Db::TParams& Params) const;
    // Selects the packet's fields of the record whose key (or, without key
    // fields, whose comparable values) are those of the packet's first row.
    std::string RefreshStatement(const std::string& Table, const TDataPacket& Row, Db::TParams& Params) const;

private:
    std::string WhereClause(Db::TDataSet& Delta, Db::TUpdateMode Mode, Db::TParams& Params) const;
    std::string FQuote;
};

// Types that can stand in a where clause (no blobs, no byte strings).
bool ComparableType(Db::TFieldType Type);

}  // namespace Zavolant::DataSnap
