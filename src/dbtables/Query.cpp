#include "dbtables/Query.h"

#include <cctype>
#include <vector>

#include "db/DBError.h"
#include "dbtables/Database.h"
#include "db/SqlText.h"
#include "dbx/SQLDataSet.h"
#include "rtl/SysUtils.h"
#include "dbtables/PublishedEnums.h"
#include "dbtables/UpdateSQL.h"
#include "dbtables/ZAVOConsts.h"

namespace Zavolant {

ZV_IMPLEMENT_CLASS(TZAVOQuery, TZAVODBDataSet)

namespace {

constexpr const char* SDesktopExtension = ".DBF";

using Db::IsSqlNameChar;

std::string StripExtensions(const std::string& Text, bool BackslashEscapes) {
    const std::size_t length = std::char_traits<char>::length(SDesktopExtension);
    std::vector<std::size_t> found;
    bool upper = false;
    std::size_t i = 0;
    while (i < Text.size()) {
        const char c = Text[i];
        if (c == '\'' || c == '"' || c == '`' || c == '[') {
            i = Db::SkipSqlQuoted(Text, i, BackslashEscapes);
            continue;
        }
        if (const std::size_t end = Db::SkipSqlComment(Text, i); end != i) {
            i = end;
            continue;
        }
        // An extension ends a plain name: a name character before it, and
        // neither a name character nor a further name part after it.
        if (c == '.' && i > 0 && IsSqlNameChar(Text[i - 1]) && i + length <= Text.size() &&
            Rtl::SameText(Text.substr(i, length), SDesktopExtension) &&
            (i + length == Text.size() || (!IsSqlNameChar(Text[i + length]) && Text[i + length] != '.'))) {
            found.push_back(i);
            if (Text.compare(i, length, SDesktopExtension) == 0) upper = true;
            i += length;
            continue;
        }
        ++i;
    }
    if (!upper) return Text;
    std::string out;
    out.reserve(Text.size());
    std::size_t from = 0;
    for (const std::size_t at : found) {
        out.append(Text, from, at - from);
        from = at + length;
    }
    out.append(Text, from, std::string::npos);
    return out;
}

}  // namespace

std::string RemoveQueryTextExtensions(const std::string& Text) { return StripExtensions(Text, false); }

// --- the query

TZAVOQuery::TZAVOQuery(Rtl::TComponent* AOwner) : TZAVODBDataSet(AOwner) {
    FConstrained = false;
    FUniDirectional = false;
    // The base made no link: its constructor cannot reach this override.
    SetDataLink(CreateDataLink());
}

TZAVOQuery::~TZAVOQuery() {
    Destroying();
    Close();
}

std::unique_ptr<Db::TDataLink> TZAVOQuery::CreateDataLink() { return std::make_unique<TZAVOQueryDataLink>(this); }

std::int32_t TZAVOQuery::ExecSQL() {
    RefreshConnection();
    TZAVODatabase* database = BoundDatabase();
    if (!database) Db::DatabaseError(SDatabaseNameMissing, this);
    SetParamsFromMaster();
    CheckParams();
    database->ShowSQLWait();
    std::int32_t rows = 0;
    try {
        // A statement never runs on a connection that the internal dataset
        // would open without the alias's parameters.
        if (!database->Connected()) database->Open();
        CopyParamsPreservingParamType(*Params(), *InternalDataSet()->Params());
        rows = InternalDataSet()->ExecSQL(false);
        // A list bound by place has no names to take values back by: by
        // name, each value of an unnamed list would land on its first item.
        if (!InternalDataSet()->ParamsByPosition()) Params()->AssignValues(*InternalDataSet()->Params());
    } catch (...) {
        database->HideSQLWait();
        throw;
    }
    database->HideSQLWait();
    return rows;
}

bool TZAVOQuery::GetPrepared() {
    RefreshConnection();
    return InternalDataSet()->Prepared();
}

void TZAVOQuery::SetPrepared(bool Value) {
    RefreshConnection();
    TZAVODatabase* database = BoundDatabase();
    if (!database) {
        // Nothing is prepared without a database; releasing is harmless.
        if (!Value) {
            InternalDataSet()->SetPrepared(false);
            return;
        }
        Db::DatabaseError(SDatabaseNameMissing, this);
    }
    if (!database->Connected()) database->Open();
    InternalDataSet()->SetPrepared(Value);
}

std::int32_t TZAVOQuery::GetRowsAffected() const { return InternalDataSet()->RowsAffected(); }

void TZAVOQuery::SetRequestLive(bool Value) {
    FRequestLive = Value;
    UpdateReadOnly();
}

void TZAVOQuery::UpdateReadOnly() {
    TZAVODBDataSet::UpdateReadOnly();
    SetReadOnly(!CachedUpdates() && !FRequestLive);
}

std::string TZAVOQuery::GetTableName() { return Db::GetTableNameFromSQL(SQL()->Text()); }

void TZAVOQuery::OpenCursor(bool InfoQuery) {
    if (RemoveTableNameExt) {
        // The server's text rule decides where a quoted text ends.
        const std::string text = SQL()->Text();
        const std::string stripped = StripExtensions(text, SqlDialect().BackslashEscapes());
        // The new text runs the base's change handling: command text and
        // parameters follow, values of same-named parameters kept.
        if (stripped != text) SQL()->SetText(stripped);
    }
    TZAVODBDataSet::OpenCursor(InfoQuery);
}

// --- the master link

void TZAVOQueryDataLink::ActiveChanged() {
    Db::TDataSource* source = FDataSet->DataSource();
    if (!source || !source->DataSet()) return;
    if (source->DataSet()->Active() && FDataSet->Active()) FDataSet->CloseOpen();
}

void TZAVOQueryDataLink::CheckBrowseMode() {
    if (FDataSet->Active()) FDataSet->CheckBrowseMode();
}

void TZAVOQueryDataLink::RecordChanged(Db::TField* Field) {
    if (!Field && FDataSet->Active()) FDataSet->CloseOpen();
}

// --- the database component's single statement

std::int32_t TZAVODatabase::Execute(const std::string& SQL, const Db::TParams* Params) {
    TZAVOQuery query(nullptr);
    query.SetDatabaseName(DatabaseName());
    query.SQL()->SetText(SQL);
    if (Params) query.Params()->Assign(*Params);
    query.ExecSQL();
    return query.RowsAffected();
}

// --- published properties

// Params are not a property here: they stream as "ParamData", after SQL, so
// that the streamed parameters replace the ones that parsing the SQL text
// made.
void TZAVOQuery::DefineProperties(Rtl::TFiler* Filer) {
    TZAVODBDataSet::DefineProperties(Filer);
    DefineParamData(Filer);
}

ZV_PUBLISHED(TZAVOQuery) {
    using T = TZAVOQuery;
    P.Property("StoreDefs", &T::StoreDefs, &T::SetStoreDefs).Default(false);
    P.Property("DataSource", [](const T& q) { return q.DataSource(); },
               [](T& q, Db::TDataSource* v) { q.SetDataSource(v); });
    P.Property("ParamCheck", &T::GetParamCheck, &T::SetParamCheck).Default(true);
    P.Property("SQL", [](const T& q) { return q.SQL(); });
    P.Property("UniDirectional", &T::UniDirectional, &T::SetUniDirectional).Default(false);
    P.Property("RequestLive", &T::RequestLive, &T::SetRequestLive).Default(false);
    P.Enum("UpdateMode", &T::GetUpdateMode, &T::SetUpdateMode, PublishedEnums::UpdateMode()).Default(Db::upWhereAll);
    P.Property("UpdateObject", &T::UpdateObject, &T::SetUpdateObject);
    P.Property("Constrained", &T::Constrained, &T::SetConstrained).Default(false);
}

}  // namespace Zavolant
