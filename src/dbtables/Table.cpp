#include "dbtables/Table.h"

#include <cctype>
#include <utility>
#include <vector>

#include "ZAVOMetadata.h"
#include "db/DBError.h"
#include "db/Field.h"
#include "db/Params.h"
#include "db/SqlText.h"
#include "dbtables/Database.h"
#include "rtl/Exceptions.h"
#include "rtl/SysUtils.h"
#include "dbtables/PublishedEnums.h"
#include "dbtables/UpdateSQL.h"

namespace Zavolant {

ZV_IMPLEMENT_CLASS(TZAVOTable, TZAVODBDataSet)

namespace {

const char* const Unit = "ZAVODbTables";
constexpr const char* SMasterDetailDefinition =
    "Error in master/detail definition: insufficient IndexFieldNames information";
constexpr const char* SErrorOpeningTable = "Error opening table \"%s\" of Module \"%s\": \"%s\"";

// Name without a trailing Extension (compared ignoring case).
std::string WithoutTrailing(const std::string& Name, const std::string& Extension) {
    if (Name.size() < Extension.size()) return Name;
    const std::size_t at = Name.size() - Extension.size();
    if (!Rtl::SameText(std::string_view(Name).substr(at), Extension)) return Name;
    return Name.substr(0, at);
}

std::string WithoutExtensions(const std::string& Name) {
    return WithoutTrailing(WithoutTrailing(Name, ".DBF"), ".DB");
}

}  // namespace

// --- construction

TZAVOTable::TZAVOTable(Rtl::TComponent* AOwner) : TZAVODBDataSet(AOwner) {
    // The base constructor cannot reach this class's CreateDataLink.
    SetDataLink(CreateDataLink());
    FMasterKeyFields = std::make_unique<Rtl::TStringList>();
    FDetailKeyFields = std::make_unique<Rtl::TStringList>();
    FIndexFiles = std::make_unique<Rtl::TStringList>();
    FDefaultIndex = true;
    SetReadOnly(false);
    FTableLevel = 0;
    IndexDefs()->SetUpdated(false);
    FTableType = ttDefault;
}

TZAVOTable::~TZAVOTable() {
    Destroying();
    Close();
    // The master link goes while the table is still whole.
    SetDataLink(nullptr);
    FMasterKeyFields.reset();
    FDetailKeyFields.reset();
    FIndexFiles.reset();
}

std::unique_ptr<Db::TDataLink> TZAVOTable::CreateDataLink() {
    auto link = std::make_unique<Db::TMasterDataLink>(this);
    link->OnMasterChange = [this](Db::TMasterDataLink* Sender) { MasterChanged(Sender); };
    return link;
}

void TZAVOTable::SetActive(bool Value) { TZAVODBDataSet::SetActive(Value); }

// --- names

// A name that ends in a desktop file extension is one identifier, framed in
// double quotes so that its dot does not read as a schema separator; a dot
// elsewhere ("DBO.DBINFO") separates schema and table.
std::string TZAVOTable::GetTableName() { return AdjustedTableName(ServerTableName()); }

std::string TZAVOTable::AdjustedTableName(const std::string& Name) {
    const std::string upper = Rtl::UpperCase(Name);
    for (const char* extension : {".DBF", ".DB", ".TXT"})
        if (WithoutTrailing(upper, extension).size() != upper.size()) return AdjustSchemaInfoObjName(Name);
    return Name;
}

const std::string& TZAVOTable::ServerTableName() const {
    const Db::TSqlDialect* dialect = ServerSqlDialect();
    return dialect && dialect->UnquotedNameCase() == Db::TNameCase::AsWritten ? FTableNameAsWritten : FTableName;
}

void TZAVOTable::SetTableName(const std::string& Value) {
    std::string written = Value;
    // Only a trailing extension is a file extension: "DBO.DBINFO" keeps its dot.
    if (RemoveTableNameExt) written = WithoutExtensions(written);
    const std::string s = Rtl::UpperCase(written);
    // The same name in another letter case changes nothing but the written
    // form, which the statement takes at the next open.
    FTableNameAsWritten = written;
    if (s == FTableName) return;
    FTableName = s;
    IndexDefs()->SetUpdated(false);
    UpdateInternalSQLStatement();
    QueryChanged(SQL());
}

std::string TZAVOTable::TableNameNoExt() const { return WithoutExtensions(Rtl::UpperCase(FTableName)); }

std::string TZAVOTable::SQLTableName() const {
    return SqlDialect().WriteTableName(AdjustedTableName(ServerTableName()));
}

std::string TZAVOTable::SQLFieldName(const std::string& Name) const {
    // Blanks around a list entry ("A; B") are not part of the name.
    return SqlDialect().WriteAsWritten(Rtl::Trim(Name));
}

// --- the statement

void TZAVOTable::UpdateInternalSQLStatement() {
    if (ComponentState().Contains(Rtl::csDestroying)) return;
    if (InternalDataSet()->Active()) InternalDataSet()->Close();
    SetInternalSQLStatement(BuildInternalSQLStatement());
}

// An open table may still be reading its rows, packet by packet, from the
// internal dataset's cursor; a new statement closes that cursor, and the rows
// shown so far cannot be matched with the new statement's. So the table
// either reads its rows again in the new order (nothing in memory to lose)
// or, while rows in memory hold changes or an edit is open, first reads the
// rest under the old order and takes the new one at the next open. A
// statement that stays the same leaves the reading alone.
void TZAVOTable::StatementSettingChanged() {
    const bool reading = Active() && InternalDataSet()->Active() && !InternalProvider()->SourceAtEnd();
    if (!reading || ComponentState().Contains(Rtl::csDestroying)) {
        UpdateInternalSQLStatement();
        return;
    }
    const std::string t = BuildInternalSQLStatement();
    if (t == InternalDataSet()->CommandText()) return;
    const bool readAgain = State() == Db::dsBrowse && ChangeCount() == 0;
    if (!readAgain) DataSnap::TCustomClientDataSet::FetchAll();
    InternalDataSet()->Close();
    SetInternalSQLStatement(t);
    if (readAgain) CloseOpen();
}

void TZAVOTable::SetInternalSQLStatement(const std::string& Text) {
    if (InternalDataSet()->CommandText() == Text) return;
    UpdateInternalCommandText(Text);
    Params()->Assign(*InternalDataSet()->Params());
}

std::string TZAVOTable::BuildInternalSQLStatement() {
    std::string t = Db::SqlSelect("*", SQLTableName(), GetMasterDetailWhereClause());
    if (!FIndexFieldNames.empty()) {
        std::string order;
        for (int i = 0; i < FDetailKeyFields->Count(); ++i)
            order += (i ? "," : "") + SQLFieldName(FDetailKeyFields->Strings(i));
        t += " order by " + order;
    } else if (!GetIndexName().empty()) {
        UpdateIndexDefs();
        // Servers may report a definition twice: the first one orders.
        for (int i = 0; i < IndexDefs()->Count(); ++i) {
            const Db::TIndexDef* def = IndexDefs()->Items(i);
            if (!Rtl::SameText(def->Name(), GetIndexName())) continue;
            t += " order by " + GetIndexOrderByClause(def);
            break;
        }
    } else {
        UpdateIndexDefs();
        if (FDefaultIndex) {
            for (int i = 0; i < IndexDefs()->Count(); ++i) {
                const Db::TIndexDef* def = IndexDefs()->Items(i);
                if (!def->Options().Contains(Db::ixPrimary)) continue;
                std::string order;
                int n = 0;
                for (const std::string& field : Rtl::SplitFieldList(def->Fields()))
                    order += (n++ ? "," : "") + SQLFieldName(field);
                t += " order by " + order;
                break;
            }
        }
    }
    return t;
}

std::string TZAVOTable::GetIndexOrderByClause(const Db::TIndexDef* IndexDef) const {
    ZV_ASSERT(IndexDef, Unit);
    // Column names as the server reports them, one per ";"-separated entry:
    // a name with a blank stays one column.
    const std::vector<std::string> fields = Rtl::SplitFieldList(IndexDef->Fields());
    const std::vector<std::string> desc = Rtl::SplitFieldList(IndexDef->DescFields());
    const bool allDescending = IndexDef->Options().Contains(Db::ixDescending);
    std::string result;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i) result += ", ";
        result += SQLFieldName(fields[i]);
        bool descending = allDescending;
        for (const std::string& d : desc)
            if (Rtl::SameText(d, fields[i])) descending = true;
        if (descending) result += " desc";
    }
    return result;
}

