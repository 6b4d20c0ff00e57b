/*
 * Runs SQL texts and metadata requests for the newer interface and hands each result back as rows
 * held in memory. A command first reaches its connection object through a weak reference, then
 * either prepares and executes its text on the driver or passes it to the metadata parser. The
 * parser reads a verb and names from the request, asks the driver for a schema list and reduces
 * that list to the columns the verb promises. Both paths end in a reader that owns copies of
 * columns and rows and starts before the first row, so Next must come before a value is read.
 */
#include "dbx/DBXCommon.h"

#include <map>

#include "dbx/SQLConnection.h"
#include "dbx/SchemaInfo.h"
#include "rtl/SysUtils.h"

namespace Zavolant::Dbx {

using Rtl::Variant;

// --- reader

TDBXReader::TDBXReader(std::vector<TColumnDesc> Columns, std::vector<std::vector<Variant>> Rows)
    : FColumns(std::move(Columns)), FRows(std::move(Rows)) {}

// Statement must already be executed, since only fetching happens here. The reader keeps nothing
// of the statement, so the caller may free it as soon as this returns.
std::unique_ptr<TDBXReader> TDBXReader::FromStatement(TDriverStatement& Statement) {
    std::vector<TColumnDesc> columns;
    for (int i = 0; i < Statement.ColumnCount(); ++i) columns.push_back(Statement.Column(i));
    std::vector<std::vector<Variant>> rows;
    // The row width is the column count taken before the first fetch; the later pass over the
    // columns refreshes their descriptions but adds none.
    while (Statement.Fetch()) {
        std::vector<Variant> row;
        row.reserve(columns.size());
        for (int i = 0; i < static_cast<int>(columns.size()); ++i) row.push_back(Statement.Value(i));
        rows.push_back(std::move(row));
    }
    // A column typed from its first value may have changed while reading.
    for (int i = 0; i < static_cast<int>(columns.size()); ++i) columns[static_cast<size_t>(i)] = Statement.Column(i);
    return std::make_unique<TDBXReader>(std::move(columns), std::move(rows));
}

const TColumnDesc& TDBXReader::Column(int Ordinal) const {
    if (Ordinal < 0 || Ordinal >= ColumnCount()) Rtl::ListIndexError(Ordinal);
    return FColumns[static_cast<size_t>(Ordinal)];
}

// Columns are searched from the left, so of two columns with the same name the first is found.
int TDBXReader::ColumnIndex(const std::string& Name) const {
    for (int i = 0; i < ColumnCount(); ++i)
        if (Rtl::SameText(FColumns[static_cast<size_t>(i)].Name, Name)) return i;
    return -1;
}

// FCurrent starts at -1 and stops at the row count. With two rows the calls give 0 (true), 1
// (true), 2 (false), and further calls stay at 2. An empty result goes from -1 to 0 and gives
// false at once.
bool TDBXReader::Next() {
    if (FCurrent < static_cast<long>(FRows.size())) ++FCurrent;
    return FCurrent < static_cast<long>(FRows.size());
}

// Raises before the first Next and after the last row. The bare Column call is there for its range
// check on Ordinal; without it a bad ordinal would index past the row.
const Variant& TDBXReader::Value(int Ordinal) const {
    if (FCurrent < 0 || FCurrent >= static_cast<long>(FRows.size())) Db::DatabaseError("The reader has no current row");
    Column(Ordinal);
    return FRows[static_cast<size_t>(FCurrent)][static_cast<size_t>(Ordinal)];
}

// The boolean and integer getters turn null into false or 0, so a caller that must tell null from
// a real 0 asks IsNull first. GetString has no such step and leaves null to the variant's own
// conversion.
bool TDBXReader::GetBoolean(int Ordinal) const {
    const Variant& v = Value(Ordinal);
    return !v.IsNull() && v.AsBoolean();
}
std::int32_t TDBXReader::GetInt32(int Ordinal) const {
    const Variant& v = Value(Ordinal);
    return v.IsNull() ? 0 : v.AsInteger();
}
std::int64_t TDBXReader::GetInt64(int Ordinal) const {
    const Variant& v = Value(Ordinal);
    return v.IsNull() ? 0 : v.AsInt64();
}
std::string TDBXReader::GetString(int Ordinal) const { return Value(Ordinal).AsString(); }

// --- command

TDBXCommand::TDBXCommand(const TDBXConnection& Connection) : FConnection(Connection.FAlive) {}

// The connection object holds the one lasting shared pointer to its own address, so destroying it
// makes lock fail here and the command raises instead of using a dead reference. The reference
// returned does not keep the connection alive.
TDBXConnection& TDBXCommand::Live() const {
    auto alive = FConnection.lock();
    if (!alive) Db::DatabaseError(SDatabaseClosed);
    return **alive;
}

// Command types are compared exactly, case included: "dbx.sql" is refused as unknown. The
// statement lives only until the reader has copied its rows.
std::unique_ptr<TDBXReader> TDBXCommand::ExecuteQuery() {
    TDBXConnection& connection = Live();
    if (FCommandType == DbxMetaDataCommand) return connection.RunMetaData(FText);
    if (FCommandType != DbxSQLCommand) Db::DatabaseErrorFmt("Unknown command type %s", {FCommandType});
    auto statement = connection.DriverConnection().Prepare(FText);
    statement->Execute();
    return TDBXReader::FromStatement(*statement);
}

// The text goes straight to the driver without a prepared statement, and a metadata command is
// refused because it could only give rows.
std::int64_t TDBXCommand::ExecuteUpdate() {
    TDBXConnection& connection = Live();
    if (FCommandType != DbxSQLCommand) Db::DatabaseErrorFmt("Command type %s yields rows only", {FCommandType});
    return connection.DriverConnection().ExecuteDirect(FText);
}

// --- connection object

TDBXConnection::TDBXConnection(TSQLConnection& Owner, TDriverConnection& Driver, std::string MetaDataVersion)
    : FOwner(Owner), FDriver(Driver), FMetaData(std::move(MetaDataVersion), Driver.QuoteChar()),
      FAlive(std::make_shared<TDBXConnection*>(this)) {}

TDBXConnection::~TDBXConnection() = default;

// Built with new because the command's constructor is private and open to this class as a friend,
// which make_unique is not.
std::unique_ptr<TDBXCommand> TDBXConnection::CreateCommand() const {
    return std::unique_ptr<TDBXCommand>(new TDBXCommand(*this));
}

namespace {

// Splits a metadata request's arguments: names framed in double quotes (a
// doubled quote inside is one) or running to the next blank.
struct RequestText {
    std::string Text;
    // Reading position, moved forward by each call; the methods must therefore be called in the
    // order the request is written.
    size_t Pos = 0;

