// Schema lists from SQLite's table-valued pragmas, which, unlike the PRAGMA
// statements, take the table and schema names as bound parameters.
#include "SqliteDriver.h"
#include "dbx/MemoryStatement.h"

namespace Zavolant::Dbx::Sqlite {

using Rtl::Variant;

namespace {

// ?1 is the schema, ?2 the name pattern and ?3 a 0 or 1 that picks ordinary or system tables. The
// prefix test uses substr because an underscore in LIKE matches any character. It yields 0 or 1,
// so ?3 has to be bound as an integer to compare equal.
const char* const TablesSql =
    "SELECT schema, name, type FROM pragma_table_list "
    "WHERE schema = (CASE WHEN ?1 = '' THEN 'main' ELSE ?1 END) AND type IN ('table', 'view') "
    "AND (substr(name, 1, 7) = 'sqlite_') = ?3 AND (?2 = '' OR name LIKE ?2) ORDER BY name";

// ?1 to ?3 are schema, object and pattern, the order Run binds. table_xinfo also reports generated
// columns and the hidden columns of virtual tables; hidden = 0 keeps both out of the list.
const char* const ColumnsSql =
    "SELECT cid, name, type, \"notnull\" FROM pragma_table_xinfo(?2, CASE WHEN ?1 = '' THEN 'main' ELSE ?1 END) "
    "WHERE hidden = 0 AND (?3 = '' OR name LIKE ?3) ORDER BY cid";

// Gives one row per key column of each index. index_xinfo is used for its desc column, which
// index_info lacks; it also reports columns SQLite appends to an index, such as the row id, and
// ii.key = 1 drops those.
const char* const IndexesSql =
    "SELECT il.name, il.\"unique\", il.origin, ii.seqno, ii.name, ii.\"desc\" "
    "FROM pragma_index_list(?2, CASE WHEN ?1 = '' THEN 'main' ELSE ?1 END) AS il, "
    "pragma_index_xinfo(il.name, CASE WHEN ?1 = '' THEN 'main' ELSE ?1 END) AS ii "
    "WHERE ii.key = 1 AND (?3 = '' OR il.name LIKE ?3) ORDER BY il.name, ii.seqno";

// A primary key on an INTEGER column is the row id and has no index of its
// own; it is listed under this name so that the key is still found.
const char* const RowIdKeySql =
    "SELECT name FROM pragma_table_info(?2, CASE WHEN ?1 = '' THEN 'main' ELSE ?1 END) WHERE pk > 0 ORDER BY pk";

// The statement comes back prepared and bound but not executed, so callers run Execute before
// Fetch. ParamCount decides what is bound, because Bind throws on an index past the last
// parameter: RowIdKeySql has only ?1 and ?2, so its pattern is ignored. A number used twice, as ?1
// is, counts once.
std::unique_ptr<TDriverStatement> Run(TSqliteConnection& c, const char* sql, const std::string& schema,
                                      const std::string& object, const std::string& pattern) {
    auto s = c.Prepare(sql);
    const int n = s->ParamCount();
    s->Bind(0, Variant(schema));
    if (n >= 2) s->Bind(1, Variant(object));
    if (n >= 3) s->Bind(2, Variant(pattern));
    return s;
}

}  // namespace

std::unique_ptr<TDriverStatement> TSqliteConnection::OpenSchema(TSchemaKind Kind, const std::string& SchemaName,
                                                                const std::string& ObjectName,
                                                                const std::string& Pattern) {
    auto result = std::make_unique<TMemoryStatement>(SchemaColumns(Kind));
    const Variant catalog = Variant::Null();
    switch (Kind) {
        case TSchemaKind::Tables:
        case TSchemaKind::SysTables: {
            auto s = DriverUtil::ExecuteWith(*this, TablesSql, {Variant(SchemaName), Variant(Pattern),
                                                                Variant(Kind == TSchemaKind::SysTables ? 1 : 0)});
            while (s->Fetch()) {
                std::string type = Kind == TSchemaKind::SysTables  ? "SYSTEM TABLE"
                                   : s->Value(2).AsString() == "view" ? "VIEW"
                                                                     : "TABLE";
                result->AddRow({catalog, s->Value(0), s->Value(1), Variant(type)});
            }
            break;
        }
        case TSchemaKind::Columns: {
            auto s = Run(*this, ColumnsSql, SchemaName, ObjectName, Pattern);
            s->Execute();
            while (s->Fetch()) {
                const std::string typeName = s->Value(2).AsString();
                const TColumnDesc col = ColumnFromDeclaredType(s->Value(1).AsString(), typeName.c_str());
                // cid counts from 0, so the first column gets position 1. The last cell says
                // whether nulls are allowed, the reverse of notnull: 1 there becomes 0 here.
                result->AddRow({catalog, Variant(SchemaName.empty() ? std::string("main") : SchemaName),
                                Variant(ObjectName), s->Value(1), Variant(s->Value(0).AsInteger() + 1),
                                Variant(typeName), Variant(static_cast<int>(col.Type)), Variant(col.Size),
                                Variant(col.Precision), Variant(col.Scale),
                                Variant(s->Value(3).AsInteger() != 0 ? 0 : 1)});
            }
            break;
        }
        case TSchemaKind::Indexes: {
            const Variant schema(SchemaName.empty() ? std::string("main") : SchemaName);
            bool hasPrimaryIndex = false;
            auto s = Run(*this, IndexesSql, SchemaName, ObjectName, Pattern);
            s->Execute();
            while (s->Fetch()) {
                const bool primary = s->Value(2).AsString() == "pk";
                const bool unique = s->Value(1).AsInteger() != 0;
                hasPrimaryIndex = hasPrimaryIndex || primary;
                const int type = (primary ? itPrimary : 0) | (unique ? itUnique : itNonUnique);
                // An index on (a, b DESC) gives two rows with the same index name: a at position 1
                // with "A", b at position 2 with "D". The column name is null where the index key
                // is an expression.
                result->AddRow({catalog, schema, Variant(ObjectName), s->Value(0), s->Value(4),
                                Variant(s->Value(3).AsInteger() + 1), primary ? s->Value(0) : Variant(""),
                                Variant(type), Variant(s->Value(5).AsInteger() != 0 ? "D" : "A")});
            }
            const std::string rowIdKey = "PRIMARY";
            if (!hasPrimaryIndex && (Pattern.empty() || Pattern == "%" || Pattern == rowIdKey)) {
                // A table without a primary key yields no rows here, so nothing is added for it.
                auto k = Run(*this, RowIdKeySql, SchemaName, ObjectName, "");
                k->Execute();
                for (int position = 1; k->Fetch(); ++position)
                    result->AddRow({catalog, schema, Variant(ObjectName), Variant(rowIdKey), k->Value(0),
                                    Variant(position), Variant(rowIdKey), Variant(itPrimary | itUnique),
                                    Variant("A")});
            }
            break;
        }
        case TSchemaKind::Procedures:
        case TSchemaKind::ProcedureParams:
            break;  // SQLite has no stored procedures: the lists are empty.
    }
    return result;
}

}  // namespace Zavolant::Dbx::Sqlite