std::string TZAVOTable::GetMasterDetailWhereClause() {
    std::string result;
    Db::TDataSource* source = GetMasterSource();
    Db::TDataSet* master = source ? source->DataSet() : nullptr;
    if (!master || GetMasterFields().empty() || FIndexFieldNames.empty()) return result;
    if (FDetailKeyFields->Count() < FMasterKeyFields->Count()) Db::DatabaseError(SMasterDetailDefinition);
    const std::string table = SQLTableName();
    for (int i = 0; i < FMasterKeyFields->Count(); ++i) {
        const std::string m = Rtl::Trim(FMasterKeyFields->Strings(i));
        const std::string d = FDetailKeyFields->Strings(i);
        // A closed master has no current record: its parameter stays without
        // value until the master opens (which reopens this table).
        Db::TField* field = master->Active() ? master->FieldByName(m) : master->FindField(m);
        // A name that is no plain identifier is a quoted parameter marker.
        const std::string parameter = Db::IsPlainSQLName(m) ? m : Db::QuoteSQLName(m, "\"");
        const std::string term = field && field->IsNull() ? "  " + table + "." + SQLFieldName(d) + " is null"
                                                          : "  " + table + "." + SQLFieldName(d) + " = :" + parameter;
        result += (i ? " and \r\n" : "") + term;
    }
    return result;
}

