#pragma once
// The filter text of a dataset, parsed once and evaluated per record:
//   comparisons  Field = 'text' | Field <> 5 | Field >= 1.5 | Field < '2024-01-01'
//   null tests   Field IS NULL | Field IS NOT NULL
//   logic        AND, OR, NOT and parentheses
// Field names may be written [in brackets] or "quoted". A text compared with
// = or <> may end in '*' to match a prefix, unless foNoPartialCompare is set;
// foCaseInsensitive compares texts ignoring ASCII case.
#include <memory>
#include <string>

#include "db/FieldTypes.h"

namespace Zavolant::Db {

class TDataSet;

class TFilterExpression {
public:
    // Raises EDatabaseError naming the problem when the text cannot be read.
    TFilterExpression(const std::string& Text, TFilterOptions Options);
    ~TFilterExpression();
    bool Evaluate(const TDataSet& DataSet) const;

    struct Node;

private:
    std::unique_ptr<Node> FRoot;
    TFilterOptions FOptions;
};

}  // namespace Zavolant::Db