    void SkipBlanks() {
        while (Pos < Text.size() && Text[Pos] == ' ') ++Pos;
    }
    bool AtEnd() {
        SkipBlanks();
        return Pos >= Text.size();
    }
    // One name; with Dotted, a dot outside quotes ends it too.
    std::string Name(bool Dotted, bool ToEnd) {
        SkipBlanks();
        std::string out;
        // A leading quote decides the form, whatever Dotted and ToEnd say. "A""B" gives A"B and
        // leaves Pos just past the closing quote; a quote that is never closed takes the rest of
        // the text without an error.
        if (Pos < Text.size() && Text[Pos] == '"') {
            ++Pos;
            while (Pos < Text.size()) {
                if (Text[Pos] == '"') {
                    if (Pos + 1 < Text.size() && Text[Pos + 1] == '"') {
                        out += '"';
                        Pos += 2;
                        continue;
                    }
                    ++Pos;
                    break;
                }
                out += Text[Pos++];
            }
            return out;
        }
        // Takes the rest of the text with its inner blanks, so an index named MY INDEX needs no
        // quotes; only trailing blanks are dropped.
        if (ToEnd) {
            out = Rtl::TrimRight(Text.substr(Pos));
            Pos = Text.size();
            return out;
        }
        while (Pos < Text.size() && Text[Pos] != ' ' && !(Dotted && Text[Pos] == '.')) out += Text[Pos++];
        return out;
    }
    // "SCHEMA.TABLE" or "TABLE".
    void QualifiedName(std::string& Schema, std::string& Object) {
        // The first part is read as the object and becomes the schema only if a dot follows:
        // SALES.ORDERS gives schema SALES, object ORDERS. The second part does not stop at dots,
        // so A.B.C gives schema A, object B.C. A dot inside quotes never splits.
        Object = Name(true, false);
        Schema.clear();
        if (Pos < Text.size() && Text[Pos] == '.') {
            ++Pos;
            Schema = Object;
            Object = Name(false, false);
        }
    }
};

using Rows = std::vector<std::vector<Variant>>;

// Column descriptions for the two index results, which are put together by hand below and so have
// no driver description to copy.
TColumnDesc S(const char* Name) { return {Name, TColumnType::String, 128, 0, 0, false}; }
TColumnDesc I(const char* Name) { return {Name, TColumnType::Int32, 0, 10, 0, false}; }
TColumnDesc B(const char* Name) { return {Name, TColumnType::Boolean, 0, 0, 0, false}; }

// A newer schema list reduced to the named columns.
std::unique_ptr<TDBXReader> Project(TDriverConnection& Driver, TSchemaType Kind, const std::string& Schema,
                                    const std::string& Object, const std::string& Pattern,
                                    const std::vector<std::string>& Names) {
    auto list = OpenSchemaList(Driver, Kind, true, Schema, Object, Pattern);
    auto all = TDBXReader::FromStatement(*list);
    std::vector<int> picks;
    std::vector<TColumnDesc> columns;
    for (const auto& name : Names) {
        // A name the driver's list lacks gives -1, which Column then reports as an index error, so
        // a mismatch shows up even when the list has no rows.
        picks.push_back(all->ColumnIndex(name));
        columns.push_back(all->Column(picks.back()));
    }
    Rows rows;
    while (all->Next()) {
        std::vector<Variant> row;
        for (int i : picks) row.push_back(all->Value(i));
        rows.push_back(std::move(row));
    }
    return std::make_unique<TDBXReader>(std::move(columns), std::move(rows));
}

}  // namespace

// The two verbs with an optional pattern are handled before the check for an object name, because
// they may stand alone. An unknown verb without a name is therefore reported as naming no object,
// and as unknown only when a name follows.
std::unique_ptr<TDBXReader> TDBXConnection::RunMetaData(const std::string& Request) const {
    RequestText text{Rtl::Trim(Request)};
    const std::string verb = text.Name(false, false);
    std::string schema, object;
    if (Rtl::SameText(verb, "GetTables")) {
        const std::string pattern = text.AtEnd() ? "" : text.Name(false, true);
        return Project(FDriver, stTables, "", "", pattern, {"CatalogName", "SchemaName", "TableName", "TableType"});
    }
    if (Rtl::SameText(verb, "GetProcedures")) {
        const std::string pattern = text.AtEnd() ? "" : text.Name(false, true);
        return Project(FDriver, stProcedures, "", "", pattern,
                       {"CatalogName", "SchemaName", "ProcedureName", "ProcedureType"});
    }
    if (text.AtEnd()) Db::DatabaseErrorFmt("Metadata request \"%s\" names no object", {Request});
    text.QualifiedName(schema, object);
    if (Rtl::SameText(verb, "GetColumns"))
        return Project(FDriver, stColumns, schema, object, "",
                       {"CatalogName", "SchemaName", "TableName", "ColumnName", "TypeName", "Precision", "Scale",
                        "Ordinal", "IsNullable", "DbxDataType"});
    if (Rtl::SameText(verb, "GetProcedureParameters"))
        return Project(FDriver, stProcedureParams, schema, object, "",
                       {"CatalogName", "SchemaName", "ProcedureName", "ParameterName", "ParameterMode", "TypeName",
                        "Precision", "Scale", "Ordinal", "IsNullable", "DbxDataType"});
    const bool indexes = Rtl::SameText(verb, "GetIndexes");
    const bool indexColumns = Rtl::SameText(verb, "GetIndexColumns");
    // Checked before the list is opened, so a mistyped verb costs no query to the driver.
    if (!indexes && !indexColumns) Db::DatabaseErrorFmt("Unknown metadata request \"%s\"", {Request});

    // Both come from the driver's one-row-per-index-column list.
    auto list = OpenSchemaList(FDriver, stIndexes, true, schema, object, "");
    auto all = TDBXReader::FromStatement(*list);
    const int cCatalog = all->ColumnIndex("CatalogName"), cSchema = all->ColumnIndex("SchemaName"),
              cTable = all->ColumnIndex("TableName"), cIndex = all->ColumnIndex("IndexName"),
              cConstraint = all->ColumnIndex("ConstraintName"), cPrimary = all->ColumnIndex("IsPrimary"),
              cUnique = all->ColumnIndex("IsUnique"), cAscending = all->ColumnIndex("IsAscending"),
              cColumn = all->ColumnIndex("ColumnName"), cOrdinal = all->ColumnIndex("Ordinal");
    Rows rows;
    if (indexes) {
        // An index over two columns arrives as two rows but must be listed once. The first row of
        // each index name is kept, so IsAscending is that of the first row met for the index.
        std::map<std::string, bool> seen;
        while (all->Next()) {
            const std::string name = all->GetString(cIndex);
            if (seen[name]) continue;
            seen[name] = true;
            rows.push_back({all->Value(cCatalog), all->Value(cSchema), all->Value(cTable), all->Value(cIndex),
                            all->Value(cConstraint), all->Value(cPrimary), all->Value(cUnique),
                            all->Value(cAscending)});
        }
        return std::make_unique<TDBXReader>(
            std::vector<TColumnDesc>{S("CatalogName"), S("SchemaName"), S("TableName"), S("IndexName"),
                                     S("ConstraintName"), B("IsPrimary"), B("IsUnique"), B("IsAscending")},
            std::move(rows));
    }
    // The index name can be read only now, after QualifiedName has moved past the table; by this
    // point the driver's list has already been read.
    if (text.AtEnd()) Db::DatabaseErrorFmt("Metadata request \"%s\" names no index", {Request});
    const std::string index = text.Name(false, true);
    // An exact match first; servers that fold names may report another case.
    Rows exact, folded;
    while (all->Next()) {
        const std::string name = all->GetString(cIndex);
        // Rows that differ in case as well are gathered in one pass, since the reader cannot go
        // back. Asked for ix_a, a list holding both ix_a and IX_A yields only the rows of ix_a;
        // one holding just IX_A yields those.
        if (!Rtl::SameText(name, index)) continue;
        (name == index ? exact : folded)
            .push_back({all->Value(cCatalog), all->Value(cSchema), all->Value(cTable), all->Value(cIndex),
                        all->Value(cColumn), all->Value(cOrdinal), all->Value(cAscending)});
    }
    rows = exact.empty() ? std::move(folded) : std::move(exact);
    return std::make_unique<TDBXReader>(std::vector<TColumnDesc>{S("CatalogName"), S("SchemaName"), S("TableName"),
                                                                 S("IndexName"), S("ColumnName"), I("Ordinal"),
                                                                 B("IsAscending")},
                                        std::move(rows));
}

// --- transaction

// A transaction the server ended on an error stays the program's to end.
bool TDBXTransaction::Active() const {
    // FActive and FConnection are tested first, so the connection is not asked once the object has
    // been ended or has none.
    return FActive && FConnection && (FConnection->InTransaction() || FConnection->TransactionAborted());
}

}  // namespace Zavolant::Dbx
