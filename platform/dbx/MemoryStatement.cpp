/*
 * Serves rows held in memory through the statement interface, and defines the column layout of
 * each schema list. Rows are added first, then Fetch moves one cursor from -1 up to the row count,
 * where no row is current. Execute puts the cursor back before the first row, so the same rows can
 * be read again, and Close puts it past the last.
 */
#include "dbx/MemoryStatement.h"

#include "dbx/DBXCommon.h"

namespace Zavolant::Dbx {

void TMemoryStatement::AddRow(std::vector<Rtl::Variant> Row) {
    // Short rows are filled with nulls and long ones cut, so every row has one value per column
    // and Value need only check Index against the column count.
    Row.resize(FColumns.size(), Rtl::Variant::Null());
    FRows.push_back(std::move(Row));
}

void TMemoryStatement::Prepare(const std::string&) { throw EDriverError("A schema list cannot be prepared"); }

void TMemoryStatement::Bind(int, const Rtl::Variant&, TColumnType) {
    throw EDriverError("A schema list has no parameters");
}

const TColumnDesc& TMemoryStatement::Column(int Index) const {
    if (Index < 0 || Index >= ColumnCount()) throw EDriverError(SColumnIndexOutOfRange);
    return FColumns[static_cast<std::size_t>(Index)];
}

bool TMemoryStatement::Fetch() {
    // The cursor stops at the row count: with two rows it goes 0, 1, 2, and further calls keep
    // returning false.
    if (FCurrent < static_cast<long>(FRows.size())) ++FCurrent;
    return FCurrent < static_cast<long>(FRows.size());
}

Rtl::Variant TMemoryStatement::Value(int Index) const {
    // Covers reading before the first Fetch, after the last row and after Close.
    if (FCurrent < 0 || FCurrent >= static_cast<long>(FRows.size())) throw EDriverError("No current row");
    if (Index < 0 || Index >= ColumnCount()) throw EDriverError(SColumnIndexOutOfRange);
    return FRows[static_cast<std::size_t>(FCurrent)][static_cast<std::size_t>(Index)];
}

std::vector<TColumnDesc> SchemaColumns(TSchemaKind Kind) {
    // Required is false for these columns, which agrees with the nulls AddRow may fill in.
    auto str = [](const char* n) { return TColumnDesc{n, TColumnType::String, 128, 0, 0, false}; };
    auto num = [](const char* n) { return TColumnDesc{n, TColumnType::Int32, 0, 10, 0, false}; };
    std::vector<TColumnDesc> head{str("CATALOG_NAME"), str("SCHEMA_NAME")};
    auto with = [&](std::vector<TColumnDesc> rest) {
        // Copies the two common columns and appends the rest, so TABLE_NAME has index 2; rows must
        // supply their values in this same order.
        auto all = head;
        all.insert(all.end(), rest.begin(), rest.end());
        return all;
    };
    switch (Kind) {
        case TSchemaKind::Tables:
        case TSchemaKind::SysTables:
            return with({str("TABLE_NAME"), str("TABLE_TYPE")});
        case TSchemaKind::Columns:
            return with({str("TABLE_NAME"), str("COLUMN_NAME"), num("COLUMN_POSITION"), str("COLUMN_TYPENAME"),
                         num("COLUMN_DATATYPE"), num("COLUMN_LENGTH"), num("COLUMN_PRECISION"), num("COLUMN_SCALE"),
                         num("COLUMN_NULLABLE")});
        case TSchemaKind::Indexes:
            return with({str("TABLE_NAME"), str("INDEX_NAME"), str("COLUMN_NAME"), num("COLUMN_POSITION"),
                         str("PKEY_NAME"), num("INDEX_TYPE"), str("SORT_ORDER")});
        case TSchemaKind::Procedures:
            return with({str("PROC_NAME"), num("PROC_TYPE"), num("IN_PARAMS"), num("OUT_PARAMS")});
        case TSchemaKind::ProcedureParams:
            return with({str("PROC_NAME"), str("PARAM_NAME"), num("PARAM_POSITION"), num("PARAM_TYPE"),
                         num("PARAM_DATATYPE"), str("PARAM_TYPENAME"), num("PARAM_LENGTH"), num("PARAM_PRECISION"),
                         num("PARAM_SCALE"), num("PARAM_NULLABLE")});
    }
    return head;
}

}  // namespace Zavolant::Dbx
