// Schema lists from Firebird's system tables. Names in the catalog are
// blank-padded CHARs, hence the TRIMs; every name and pattern is a parameter.
#include "FbDriver.h"
#include "dbx/MemoryStatement.h"

namespace Zavolant::Dbx::Firebird {

using Rtl::Variant;

namespace {

// The cast states the parameter's type and length outright, so they do not depend on what the
// question mark is compared with, which in the pattern test is an empty literal.
#define ZV_FB_NAME_PARAM "CAST(? AS VARCHAR(252) CHARACTER SET UTF8)"
// Pattern test: the pattern is bound twice, once to test for "all".
#define ZV_FB_PATTERN(column) "(" ZV_FB_NAME_PARAM " = '' OR " column " LIKE " ZV_FB_NAME_PARAM ")"

// Takes three parameters: the system flag, then the pattern twice. A null system flag counts as 0,
// a user's relation. The second column is 1 for a view, recognised by its stored view definition.
const char* const TablesSql =
    "SELECT TRIM(RDB$RELATION_NAME), CASE WHEN RDB$VIEW_BLR IS NULL THEN 0 ELSE 1 END FROM RDB$RELATIONS "
    "WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = ? AND " ZV_FB_PATTERN("TRIM(RDB$RELATION_NAME)") " ORDER BY 1";

// OpenSchema reads these columns by position: 2 to 8 are the field record CatalogColumn expects, 9
// is the null flag and 10 the number of array dimensions. The column's own null flag goes before
// that of its domain. Inserting a column here means renumbering the reads there.
const char* const ColumnsSql =
    "SELECT TRIM(rf.RDB$FIELD_NAME), rf.RDB$FIELD_POSITION, f.RDB$FIELD_TYPE, COALESCE(f.RDB$FIELD_SUB_TYPE, 0), "
    "f.RDB$FIELD_LENGTH, COALESCE(f.RDB$CHARACTER_LENGTH, 0), COALESCE(f.RDB$FIELD_PRECISION, 0), "
    "COALESCE(f.RDB$FIELD_SCALE, 0), COALESCE(f.RDB$CHARACTER_SET_ID, 0), "
    "COALESCE(rf.RDB$NULL_FLAG, f.RDB$NULL_FLAG, 0), COALESCE(f.RDB$DIMENSIONS, 0) "
    "FROM RDB$RELATION_FIELDS rf JOIN RDB$FIELDS f ON f.RDB$FIELD_NAME = rf.RDB$FIELD_SOURCE "
    "WHERE TRIM(rf.RDB$RELATION_NAME) = " ZV_FB_NAME_PARAM " AND " ZV_FB_PATTERN("TRIM(rf.RDB$FIELD_NAME)")
    " ORDER BY rf.RDB$FIELD_POSITION";

// Gives one row per index segment, so an index on two columns yields two rows, kept together and
// in key order by the sort on name and position. The left join keeps indexes that back no
// constraint; their constraint name and type are null.
const char* const IndexesSql =
    "SELECT TRIM(i.RDB$INDEX_NAME), TRIM(s.RDB$FIELD_NAME), s.RDB$FIELD_POSITION, COALESCE(i.RDB$UNIQUE_FLAG, 0), "
    "COALESCE(i.RDB$INDEX_TYPE, 0), TRIM(rc.RDB$CONSTRAINT_NAME), TRIM(rc.RDB$CONSTRAINT_TYPE) "
    "FROM RDB$INDICES i JOIN RDB$INDEX_SEGMENTS s ON s.RDB$INDEX_NAME = i.RDB$INDEX_NAME "
    "LEFT JOIN RDB$RELATION_CONSTRAINTS rc ON rc.RDB$INDEX_NAME = i.RDB$INDEX_NAME "
    "WHERE TRIM(i.RDB$RELATION_NAME) = " ZV_FB_NAME_PARAM " AND " ZV_FB_PATTERN("TRIM(i.RDB$INDEX_NAME)")
    " ORDER BY 1, 3";

// Procedures inside packages are left out, as is everything with a system flag. There is no object
// name here, so the pattern's two markers are the whole parameter list.
const char* const ProceduresSql =
    "SELECT TRIM(RDB$PROCEDURE_NAME), COALESCE(RDB$PROCEDURE_TYPE, 0), COALESCE(RDB$PROCEDURE_INPUTS, 0), "
    "COALESCE(RDB$PROCEDURE_OUTPUTS, 0) FROM RDB$PROCEDURES "
    "WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0 AND RDB$PACKAGE_NAME IS NULL AND "
    ZV_FB_PATTERN("TRIM(RDB$PROCEDURE_NAME)") " ORDER BY 1";

// Columns 2 to 8 and the null flag at 9 sit where ColumnsSql has them, so CatalogColumn serves
// both. Sorting by parameter type first puts the inputs (0) ahead of the outputs (1), and
// OpenSchema numbers the parameters in that order.
const char* const ProcedureParamsSql =
    "SELECT TRIM(pp.RDB$PARAMETER_NAME), pp.RDB$PARAMETER_TYPE, f.RDB$FIELD_TYPE, COALESCE(f.RDB$FIELD_SUB_TYPE, 0), "
    "f.RDB$FIELD_LENGTH, COALESCE(f.RDB$CHARACTER_LENGTH, 0), COALESCE(f.RDB$FIELD_PRECISION, 0), "
    "COALESCE(f.RDB$FIELD_SCALE, 0), COALESCE(f.RDB$CHARACTER_SET_ID, 0), "
    "COALESCE(pp.RDB$NULL_FLAG, f.RDB$NULL_FLAG, 0) "
    "FROM RDB$PROCEDURE_PARAMETERS pp JOIN RDB$FIELDS f ON f.RDB$FIELD_NAME = pp.RDB$FIELD_SOURCE "
    "WHERE TRIM(pp.RDB$PROCEDURE_NAME) = " ZV_FB_NAME_PARAM " AND pp.RDB$PACKAGE_NAME IS NULL AND "
    ZV_FB_PATTERN("TRIM(pp.RDB$PARAMETER_NAME)") " ORDER BY pp.RDB$PARAMETER_TYPE, pp.RDB$PARAMETER_NUMBER";

// Column description from the catalog columns starting at First (type,
// sub type, length, character length, precision, scale, character set).
TColumnDesc CatalogColumn(TDriverStatement& s, int First, std::string& TypeName) {
    // Offsets are relative to First: both callers pass 2, so v(0) to v(6) read result columns 2 to
    // 8.
    auto v = [&](int i) { return s.Value(First + i).AsInteger(); };
    return ColumnFromCatalog(v(0), v(1), v(2), v(3), v(4), v(5), v(6), TypeName);
}

}  // namespace

// Each list is copied whole into a memory statement, and the catalog query that fed it goes away
// at the end of its case. The unnamed schema argument is ignored, and the catalog and schema cells
// of each row are null.
std::unique_ptr<TDriverStatement> TFbConnection::OpenSchema(TSchemaKind Kind, const std::string&,
                                                            const std::string& ObjectName, const std::string& Pattern) {
    auto result = std::make_unique<TMemoryStatement>(SchemaColumns(Kind));
    const Variant none = Variant::Null();
    const Variant object(ObjectName);
    const Variant pattern(Pattern);
    // The order of the values must follow the question marks in the text: the object name first
    // where there is one, then the pattern twice for ZV_FB_PATTERN.
    auto run = [&](const char* sql, bool withObject) {
        return withObject ? DriverUtil::ExecuteWith(*this, sql, {object, pattern, pattern})
                          : DriverUtil::ExecuteWith(*this, sql, {pattern, pattern});
    };
    switch (Kind) {
        case TSchemaKind::Tables:
        case TSchemaKind::SysTables: {
            auto s = DriverUtil::ExecuteWith(*this, TablesSql,
                                             {Variant(Kind == TSchemaKind::SysTables ? 1 : 0), pattern, pattern});
            while (s->Fetch()) {
                // The system flag wins over the view test, so a system view is listed as a system
                // table too.
                const char* type = Kind == TSchemaKind::SysTables ? "SYSTEM TABLE"
                                   : s->Value(1).AsInteger() != 0 ? "VIEW"
                                                                  : "TABLE";
                result->AddRow({none, none, s->Value(0), Variant(type)});
            }
            break;
        }
        case TSchemaKind::Columns: {
            auto s = run(ColumnsSql, true);
            while (s->Fetch()) {
                std::string typeName;
                TColumnDesc c = CatalogColumn(*s, 2, typeName);
                // The domain of an array column describes its elements.
                if (s->Value(10).AsInteger() > 0) {
                    // Size, precision and scale found for the element type would be wrong for the
                    // array, so they are reset; the elements survive just in the type name, as
                    // "ARRAY OF " and the name found above.
                    c = TColumnDesc();
                    c.Type = TColumnType::Array;
                    typeName = "ARRAY OF " + typeName;
                }
                // The catalog counts positions from 0 and the list from 1. The last cell is the
                // reverse of the null flag: a NOT NULL column gives 0, a nullable one 1.
                result->AddRow({none, none, object, s->Value(0), Variant(s->Value(1).AsInteger() + 1),
                                Variant(typeName), Variant(static_cast<int>(c.Type)), Variant(c.Size),
                                Variant(c.Precision), Variant(c.Scale), Variant(s->Value(9).AsInteger() != 0 ? 0 : 1)});
            }
            break;
        }
        case TSchemaKind::Indexes: {
            auto s = run(IndexesSql, true);
            while (s->Fetch()) {
                const bool primary = s->Value(6).AsString() == "PRIMARY KEY";
                const bool unique = primary || s->Value(3).AsInteger() != 0;
                // The value combines flags: a primary key carries both itPrimary and itUnique.
                const int type = (primary ? itPrimary : 0) | (unique ? itUnique : itNonUnique);
                // The constraint name is given for a primary key alone; an index behind a foreign
                // key or a unique constraint gets an empty text. Index type 1 is a descending
                // index, and a null type was turned into 0, ascending.
                result->AddRow({none, none, object, s->Value(0), s->Value(1), Variant(s->Value(2).AsInteger() + 1),
                                primary ? s->Value(5) : Variant(""), Variant(type),
                                Variant(s->Value(4).AsInteger() == 1 ? "D" : "A")});
            }
            break;
        }
        case TSchemaKind::Procedures: {
            auto s = run(ProceduresSql, false);
            while (s->Fetch()) {
                // Type 1 is a procedure with SUSPEND. Every other value, including the 0 that
                // stands in for null, counts as executable.
                const auto type = s->Value(1).AsInteger() == 1 ? TProcedureType::Selectable : TProcedureType::Executable;
                result->AddRow({none, none, s->Value(0), Variant(static_cast<int>(type)), s->Value(2), s->Value(3)});
            }
            break;
        }
        case TSchemaKind::ProcedureParams: {
            auto s = run(ProcedureParamsSql, true);
            // The position runs on across both directions: two inputs and one output become 1, 2
            // and 3, although the catalog numbers each direction separately.
            for (int position = 1; s->Fetch(); ++position) {
                std::string typeName;
                const TColumnDesc c = CatalogColumn(*s, 2, typeName);
                const auto direction = s->Value(1).AsInteger() == 0 ? TParamDirection::Input : TParamDirection::Output;
                result->AddRow({none, none, object, s->Value(0), Variant(position), Variant(static_cast<int>(direction)),
                                Variant(static_cast<int>(c.Type)), Variant(typeName), Variant(c.Size),
                                Variant(c.Precision), Variant(c.Scale), Variant(s->Value(9).AsInteger() != 0 ? 0 : 1)});
            }
            break;
        }
    }
    return result;
}

}  // namespace Zavolant::Dbx::Firebird
