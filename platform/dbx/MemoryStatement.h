#pragma once
// A statement whose rows are already in memory: how drivers hand out schema
// lists, so that reading one never blocks another statement on the same
// connection.
#include <vector>

#include "dbx/Driver.h"

namespace Zavolant::Dbx {

class TMemoryStatement : public TDriverStatement {
public:
    explicit TMemoryStatement(std::vector<TColumnDesc> Columns) : FColumns(std::move(Columns)) {}

    void AddRow(std::vector<Rtl::Variant> Row);
    std::size_t RowCount() const { return FRows.size(); }

    void Prepare(const std::string& Sql) override;  // EDriverError: nothing to prepare
    int ParamCount() const override { return 0; }
    void Bind(int Index, const Rtl::Variant& Value, TColumnType Type) override;
    void Execute() override { FCurrent = -1; }
    std::int64_t RowsAffected() const override { return 0; }
    int ColumnCount() const override { return static_cast<int>(FColumns.size()); }
    const TColumnDesc& Column(int Index) const override;
    bool Fetch() override;
    Rtl::Variant Value(int Index) const override;
    void Close() override { FCurrent = static_cast<long>(FRows.size()); }

private:
    std::vector<TColumnDesc> FColumns;
    std::vector<std::vector<Rtl::Variant>> FRows;
    long FCurrent = -1;
};

// Column descriptions of the schema lists (see TSchemaKind).
std::vector<TColumnDesc> SchemaColumns(TSchemaKind Kind);

}  // namespace Zavolant::Dbx