// --- index definitions

void TZAVOTable::UpdateIndexDefs() {
    if (BoundDatabase() && InternalDataSet() && !GetTableName().empty())
        UpdateDataSetIndexDefs(GetDatabase(), GetTableName(), IndexDefs());
    IndexDefs()->SetUpdated(true);
}

void TZAVOTable::CheckIndexName() {
    if (GetIndexName().empty()) return;
    try {
        if (!BoundDatabase()) RefreshConnection();
        IndexDefs()->Find(GetIndexName());
    } catch (const Db::EDatabaseError&) {
        UpdateIndexDefs();
        const std::string n = TableNameNoExt() + "_" + GetIndexName();
        try {
            IndexDefs()->Find(n);
            SetIndexName(n);
        } catch (...) {
        }
    }
}

// --- settings

void TZAVOTable::SetIndexFieldNames(const std::string& Value) {
    if (Value == FIndexFieldNames) return;
    FIndexFieldNames = Value;
    Rtl::SplitFieldList(Value, *FDetailKeyFields);
    StatementSettingChanged();
}

void TZAVOTable::SetIndexName(const std::string& Value) {
    if (Value == GetIndexName()) return;
    DataSnap::TCustomClientDataSet::SetIndexName(Value);
    Rtl::SplitFieldList(FIndexFieldNames, *FDetailKeyFields);
    StatementSettingChanged();
}

void TZAVOTable::SetDefaultIndex(bool Value) {
    if (Value == FDefaultIndex) return;
    FDefaultIndex = Value;
    StatementSettingChanged();
}

const std::string& TZAVOTable::GetMasterFields() const { return GetDataLink()->FieldNames(); }

void TZAVOTable::SetMasterFields(const std::string& Value) {
    Db::TMasterDataLink* link = GetDataLink();
    // The keys first: an open master reopens this table through the link.
    Rtl::SplitFieldList(Value, *FMasterKeyFields);
    link->SetFieldNames(Value);
    StatementSettingChanged();
}

Db::TMasterDataLink* TZAVOTable::GetDataLink() const {
    auto* link = dynamic_cast<Db::TMasterDataLink*>(DataLink());
    ZV_ASSERT(link, Unit);
    return link;
}

void TZAVOTable::MasterChanged(Rtl::TObject*) {
    CheckBrowseMode();
    CloseOpen();
}

// --- opening

void TZAVOTable::OpenCursor(bool InfoQuery) {
    UpdateInternalSQLStatement();
    try {
        if (!ComponentState().Contains(Rtl::csReading)) CheckIndexName();
        TZAVODBDataSet::OpenCursor(InfoQuery);
    } catch (const Rtl::Exception& e) {
        const std::string module = Owner() ? Owner()->Name() : "(Unknown)";
        throw Db::EDatabaseError(Rtl::Format(SErrorOpeningTable, {FTableName, module, e.Message()}));
    }
}

