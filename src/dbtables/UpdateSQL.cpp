/*
 * Runs the modify, insert or delete statement that carries one record's change to the database.
 * Apply fills the parameters through SetParams, then calls ExecSQL; both reach the statement
 * through GetQuery, which makes a kind's query on first need. The text lists and the queries share
 * one numbering, so a kind picks the same slot in both arrays. An edit to a list comes back
 * through SQLChanged, which keeps a query already made in step with its text.
 */
#include "dbtables/UpdateSQL.h"

#include "db/DBError.h"
#include "db/Field.h"
#include "dbtables/DBDataSet.h"
#include "dbtables/Query.h"
#include "dbtables/ZAVOConsts.h"
#include "rtl/Exceptions.h"
#include "rtl/SysUtils.h"
#include "rtl/TypInfo.h"

namespace Zavolant {

ZV_IMPLEMENT_CLASS(TZAVOUpdateSQL, Rtl::TComponent)

namespace {
constexpr const char* Unit = "ZAVODbTables";

// Slot 0 holds the modify text, 1 the insert and 2 the delete; the arrays' at() throws
// std::out_of_range for anything beyond.
std::size_t IndexOf(Db::TUpdateKind UpdateKind) { return static_cast<std::size_t>(UpdateKind); }
}  // namespace

TZAVOUpdateSQL::TZAVOUpdateSQL(Rtl::TComponent* AOwner) : Rtl::TComponent(AOwner) {
    for (auto& text : FSQLText) {
        text = std::make_unique<Rtl::TStringList>();
        text->OnChange = [this](Rtl::TObject* Sender) { SQLChanged(Sender); };
    }
}

TZAVOUpdateSQL::~TZAVOUpdateSQL() {
    // The queries are owned components; their texts must not reach them
    // once the lists go.
    for (auto& text : FSQLText) text->OnChange = nullptr;
    for (auto& text : FSQLText) text.reset();
}

Rtl::TStrings* TZAVOUpdateSQL::GetSQL(Db::TUpdateKind UpdateKind) const { return FSQLText.at(IndexOf(UpdateKind)).get(); }

void TZAVOUpdateSQL::SetSQL(Db::TUpdateKind UpdateKind, const Rtl::TStrings& Value) {
    FSQLText.at(IndexOf(UpdateKind))->Assign(Value);
}

Rtl::TStrings* TZAVOUpdateSQL::GetSQLIndex(int Index) const { return GetSQL(static_cast<Db::TUpdateKind>(Index)); }

void TZAVOUpdateSQL::SetSQLIndex(int Index, const Rtl::TStrings& Value) {
    SetSQL(static_cast<Db::TUpdateKind>(Index), Value);
}

Db::TDataSet* TZAVOUpdateSQL::GetDataSet() const { return FDataSet.Get(); }

void TZAVOUpdateSQL::SetDataSet(TZAVODBDataSet* Value) { FDataSet = Value; }

TZAVOQuery* TZAVOUpdateSQL::GetQuery(Db::TUpdateKind UpdateKind) {
    auto& query = FQueries.at(IndexOf(UpdateKind));
    if (query) return query;
    auto* made = new TZAVOQuery(this);
    query = made;
    // Taken once: later changes of either name do not reach this query.
    made->SetDatabaseName(FDataSet ? FDataSet->DatabaseName() : FDatabaseName);
    // SQLChanged passes edits on only to a query that exists, so the lines set before this point
    // have to be copied here.
    made->SQL()->Assign(*GetSQL(UpdateKind));
    return made;
}

void TZAVOUpdateSQL::SQLChanged(Rtl::TObject* Sender) {
    for (std::size_t kind = 0; kind < FSQLText.size(); ++kind) {
        if (FSQLText[kind].get() != Sender) continue;
        if (TZAVOQuery* query = FQueries[kind]) {
            // Cleared first, so that no value of the former text survives.
            query->Params()->Clear();
            query->SQL()->Assign(*FSQLText[kind]);
        }
        return;
    }
}

void TZAVOUpdateSQL::SetParamsFromDelta(Db::TUpdateKind UpdateKind, Db::TDataSet* DeltaDataSet) {
    SetParamsFromDataSet(UpdateKind, DeltaDataSet);
}

void TZAVOUpdateSQL::SetParamsFromDataSet(Db::TUpdateKind UpdateKind, Db::TDataSet* DataSet) {
    ZV_ASSERT(DataSet, Unit);
    TZAVOQuery* query = GetQuery(UpdateKind);
    for (const auto& param : *query->Params()) {
        std::string name = param->Name();
        // The length test comes first, so a short name such as "ID" is never taken for a prefixed
        // one. "old_ID" matches in spite of its case and loses 4 characters, which leaves "ID" for
        // the field lookup.
        const bool old = name.size() >= OldPrefixLength && Rtl::SameText(name.substr(0, OldPrefixLength), SOldPrefix);
        if (old) name.erase(0, OldPrefixLength);
        Db::TField* field = DataSet->FindField(name);
        if (!field) continue;
        Rtl::Variant value;
        if (old) {
            value = field->OldValue();
        } else {
            value = field->NewValue();
            // An empty new value marks a field that was not changed.
            if (value.IsEmpty()) value = field->OldValue();
        }
        param->AssignFieldValue(field, value);
    }
}

void TZAVOUpdateSQL::SetParams(Db::TUpdateKind UpdateKind) {
    if (FDataSet) SetParamsFromDataSet(UpdateKind, FDataSet);
}

void TZAVOUpdateSQL::ExecSQL(Db::TUpdateKind UpdateKind) {
    TZAVOQuery* query = GetQuery(UpdateKind);
    query->Prepare();
    query->ExecSQL();
    // Both 0 rows and 2 rows raise. The statement has already run by then, so undoing its effect
    // is left to the caller.
    if (query->RowsAffected() != 1) Db::DatabaseError(SUpdateFailed);
}

// Without an attached dataset SetParams does nothing, and the statement runs with the values its
// parameters already hold.
void TZAVOUpdateSQL::Apply(Db::TUpdateKind UpdateKind) {
    SetParams(UpdateKind);
    ExecSQL(UpdateKind);
}

// --- published properties

ZV_PUBLISHED(TZAVOUpdateSQL) {
    using T = TZAVOUpdateSQL;
    P.Property("ModifySQL", &T::ModifySQL);
    P.Property("InsertSQL", &T::InsertSQL);
    P.Property("DeleteSQL", &T::DeleteSQL);
}

// The statement queries are made on first use and belong to the update
// object; they are never written as children.
void TZAVOUpdateSQL::GetChildren(const std::function<void(Rtl::TComponent*)>& Proc) const {}

}  // namespace Zavolant
