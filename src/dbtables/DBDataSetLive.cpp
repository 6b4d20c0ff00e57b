// TZAVODBDataSet: live editing. Outside cached-update mode every post and
// delete reaches the server at once through a statement generated for the
// record; the change log is merged afterwards so that nothing stays pending.
//
// Order of work. The statement runs before the client dataset takes the
// change into its memory: when the server refuses it, the client's rows are
// still what the server holds, the dataset stays in its edit or insert state
// with the application's values, and a retried post sends the change once.
// Outside a transaction of the caller's, each statement runs in one of its
// own, so that an update or delete that meets no row or more than one is
// undone on the server before its error is raised.
#include <cctype>
#include <cstdint>
#include <string_view>

#include "db/DBScreen.h"
#include "db/FieldClasses.h"
#include "db/ScopedTransaction.h"
#include "db/SqlText.h"
#include "db/WhereMatch.h"
#include "dbtables/DBDataSet.h"
#include "dbtables/Database.h"
#include "dbtables/ZAVOConsts.h"
#include "dbx/SQLDataSet.h"
#include "rtl/Exceptions.h"
#include "rtl/SysUtils.h"

namespace Zavolant {

namespace {

const char* const Unit = "ZAVODbTables";

bool Differs(const Rtl::Variant& Current, const Rtl::Variant& Stored) { return !(Current == Stored); }

}  // namespace

// --- names

std::string TZAVODBDataSet::QualifiedFieldName(const std::string& FieldName) const {
    // Quoted when the server would not read the name back as it is stored
    // (not plain, a reserved word, or folded to another case), with the
    // server's own quote character: a double quotation mark is a text
    // delimiter on some servers.
    return SqlDialect().WriteName(FieldName);
}

const Db::TSqlDialect* TZAVODBDataSet::ServerSqlDialect() const {
    if (Dbx::TSQLConnection* connection = FInternalDataSet->SQLConnection()) return connection->Dialect();
    return nullptr;
}

const Db::TSqlDialect& TZAVODBDataSet::SqlDialect() const {
    const Db::TSqlDialect* dialect = ServerSqlDialect();
    return dialect ? *dialect : Db::StandardSqlDialect();
}

std::string TZAVODBDataSet::QualifiedParamName(const std::string& FieldName) const {
    std::string name = FieldName;
    // A parameter marker is a plain name: anything else (a blank, a dot, a
    // quote, a semicolon, a non-ASCII letter) becomes '_'.
    for (char& c : name) {
        const auto u = static_cast<unsigned char>(c);
        if (u >= 0x80 || !(std::isalnum(u) || c == '_')) c = '_';
    }
    if (Rtl::SameText(name, "ADMIN")) name = Rtl::Format("@%s", {name});
    return name;
}

// --- the values before an edit or delete

void TZAVODBDataSet::StoreFieldValues() {
    FStoredFieldValues.clear();
    FStoredFieldValues.reserve(static_cast<std::size_t>(Fields()->Count()));
    for (Db::TField* field : *Fields()) FStoredFieldValues.push_back(field->Value());
}

const Rtl::Variant& TZAVODBDataSet::StoredValue(const Db::TField* Field) const {
    static const Rtl::Variant null = Rtl::Variant::Null();
    const auto index = static_cast<std::size_t>(Field->Index());
    return index < FStoredFieldValues.size() ? FStoredFieldValues[index] : null;
}

void TZAVODBDataSet::DoBeforeEdit() {
    DataSnap::TCustomClientDataSet::DoBeforeEdit();
    StoreFieldValues();
}

void TZAVODBDataSet::DoBeforeDelete() {
    DataSnap::TCustomClientDataSet::DoBeforeDelete();
    StoreFieldValues();
}

// --- choosing the columns

bool TZAVODBDataSet::UseFieldInUpdate(Db::TField* Field, const Rtl::Variant& Stored) const {
    const Db::TProviderFlags flags = Field->ProviderFlags();
    if (!flags.Contains(Db::pfInUpdate) || flags.Contains(Db::pfHidden)) return false;
    if (!Db::CanStandInSetList(Field->DataType()) || Field->ReadOnly() || Field->FieldKind() != Db::fkData) return false;
    // A graphic is always sent: its content may change without its value comparing different.
    return Field->DataType() == Db::ftGraphic || Differs(Field->Value(), Stored);
}

bool TZAVODBDataSet::UseFieldInWhere(Db::TField* Field, Db::TUpdateMode Mode, const Rtl::Variant& Stored) const {
    if (!Db::CanStandInWhere(*Field)) return false;
    const Db::TProviderFlags flags = Field->ProviderFlags();
    switch (Mode) {
        case Db::upWhereAll: return flags.Contains(Db::pfInWhere);
        case Db::upWhereChanged:
            return (flags.Contains(Db::pfInWhere) && Differs(Field->Value(), Stored)) || flags.Contains(Db::pfInKey);
        case Db::upWhereKeyOnly: return flags.Contains(Db::pfInKey);
    }
    return false;
}

namespace {

// Adds Source under a parameter name of its own: Wanted, or Wanted with a
// number when another value took that name already (two field names that
// differ only in blanks and points, or a field named as another's "OLD_"
// parameter). Returns the name used.
std::string AddParam(std::map<std::string, TZAVODBDataSet::TParamSource>& Params, const std::string& Wanted,
                     TZAVODBDataSet::TParamSource Source) {
    std::string name = Wanted;
    for (int n = 2;; ++n) {
        auto [at, added] = Params.emplace(Rtl::UpperCase(name), Source);
        if (added || at->second == Source) return name;
        name = Wanted + "_" + std::to_string(n);
    }
}

}  // namespace

// --- statement texts

std::string TZAVODBDataSet::GetUpdateSQLClause() {
    Db::TSqlList set;
    for (Db::TField* field : *Fields()) {
        if (!UseFieldInUpdate(field, StoredValue(field))) continue;
        const std::string param = AddParam(FBuildingParams, QualifiedParamName(field->FieldName()), {field->Index(), false});
        set.Add(QualifiedFieldName(field->FieldName()) + " = :" + param);
    }
    return set.Empty() ? std::string() : "set " + set.Text();
}

std::string TZAVODBDataSet::GetUpdateWhereSQLClause(const std::string& ParamPrefix, Db::TUpdateMode Mode) {
    Db::TSqlWhere where;
    for (Db::TField* field : *Fields()) {
        const Rtl::Variant& stored = StoredValue(field);
        if (!UseFieldInWhere(field, Mode, stored)) continue;
        const std::string column = QualifiedFieldName(field->FieldName());
        if (stored.IsNull()) {
            where.AddIsNull(column);
            continue;
        }
        const std::string name = ParamPrefix + QualifiedParamName(field->FieldName());
        const bool old = !ParamPrefix.empty();
        // A time stamp's millisecond ends at a parameter of its own.
        where.AddMatch(column, field->DataType(), [&](bool Upper) {
            return ":" + (Upper ? AddParam(FBuildingParams, name + "_NEXT", {field->Index(), old, true})
                                : AddParam(FBuildingParams, name, {field->Index(), old}));
        });
    }
    if (where.Empty()) Db::DatabaseError(SNoKeySpecified);
    return where.Text();
}

std::string TZAVODBDataSet::StatementTableName() { return SqlDialect().WriteTableName(GetTableName()); }

std::string TZAVODBDataSet::GetLiveModifySQL() {
    FBuildingParams.clear();
    const std::string set = GetUpdateSQLClause();
    if (set.empty()) return "";
    return Db::SqlUpdate(StatementTableName(), std::string_view(set).substr(4), GetUpdateWhereSQLClause("OLD_", UpdateMode()));
}

std::string TZAVODBDataSet::GetLiveDeleteSQL() {
    FBuildingParams.clear();
    return Db::SqlDelete(StatementTableName(), GetUpdateWhereSQLClause("", Db::upWhereKeyOnly));
}

bool TZAVODBDataSet::LeavesKeyToServer() const {
    return FAutoIncField && (FAutoIncField->DataType() == Db::ftAutoInc || FAutoIncField->IsNull());
}

std::string TZAVODBDataSet::GetLiveInsertSQL() {
    FBuildingParams.clear();
    Db::TSqlList columns, values;
    for (Db::TField* field : *Fields()) {
        if (field->FieldKind() != Db::fkData || field->IsNull()) continue;
        // The auto-increment field is the server's to fill; a 64-bit one
        // that the application gave a value is written with it.
        if (field == FAutoIncField && field->DataType() == Db::ftAutoInc) continue;
        columns.Add(QualifiedFieldName(field->FieldName()));
        values.Add(":" + AddParam(FBuildingParams, QualifiedParamName(field->FieldName()), {field->Index(), false}));
    }
    std::string text = Db::SqlInsert(StatementTableName(), columns.Text(), values.Text());
    // Where the server yields a generated key only to the insert that asks
    // for it, the insert asks.
    if (FAutoIncField && LeavesKeyToServer()) text += SqlDialect().ReturningClause(FAutoIncField->FieldName());
    return text;
}

// --- the shapes: what the texts above depend on, per record

namespace {

// The bits of a field's entry in a shape.
enum : std::uint8_t { ShapeInText = 1, ShapeInWhere = 2, ShapeStoredNull = 4 };

}  // namespace

void TZAVODBDataSet::LiveInsertShape(TLiveStatementShape& Shape) {
    Shape.Fields.clear();
    for (Db::TField* field : *Fields()) {
        const bool written = field->FieldKind() == Db::fkData && !field->IsNull() &&
                             !(field == FAutoIncField && field->DataType() == Db::ftAutoInc);
        Shape.Fields.push_back(written ? ShapeInText : 0);
    }
    Shape.Extra = FAutoIncField && LeavesKeyToServer();
    Shape.Table = GetTableName();
}

void TZAVODBDataSet::LiveModifyShape(TLiveStatementShape& Shape) {
    Shape.Fields.clear();
    const Db::TUpdateMode mode = UpdateMode();
    for (Db::TField* field : *Fields()) {
        const Rtl::Variant& stored = StoredValue(field);
        std::uint8_t bits = 0;
        if (UseFieldInUpdate(field, stored)) bits |= ShapeInText;
        if (UseFieldInWhere(field, mode, stored)) bits |= ShapeInWhere;
        if (stored.IsNull()) bits |= ShapeStoredNull;
        Shape.Fields.push_back(bits);
    }
    Shape.Extra = static_cast<int>(mode);
    Shape.Table = GetTableName();
}

void TZAVODBDataSet::LiveDeleteShape(TLiveStatementShape& Shape) {
    Shape.Fields.clear();
    for (Db::TField* field : *Fields()) {
        const Rtl::Variant& stored = StoredValue(field);
        std::uint8_t bits = 0;
        if (UseFieldInWhere(field, Db::upWhereKeyOnly, stored)) bits |= ShapeInWhere;
        if (stored.IsNull()) bits |= ShapeStoredNull;
        Shape.Fields.push_back(bits);
    }
    Shape.Extra = 0;
    Shape.Table = GetTableName();
}

// --- the cached statements

namespace {

// A statement on the bound database's shared connection.
std::unique_ptr<Dbx::TSQLQuery> NewLiveQuery(TZAVODBDataSet& DataSet) {
    TZAVODatabase* database = DataSet.GetDatabase();
    ZV_ASSERT(database, Unit);
    auto query = std::make_unique<Dbx::TSQLQuery>(nullptr);
    query->SetSQLConnection(database->SQLConnection());
    return query;
}

// Gives Query the text (preparing it) unless it holds that text already.
void SetLiveText(Dbx::TSQLQuery& Query, const std::string& Text) {
    if (Query.CommandText() == Text && (Text.empty() || Query.Prepared())) return;
    Query.SQL()->SetText(Text);
    if (!Text.empty()) Query.SetPrepared(true);
}

}  // namespace

Dbx::TSQLQuery* TZAVODBDataSet::LiveQuery(std::unique_ptr<Dbx::TSQLQuery>& Query, TParamMap& Params,
                                          TLiveStatementCache& Cache,
                                          void (TZAVODBDataSet::*ShapeOf)(TLiveStatementShape&),
                                          std::string (TZAVODBDataSet::*BuildSQL)()) {
    try {
        TLiveStatementShape& shape = FLiveShapes.Scratch;
        (this->*ShapeOf)(shape);
        if (Query && Cache.Matches(shape)) return Query.get();
        Cache.Forget();
        if (!Query) Query = NewLiveQuery(*this);
        const std::string text = (this->*BuildSQL)();
        Params = std::move(FBuildingParams);
        SetLiveText(*Query, text);
        // Bound by position from now on: no name is looked up per record.
        for (const auto& param : *Query->Params()) {
            TLiveParamBinding binding;
            auto found = Params.find(Rtl::UpperCase(param->Name()));
            if (found != Params.end()) binding = {found->second.FieldIndex, found->second.Old, found->second.Next};
            Cache.Bindings.push_back(binding);
        }
        std::swap(Cache.Shape, shape);
        Cache.Valid = true;
    } catch (...) {
        Cache.Forget();
        Query.reset();
        throw;
    }
    return Query.get();
}

Dbx::TSQLQuery* TZAVODBDataSet::GetLiveModifyQuery() {
    return LiveQuery(FLiveModifyQuery, FLiveModifyParams, FLiveShapes.Modify, &TZAVODBDataSet::LiveModifyShape,
                     &TZAVODBDataSet::GetLiveModifySQL);
}

Dbx::TSQLQuery* TZAVODBDataSet::GetLiveInsertQuery() {
    return LiveQuery(FLiveInsertQuery, FLiveInsertParams, FLiveShapes.Insert, &TZAVODBDataSet::LiveInsertShape,
                     &TZAVODBDataSet::GetLiveInsertSQL);
}

// The delete's shape holds whether each key was null: a key that is null in
// one record and not in another gives another text, and a text kept from an
// earlier record ("is null") could meet other rows than this one's.
Dbx::TSQLQuery* TZAVODBDataSet::GetLiveDeleteQuery() {
    return LiveQuery(FLiveDeleteQuery, FLiveDeleteParams, FLiveShapes.Delete, &TZAVODBDataSet::LiveDeleteShape,
                     &TZAVODBDataSet::GetLiveDeleteSQL);
}

void TZAVODBDataSet::FreeLiveUpdateQueries() {
    FLiveShapes.Forget();
    FLiveDeleteQuery.reset();
    FLiveInsertQuery.reset();
    FLiveModifyQuery.reset();
    FLiveDeleteParams.clear();
    FLiveInsertParams.clear();
    FLiveModifyParams.clear();
}

// --- binding

const TZAVODBDataSet::TParamMap* TZAVODBDataSet::LiveParamMap(const Dbx::TSQLQuery* Query) const {
    if (Query == FLiveModifyQuery.get()) return &FLiveModifyParams;
    if (Query == FLiveInsertQuery.get()) return &FLiveInsertParams;
    if (Query == FLiveDeleteQuery.get()) return &FLiveDeleteParams;
    return nullptr;
}

const TLiveStatementCache* TZAVODBDataSet::LiveCacheOf(const Dbx::TSQLQuery* Query) const {
    const TLiveStatementCache* cache = nullptr;
    if (Query == FLiveModifyQuery.get()) cache = &FLiveShapes.Modify;
    if (Query == FLiveInsertQuery.get()) cache = &FLiveShapes.Insert;
    if (Query == FLiveDeleteQuery.get()) cache = &FLiveShapes.Delete;
    const bool ready = cache && cache->Valid && cache->Bindings.size() == static_cast<std::size_t>(Query->Params()->Count());
    return ready ? cache : nullptr;
}

void TZAVODBDataSet::AssignLiveBindings(Dbx::TSQLQuery& Query, const TLiveStatementCache& Cache, bool Old) {
    Db::TParams& params = *Query.Params();
    for (std::size_t i = 0; i < Cache.Bindings.size(); ++i) {
        const TLiveParamBinding& binding = Cache.Bindings[i];
        if (binding.FieldIndex < 0 || binding.Old != Old) continue;
        Db::TField* field = Fields()->Fields(binding.FieldIndex);
        Db::TParam* param = params.Items(static_cast<int>(i));
        if (Old) {
            const Rtl::Variant& stored = StoredValue(field);
            param->AssignFieldValue(field, binding.Next ? Db::NextMillisecond(stored) : stored);
        } else {
            param->AssignFieldValue(field, binding.Next ? Db::NextMillisecond(field->Value()) : field->Value());
        }
    }
}

void TZAVODBDataSet::AssignLiveUpdateQueryParams(Dbx::TSQLQuery* Query) {
    ZV_ASSERT(Query, Unit);
    if (const TLiveStatementCache* cache = LiveCacheOf(Query)) return AssignLiveBindings(*Query, *cache, false);
    const TParamMap* map = LiveParamMap(Query);
    for (const auto& param : *Query->Params()) {
        Db::TField* field = nullptr;
        bool next = false;
        if (map) {
            auto found = map->find(Rtl::UpperCase(param->Name()));
            if (found == map->end() || found->second.Old) continue;
            field = Fields()->Fields(found->second.FieldIndex);
            next = found->second.Next;
        } else {
            field = FindField(param->Name());
        }
        // The value and type of the field; the parameter keeps its own name.
        if (field) param->AssignFieldValue(field, next ? Db::NextMillisecond(field->Value()) : field->Value());
    }
}

void TZAVODBDataSet::AssignLiveUpdateQueryOldParams(Dbx::TSQLQuery* Query) {
    ZV_ASSERT(Query, Unit);
    if (const TLiveStatementCache* cache = LiveCacheOf(Query)) return AssignLiveBindings(*Query, *cache, true);
    const TParamMap* map = LiveParamMap(Query);
    if (map) {
        for (const auto& param : *Query->Params()) {
            auto found = map->find(Rtl::UpperCase(param->Name()));
            if (found == map->end() || !found->second.Old) continue;
            Db::TField* field = Fields()->Fields(found->second.FieldIndex);
            const Rtl::Variant& stored = StoredValue(field);
            param->AssignFieldValue(field, found->second.Next ? Db::NextMillisecond(stored) : stored);
        }
        return;
    }
    for (Db::TField* field : *Fields())
        if (Db::TParam* param = Query->Params()->FindParam("OLD_" + field->FieldName()))
            param->AssignFieldValue(field, StoredValue(field));
}

// --- running

namespace {

// Runs Work in a transaction of its own when the connection is in none, so
// that a statement whose outcome is refused leaves nothing on the server.
template <typename F>
void InOwnTransaction(Dbx::TSQLConnection& Connection, F Work) {
    if (Connection.InTransaction()) {
        Work();
        return;
    }
    Dbx::TDBXTransaction* own = Connection.BeginTransaction();
    Db::TScopedTransaction scope([&] { Connection.CommitFreeAndNil(own); },
                                 [&] { Connection.RollbackFreeAndNil(own); });
    Work();
    scope.Commit();
}

}  // namespace

void TZAVODBDataSet::LiveModifyRecord() {
    FLastLiveInsertKey = 0;
    Dbx::TSQLQuery* query = GetLiveModifyQuery();
    if (query->CommandText().empty()) return;  // nothing changed
    AssignLiveUpdateQueryParams(query);
    AssignLiveUpdateQueryOldParams(query);
    InOwnTransaction(*query->SQLConnection(), [&] {
        query->ExecSQL();
        if (query->RowsAffected() != 1) Db::DatabaseError(SUpdateFailed, this);
    });
}

void TZAVODBDataSet::LiveDeleteRecord() {
    Dbx::TSQLQuery* query = GetLiveDeleteQuery();
    AssignLiveUpdateQueryParams(query);
    AssignLiveUpdateQueryOldParams(query);
    InOwnTransaction(*query->SQLConnection(), [&] {
        query->ExecSQL();
        if (query->RowsAffected() != 1) Db::DatabaseError(SDeleteFailed, this);
    });
}

void TZAVODBDataSet::LiveInsertRecord() {
    FLastLiveInsertKey = 0;
    Dbx::TSQLQuery* query = GetLiveInsertQuery();
    AssignLiveUpdateQueryParams(query);
    Db::TField* key = FAutoIncField && LeavesKeyToServer() ? FAutoIncField : nullptr;
    const Rtl::Variant keyBefore = key ? key->Value() : Rtl::Variant();
    try {
        InOwnTransaction(*query->SQLConnection(), [&] {
            query->ExecSQL();
            // Read right after the insert: the key is this insert's.
            if (key) SetAutoIncField(key);
        });
    } catch (...) {
        // The insert was rolled back, so the key it was given names no row:
        // the record goes back to leaving its key to the server, and posting
        // it again inserts it once.
        if (key && FLastLiveInsertKey != 0) {
            const bool readOnly = key->ReadOnly();
            key->SetReadOnly(false);
            key->SetValue(keyBefore);
            key->SetReadOnly(readOnly);
        }
        FLastLiveInsertKey = 0;
        throw;
    }
}

void TZAVODBDataSet::InternalPost() {
    if (!FCachedUpdates) {
        // What the client would refuse is refused before the server sees it.
        Db::TDataSet::InternalPost();
        if (State() == Db::dsEdit)
            LiveModifyRecord();
        else
            LiveInsertRecord();
    }
    DataSnap::TCustomClientDataSet::InternalPost();
}

void TZAVODBDataSet::InternalDelete() {
    if (!FCachedUpdates) LiveDeleteRecord();
    DataSnap::TCustomClientDataSet::InternalDelete();
}

void TZAVODBDataSet::DoAfterPost() {
    if (!FCachedUpdates) MergeChangeLog();
    // A cached post's record holds a change the server has not seen yet:
    // reading it again would replace that change with the server's values.
    if (FAutoRefresh && UpdateStatus() == Db::usUnmodified) {
        FInternalDataSet->SetFetchingAutoIncAfterPost(true);
        FInternalDataSet->SetLastAutoIncValue(FLastLiveInsertKey);
        try {
            CallRefreshRecord();
        } catch (...) {
            FInternalDataSet->SetFetchingAutoIncAfterPost(false);
            FInternalDataSet->SetLastAutoIncValue(0);
            FLastLiveInsertKey = 0;
            throw;
        }
        FInternalDataSet->SetFetchingAutoIncAfterPost(false);
        FInternalDataSet->SetLastAutoIncValue(0);
    }
    FLastLiveInsertKey = 0;
    DataSnap::TCustomClientDataSet::DoAfterPost();
}

void TZAVODBDataSet::DoAfterDelete() {
    DataSnap::TCustomClientDataSet::DoAfterDelete();
    if (!FCachedUpdates) MergeChangeLog();
}

void TZAVODBDataSet::CallRefreshRecord() {
    Db::TDBScreen& screen = Db::DBScreen();
    const int cursor = screen.Cursor();
    try {
        RefreshRecord();
    } catch (...) {
        screen.SetCursor(cursor);
        throw;
    }
    screen.SetCursor(cursor);
}

// --- the auto-increment key

void TZAVODBDataSet::StoreAutoincFieldReference() {
    FAutoIncField = nullptr;
    for (Db::TField* field : *Fields())
        if (field->DataType() == Db::ftAutoInc || field->InheritsFrom(Db::TAutoIncField::StaticClass())) {
            FAutoIncField = field;
            break;
        }
    // A 64-bit column the server fills is a large-integer field.
    if (!FAutoIncField)
        for (Db::TField* field : *Fields())
            if (field->FieldKind() == Db::fkData && field->DataType() == Db::ftLargeint &&
                FInternalDataSet->ServerFillsField(field->FieldName())) {
                FAutoIncField = field;
                break;
            }
    FInternalDataSet->SetAutoIncFieldName(FAutoIncField ? FAutoIncField->FieldName() : "");
}

void TZAVODBDataSet::SetAutoIncField(Db::TField* Field) {
    ZV_ASSERT(Field, Unit);
    TZAVODatabase* database = BoundDatabase();
    ZV_ASSERT(database, Unit);
    Dbx::TSQLConnection* connection = database->SQLConnection();
    ZV_ASSERT(connection, Unit);
    const bool live = Field->DataSet() == this;
    std::int64_t key = 0;
    if (live) {
        // Our own insert has just run on the connection; its driver tells
        // the key in the form the server speaks (or cannot tell it).
        Dbx::TDriverConnection* driver = connection->DriverConnection();
        if (driver && driver->SupportsLastGeneratedKey()) key = driver->LastGeneratedKey();
    } else {
        // The provider's insert ran through the internal dataset, which kept
        // the key that insert generated; it is taken once.
        key = FInternalDataSet->LastAutoIncValue();
        FInternalDataSet->SetLastAutoIncValue(0);
    }
    FLastLiveInsertKey = 0;
    // No key known: the field keeps its value. An insert the server accepted
    // is never reported as failed.
    if (key == 0) return;
    // Nor is it when the key does not fit the field: the field stays as it is.
    const bool wide = Field->DataType() == Db::ftLargeint;
    if (!wide && (key < INT32_MIN || key > INT32_MAX)) return;
    const bool readOnly = Field->ReadOnly();
    if (readOnly) Field->SetReadOnly(false);
    try {
        if (live) {
            Field->SetAsLargeInt(key);
            FLastLiveInsertKey = key;
        } else {
            Field->SetNewValue(Rtl::Variant(key));
        }
    } catch (...) {
        if (readOnly) Field->SetReadOnly(true);
        throw;
    }
    if (readOnly) Field->SetReadOnly(true);
}

}  // namespace Zavolant