void TZAVOTable::InternalOpen() {
    if (!GetIndexName().empty()) {
        const std::string wanted = FTableName + "_" + GetIndexName();
        for (int i = 0; i < IndexDefs()->Count(); ++i) {
            const Db::TIndexDef* def = IndexDefs()->Items(i);
            if (!Rtl::SameText(def->Name(), wanted)) continue;
            // The rows are being fetched: the client dataset orders them by
            // the index now; the statement follows at the next open (building
            // it here would close the cursor the rows come from).
            DataSnap::TCustomClientDataSet::SetIndexName(def->Name());
            break;
        }
    }
    DataSnap::TCustomClientDataSet::InternalOpen();
}

void TZAVOTable::DoOnNewRecord() {
    Db::TDataSource* source = GetMasterSource();
    Db::TDataSet* master = source ? source->DataSet() : nullptr;
    if (master && master->Active() && master->Fields()->Count() > 0 && !GetDataLink()->FieldNames().empty()) {
        // Pairs by position: a master key without a detail key is a broken
        // definition, said as such before any value is copied.
        if (FDetailKeyFields->Count() < FMasterKeyFields->Count()) Db::DatabaseError(SMasterDetailDefinition);
        for (int i = 0; i < FMasterKeyFields->Count(); ++i) {
            Db::TField* from = master->FindField(FMasterKeyFields->Strings(i));
            Db::TField* to = FindField(FDetailKeyFields->Strings(i));
            if (from && to) to->SetValue(from->Value());
        }
    }
    TZAVODBDataSet::DoOnNewRecord();
}

// --- emptying

void TZAVOTable::EmptyTable() {
    if (Active()) {
        CheckBrowseMode();
        // The provider's cursor is read to its end first, so that no packet
        // brings deleted rows afterwards and the server has no open result.
        DataSnap::TCustomClientDataSet::FetchAll();
        GetDatabase()->Execute(Db::SqlDelete(SQLTableName()), nullptr);
        // The rows in memory go too: the table shows what the server holds.
        EmptyDataSet();
        ClearBuffers();
        DataEvent(Db::deDataSetChange);
        return;
    }
    if (GetTableName().empty()) return;
    TZAVODatabase* database = GetDatabase();
    if (!database) return;
    // Bound now: the name is written with the server's quote.
    database->Execute(Db::SqlDelete(SQLTableName()), nullptr);
}

// --- the older interface

void TZAVOTable::CreateTable() {
    throw Rtl::Exception(Rtl::Format("CreateTable for \"%s\" not implemented", {GetTableName()}));
}

bool TZAVOTable::GetExists() { throw Rtl::Exception("GetExists not implemented"); }

void TZAVOTable::SetTableType(TTableType Value) {
    if (Value == ttDefault) return;
    throw Rtl::Exception("TZAVOTable.SetTableType Value not accepted");
}

// --- published properties

namespace {
const std::vector<std::string> TableTypeNames{"ttDefault", "ttParadox", "ttDBase", "ttFoxPro", "ttASCII"};
}  // namespace

// The table name is written as stored (upper case, extensions already
// handled), so that reading it back stores the same name again.
ZV_PUBLISHED(TZAVOTable) {
    using T = TZAVOTable;
    P.Property("StoreDefs", &T::StoreDefs, &T::SetStoreDefs).Default(false);
    P.Property("DefaultIndex", &T::DefaultIndex, &T::SetDefaultIndex).Default(true);
    P.Property("Exclusive", &T::Exclusive, &T::SetExclusive).Default(false);
    P.Property("IndexFieldNames", [](const T& t) -> const std::string& { return t.IndexFieldNames(); },
               &T::SetIndexFieldNames);
    P.Property("IndexFiles", &T::IndexFiles);
    P.Property("IndexName", &T::GetIndexName, &T::SetIndexName);
    P.Property("MasterFields", &T::GetMasterFields, &T::SetMasterFields);
    P.Property("MasterSource", &T::GetMasterSource, &T::SetMasterSource);
    P.Property("ReadOnly", [](const T& t) { return t.ReadOnly(); }, [](T& t, bool v) { t.SetReadOnly(v); })
        .Default(false);
    P.Property("TableName", &T::TableNameAsWritten, &T::SetTableName);
    P.Enum("TableType", &T::TableType, &T::SetTableType, TableTypeNames).Default(ttDefault);
    P.Enum("UpdateMode", &T::GetUpdateMode, &T::SetUpdateMode, PublishedEnums::UpdateMode()).Default(Db::upWhereAll);
    P.Property("UpdateObject", &T::UpdateObject, &T::SetUpdateObject);
}

}  // namespace Zavolant
