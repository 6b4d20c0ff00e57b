#pragma once
// The filter text of a dataset, parsed once and evaluated per record:
//   comparisons  Field = 'text' | Field <> 5 | Field >= 1.5 | Field < '2024-01-01'
//   null tests   Field IS NULL | Field IS NOT NULL
//   logic        AND, OR, NOT and parentheses
//   conditions   a Boolean field or TRUE / FALSE on its own
// Field names may be written [in brackets] or "quoted". A text compared with
// = or <> may end in '*' to match a prefix, unless foNoPartialCompare is set;
// foCaseInsensitive compares texts ignoring ASCII case.
// The filter, and each side of AND and OR and what NOT negates, must be a
// condition (true or false): a text, a number or a field of another type in
// that place is refused. A null counts as false.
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
    // Raises EDatabaseError when a field it names is not among DataSet's
    // fields, or when a value that must be a condition is not one.
    void CheckFields(const TDataSet& DataSet) const;
    // Only EDatabaseError escapes (a field that is gone since CheckFields).
    bool Evaluate(const TDataSet& DataSet) const;

    struct Node;

private:
    std::string FText;
    std::unique_ptr<Node> FRoot;
    TFilterOptions FOptions;
};

}  // namespace Zavolant::Db
