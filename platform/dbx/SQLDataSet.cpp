#include "dbx/SQLDataSet.h"

#include <algorithm>

#include "db/DBConsts.h"
#include "db/Field.h"
#include "dbx/MemoryStatement.h"
#include "rtl/SysUtils.h"

namespace Zavolant::Dbx {

using Rtl::Variant;

ZV_IMPLEMENT_CLASS(TCustomSQLDataSet, Db::TDataSet)
ZV_IMPLEMENT_CLASS(TSQLDataSet, TCustomSQLDataSet)
ZV_IMPLEMENT_CLASS(TSQLQuery, TCustomSQLDataSet)
ZV_IMPLEMENT_CLASS(TSQLStoredProc, TCustomSQLDataSet)

namespace {

// The variant a parameter of a field type is sent as.
Variant ParamValue(const Db::TParam& Param) {
    const Variant& v = Param.Value();
    if (v.IsNull() || v.IsEmpty()) return Variant::Null();
    switch (ColumnTypeOfField(Param.DataType())) {
        case TColumnType::Boolean: return v.AsBoolean();
        case TColumnType::Int16:
        case TColumnType::Int32: return v.AsInteger();
        case TColumnType::Int64: return v.AsInt64();
        case TColumnType::Double: return v.AsDouble();
        case TColumnType::Bcd: return v.AsBcd();
        case TColumnType::Date:
        case TColumnType::Time:
        case TColumnType::TimeStamp: return v.AsDateTime();
        case TColumnType::Bytes:
        case TColumnType::Blob: return v.Type() == Rtl::TVarType::Bytes ? v : Variant(v.AsBytes());
        case TColumnType::String:
        case TColumnType::FixedString:
        case TColumnType::Memo: return v.Type() == Rtl::TVarType::String ? v : Variant(v.AsString());
        case TColumnType::Array:
        case TColumnType::Unknown: break;
    }
    return v;
}

// True when ParamValue would hand back a copy of the value as it is.
bool SentAsIs(const Variant& V, TColumnType Type) {
    using Rtl::TVarType;
    switch (V.Type()) {
        case TVarType::Null: return true;
        case TVarType::Boolean: return Type == TColumnType::Boolean;
        case TVarType::Integer: return Type == TColumnType::Int16 || Type == TColumnType::Int32;
        case TVarType::Int64: return Type == TColumnType::Int64;
        case TVarType::Double: return Type == TColumnType::Double;
        case TVarType::Bcd: return Type == TColumnType::Bcd;
        case TVarType::Date:
            return Type == TColumnType::Date || Type == TColumnType::Time || Type == TColumnType::TimeStamp;
        case TVarType::Bytes: return Type == TColumnType::Bytes || Type == TColumnType::Blob;
        case TVarType::String:
            return Type == TColumnType::String || Type == TColumnType::FixedString || Type == TColumnType::Memo;
        default: return Type == TColumnType::Unknown && !V.IsEmpty();
    }
}

void AppendName(std::string& List, const std::string& Name) {
    if (!List.empty()) List += ';';
    List += Rtl::FieldListEntry(Name);
}

bool IsOutput(Db::TParamType Type) { return Type == Db::ptOutput || Type == Db::ptResult; }

// "select @@IDENTITY", as the older engine read the last generated key.
// Asked at every run of a statement: read in place, without copies.
bool IsIdentityQuery(std::string_view Text) {
    auto trimmed = [](std::string_view T) {
        while (!T.empty() && static_cast<unsigned char>(T.front()) <= ' ') T.remove_prefix(1);
        while (!T.empty() && static_cast<unsigned char>(T.back()) <= ' ') T.remove_suffix(1);
        return T;
    };
    const std::string_view t = trimmed(Text);
    constexpr std::string_view select = "SELECT", identity = "@@IDENTITY";
    return t.size() >= select.size() && Rtl::SameText(t.substr(0, select.size()), select) &&
           Rtl::SameText(trimmed(t.substr(select.size())), identity);
}

}  // namespace

void BindParam(TDriverStatement& Statement, int Index, const Db::TParam& Param) {
    const TColumnType type = ColumnTypeOfField(Param.DataType());
    // A value already of the kind its type is sent as goes without a copy.
    if (SentAsIs(Param.Value(), type))
        Statement.Bind(Index, Param.Value(), type);
    else
        Statement.Bind(Index, ParamValue(Param), type);
}

// --- TCustomSQLDataSet

TCustomSQLDataSet::TCustomSQLDataSet(Rtl::TComponent* AOwner)
    : Db::TDataSet(AOwner), FParams(std::make_unique<Db::TParams>(this)) {
    SetUniDirectional(true);
}

TCustomSQLDataSet::~TCustomSQLDataSet() {
    Destroying();
    try {
        Close();
    } catch (...) {
        // Closing a cursor may fail on a broken connection; the statement goes below anyway.
    }
    if (FPSTransaction && FSQLConnection) FSQLConnection->RollbackFreeAndNil(FPSTransaction);
    FreeStatement();
    SetSQLConnection(nullptr);
}

void TCustomSQLDataSet::SetSQLConnection(TSQLConnection* Value) {
    if (Value == FSQLConnection) return;
    if (Active()) Close();
    FreeStatement();
    if (FSQLConnection) FSQLConnection->UnRegisterClient(this);
    FPSTransaction = nullptr;
    FSQLConnection = Value;
    if (FSQLConnection) FSQLConnection->RegisterClient(this);
    FieldDefs()->SetUpdated(false);
}

void TCustomSQLDataSet::Notification(Rtl::TComponent* AComponent, Rtl::TOperation Operation) {
    Db::TDataSet::Notification(AComponent, Operation);
    if (Operation == Rtl::opRemove && AComponent == FSQLConnection) {
        // The connection normally detaches its datasets itself before it
        // goes; this is the last resort, touching nothing of it. The member
        // clears itself afterwards.
        FStatement.reset();
        FCursorOpen = false;
        FPSTransaction = nullptr;
    }
}

void TCustomSQLDataSet::ConnectionClosing() {
    if (Active()) Close();
    FreeStatement();
    FPSTransaction = nullptr;
}

void TCustomSQLDataSet::FreeStatement() {
    SetCursorRow(nullptr, 0);  // the row lives in the statement
    FStatement.reset();
    FStatementSQL.clear();
    FReusable = false;
    FParamNames.clear();
    FInputQuery.clear();
    FOutputQuery.clear();
    FDeclaredParams.reset();
}

void TCustomSQLDataSet::SetCommandText(const std::string& Value) {
    if (Value == FCommandText) return;
    if (Active()) Close();
    FreeStatement();
    FCommandText = Value;
    FieldDefs()->SetUpdated(false);
    if (!FParamCheck) return;
    if (FCommandType == ctQuery) {
        const TDriverConnection* dialect = FSQLConnection ? FSQLConnection->Dialect() : nullptr;
        FParsedEscapes = dialect && dialect->BackslashEscapes();
        RebuildParams(FParsedEscapes);
    } else if (FCommandType == ctStoredProc) {
        if (FSQLConnection && FSQLConnection->Connected() && !Value.empty())
            DescribeProcedureParams();
        else
            FParams->Clear();
    } else {
        FParams->Clear();
    }
}

void TCustomSQLDataSet::SetCommandType(TSQLCommandType Value) {
    if (Value == FCommandType) return;
    if (Active()) Close();
    FreeStatement();
    FCommandType = Value;
    FieldDefs()->SetUpdated(false);
}

void TCustomSQLDataSet::SetParamCheck(bool Value) {
    if (Value == FParamCheck) return;
    FreeStatement();
    FParamCheck = Value;
}

void TCustomSQLDataSet::SetSchemaInfo(TSchemaType SchemaType, const std::string& SchemaObjectName,
                                      const std::string& SchemaPattern, const std::string&) {
    if (Active()) Close();
    FreeStatement();
    FSchemaType = SchemaType;
    FSchemaObjectName = SchemaObjectName;
    FSchemaPattern = SchemaPattern;
    FieldDefs()->SetUpdated(false);
}

void TCustomSQLDataSet::SetSchemaName(const std::string& Value) {
    if (Value == FSchemaName) return;
    if (Active()) Close();
    FSchemaName = Value;
}

TSQLConnection& TCustomSQLDataSet::CheckConnection() {
    if (!FSQLConnection) Db::DatabaseError(SMissingSQLConnection, this);
    FSQLConnection->ConnectedDriver();
    return *FSQLConnection;
}

// --- statements

std::string TCustomSQLDataSet::NativeCommand(TProcedureUse Use) {
    switch (FCommandType) {
        // A table command is a name, never SQL: quoted by the server's rule, so
        // that "t; delete from t" names a table that does not exist.
        case ctTable: return Db::SqlSelect("*", CheckConnection().DriverConnection()->QuoteTableName(FCommandText));
        case ctStoredProc: return StoredProcCall(Use);
        case ctQuery: break;
    }
    if (!FParamCheck) {
        FParamNames.clear();
        return FCommandText;
    }
    // The parameters were found before the server's rule for texts was known
    // (no connection yet): find them again by that rule, keeping values.
    const bool escapes = CheckConnection().DriverConnection()->BackslashEscapes();
    if (escapes != FParsedEscapes) {
        FParsedEscapes = escapes;
        RebuildParams(escapes);
    }
    std::string sql = FParams->ParseSQL(FCommandText, false, &FParamNames, escapes);
    // Positional markers bind by place, named ones by name: in one text a
    // parameter's place would be ambiguous.
    const auto positional = std::count(FParamNames.begin(), FParamNames.end(), std::string());
    if (positional > 0 && positional < static_cast<std::ptrdiff_t>(FParamNames.size())) {
        FParamNames.clear();
        Db::DatabaseError(SMixedParamMarkers, this);
    }
    return sql;
}

bool TCustomSQLDataSet::ParamsByPosition() const {
    if (!FParamCheck || FCommandType != ctQuery) return false;
    std::vector<std::string> names;
    Db::TParams().ParseSQL(FCommandText, false, &names, FParsedEscapes);
    return std::find(names.begin(), names.end(), std::string()) != names.end();
}

void TCustomSQLDataSet::RebuildParams(bool BackslashEscapes) {
    Db::TParams list(this);
    list.ParseSQL(FCommandText, true, nullptr, BackslashEscapes);
    list.AssignValues(*FParams);
    FParams->Assign(list);
}

void TCustomSQLDataSet::PrepareStatement(TProcedureUse Use) {
    TSQLConnection& connection = CheckConnection();
    if (FStatement && FReusable) {
        // A procedure's call may differ between reading its rows and running it.
        if (FCommandType != ctStoredProc || Use == FStatementUse) return;
        FreeStatement();
    }
    if (Rtl::Trim(FCommandText).empty()) Db::DatabaseError(SEmptySQLStatement, this);
    const std::string sql = NativeCommand(Use);
    FStatement = connection.DriverConnection()->Prepare(sql);
    FStatementSQL = sql;
    FStatementUse = Use;
    FReusable = true;
}

void TCustomSQLDataSet::SetPrepared(bool Value) {
    if (!Value) {
        if (Active()) Close();
        FreeStatement();
        return;
    }
    if (FSchemaType == stNoSchema) PrepareStatement(TProcedureUse::Execute);
}

void TCustomSQLDataSet::BindParams() {
    if (FCommandType == ctStoredProc) {
        BindProcedureParams();
        return;
    }
    const int count = FStatement->ParamCount();
    if (FParamCheck && FCommandType == ctQuery) {
        // Per marker, the parameter of its name, or by position the
        // parameter of its place; one given no value is a mistake, never a
        // null.
        const bool byPosition = !FParamNames.empty() && FParamNames.front().empty();
        for (int i = 0; i < count && i < static_cast<int>(FParamNames.size()); ++i) {
            if (byPosition && i >= FParams->Count()) Db::DatabaseErrorFmt(SNoParameterValue, {i + 1}, this);
            Db::TParam* param =
                byPosition ? FParams->Items(i) : FParams->ParamByName(FParamNames[static_cast<size_t>(i)]);
            if (!param->Bound() && param->IsNull()) {
                if (byPosition) Db::DatabaseErrorFmt(SNoParameterValue, {i + 1}, this);
                Db::DatabaseErrorFmt(SNoNamedParameterValue, {param->Name()}, this);
            }
            BindParam(*FStatement, i, *param);
        }
        return;
    }
    // In order.
    if (FParams->Count() < count) Db::DatabaseErrorFmt(SNoParameterValue, {FParams->Count() + 1}, this);
    for (int i = 0; i < count; ++i) BindParam(*FStatement, i, *FParams->Items(i));
}

// In order; the outputs take no marker, and input/output values go to the
// statement that sets them up where the server needs one.
void TCustomSQLDataSet::BindProcedureParams() {
    std::unique_ptr<TDriverStatement> setup;
    if (!FInputQuery.empty()) setup = FSQLConnection->DriverConnection()->Prepare(FInputQuery);
    int values = 0, marker = 0, setupMarker = 0;
    for (const auto& param : *FParams) {
        if (IsOutput(param->ParamType())) continue;
        ++values;
        if (setup && param->ParamType() == Db::ptInputOutput) {
            if (setupMarker < setup->ParamCount()) BindParam(*setup, setupMarker++, *param);
        } else if (marker < FStatement->ParamCount()) {
            BindParam(*FStatement, marker++, *param);
        }
    }
    if (marker < FStatement->ParamCount() || (setup && setupMarker < setup->ParamCount()))
        Db::DatabaseErrorFmt(SNoParameterValue, {values + 1}, this);
    if (setup) setup->Execute();
}

void TCustomSQLDataSet::ExecuteCursor(TProcedureUse Use) {
    TSQLConnection& connection = CheckConnection();
    TDriverConnection& driver = *connection.DriverConnection();
    if (FSchemaType != stNoSchema) {
        FreeStatement();
        FStatement = OpenSchemaList(driver, FSchemaType, connection.IsMetaDataVersion40(), FSchemaName,
                                    FSchemaObjectName, FSchemaPattern);
        FStatement->Execute();
        return;
    }
    if (FCommandType == ctQuery && driver.SupportsLastGeneratedKey() && IsIdentityQuery(FCommandText)) {
        FreeStatement();
        auto key = std::make_unique<TMemoryStatement>(
            std::vector<TColumnDesc>{{"@@IDENTITY", TColumnType::Int64, 0, 19, 0, false}});
        key->AddRow({Variant(driver.LastGeneratedKey())});
        FStatement = std::move(key);
        FStatement->Execute();
        return;
    }
    PrepareStatement(Use);
    BindParams();
    FStatement->Execute();
}

int TCustomSQLDataSet::ExecSQL(bool ExecDirect) {
    CheckInactive();
    TSQLConnection& connection = CheckConnection();
    std::int64_t rows = 0;
    if (ExecDirect) {
        rows = connection.DriverConnection()->ExecuteDirect(FCommandText);
    } else {
        ExecuteCursor(TProcedureUse::Execute);
        rows = FStatement->RowsAffected();
        if (FCommandType == ctStoredProc) ReadOutputParams();
        FStatement->Close();
        if (!FReusable) FreeStatement();
    }
    FRowsAffected = static_cast<int>(rows);
    return FRowsAffected;
}

// --- stored procedures

void TCustomSQLDataSet::DescribeProcedureParams() {
    Db::TParams list(this);
    list.Assign(DeclaredProcedureParams());
    list.AssignValues(*FParams);
    FParams->Assign(list);
}

const Db::TParams& TCustomSQLDataSet::DeclaredProcedureParams() {
    if (FDeclaredParams) return *FDeclaredParams;
    TDriverConnection& driver = *CheckConnection().DriverConnection();
    const auto [schema, name] = CatalogName(FCommandText);
    auto list = driver.OpenSchema(TSchemaKind::ProcedureParams, schema, name, "");
    auto reader = TDBXReader::FromStatement(*list);
    const int cName = reader->ColumnIndex("PARAM_NAME"), cType = reader->ColumnIndex("PARAM_TYPE"),
              cData = reader->ColumnIndex("PARAM_DATATYPE"), cPrecision = reader->ColumnIndex("PARAM_PRECISION"),
              cScale = reader->ColumnIndex("PARAM_SCALE"), cLength = reader->ColumnIndex("PARAM_LENGTH");
    auto declared = std::make_unique<Db::TParams>(this);
    while (reader->Next()) {
        Db::TParamType kind = Db::ptInput;
        switch (static_cast<TParamDirection>(reader->GetInt32(cType))) {
            case TParamDirection::Output: kind = Db::ptOutput; break;
            case TParamDirection::InputOutput: kind = Db::ptInputOutput; break;
            case TParamDirection::Result: kind = Db::ptResult; break;
            default: break;
        }
        const Db::TFieldType type = FieldTypeOfColumn(static_cast<TColumnType>(reader->GetInt32(cData)));
        Db::TParam* p = declared->CreateParam(type, reader->GetString(cName), kind);
        p->SetPrecision(reader->GetInt32(cPrecision));
        p->SetNumericScale(reader->GetInt32(cScale));
        p->SetSize(reader->GetInt32(cLength));
    }
    FDeclaredParams = std::move(declared);
    return *FDeclaredParams;
}

std::string TCustomSQLDataSet::StoredProcCall(TProcedureUse Use) {
    TDriverConnection& driver = *CheckConnection().DriverConnection();
    if (!driver.SupportsStoredProcedures()) Db::DatabaseErrorFmt(SNoStoredProcedures, {driver.DriverName()}, this);
    if (FParamCheck && FParams->Count() == 0) DescribeProcedureParams();
    std::vector<TParamDirection> directions;
    for (const auto& p : *FParams) {
        if (p->ParamType() == Db::ptResult) continue;
        directions.push_back(IsOutput(p->ParamType())           ? TParamDirection::Output
                             : p->ParamType() == Db::ptInputOutput ? TParamDirection::InputOutput
                                                                   : TParamDirection::Input);
    }
    TDriverConnection::TProcedureCall call = driver.ProcedureCall(FCommandText, directions, Use);
    FInputQuery = std::move(call.InputQuery);
    FOutputQuery = std::move(call.OutputQuery);
    return call.Text;
}

std::pair<std::string, std::string> TCustomSQLDataSet::CatalogName(const std::string& Written) {
    std::vector<std::string> parts = CheckConnection().DriverConnection()->StoredNameParts(Written);
    std::string schema = FSchemaName;
    if (schema.empty() && parts.size() > 1) schema = parts[parts.size() - 2];
    return {schema, parts.back()};
}

void TCustomSQLDataSet::ReadOutputParams() {
    std::unique_ptr<TDriverStatement> outputs;
    TDriverStatement* source = FStatement.get();
    if (!FOutputQuery.empty()) {
        FStatement->Close();
        outputs = FSQLConnection->DriverConnection()->Prepare(FOutputQuery);
        outputs->Execute();
        source = outputs.get();
    }
    if (source->ColumnCount() == 0 || !source->Fetch()) return;
    int column = 0;
    for (const auto& p : *FParams) {
        if (!IsOutput(p->ParamType()) && p->ParamType() != Db::ptInputOutput) continue;
        if (column >= source->ColumnCount()) break;
        Variant v = source->Value(column++);
        if (v.IsNull())
            p->Clear();
        else
            p->SetValue(v);
        p->SetBound(true);
    }
}

// --- cursor

void TCustomSQLDataSet::InternalOpen() {
    ExecuteCursor(TProcedureUse::Rows);
    const int columns = FStatement->ColumnCount();
    if (columns == 0) {
        FStatement->Close();
        Db::DatabaseError(SNoCursor, this);
    }
    FCursorOpen = true;
    FOnRow = FAtEnd = FPendingFirst = false;
    SetCursorRow(nullptr, 0);
    FFetched = 0;
    FColumnCount = columns;
    FieldDefs()->Update();
}

void TCustomSQLDataSet::InternalClose() {
    FCursorOpen = false;
    FOnRow = FAtEnd = FPendingFirst = false;
    SetCursorRow(nullptr, 0);
    FColumnCount = 0;
    if (FStatement) {
        FStatement->Close();
        if (!FReusable) FreeStatement();
    }
}

bool TCustomSQLDataSet::ServerFillsField(const std::string& FieldName) const {
    for (const std::string& name : FServerFilledFields)
        if (Rtl::SameText(name, FieldName)) return true;
    return false;
}

void TCustomSQLDataSet::InternalInitFieldDefs() {
    const bool infoQuery = !FCursorOpen;
    if (infoQuery) ExecuteCursor(TProcedureUse::Rows);
    Db::TFieldDefs& defs = *FieldDefs();
    defs.Clear();
    FServerFilledFields.clear();
    for (int i = 0; i < FStatement->ColumnCount(); ++i) {
        const TColumnDesc& col = FStatement->Column(i);
        Db::TFieldType type = FieldTypeOfColumn(col.Type);
        // A column of no known type (an expression over no rows) may hold anything.
        if (type == Db::ftUnknown) type = Db::ftMemo;
        std::string name = col.Name;
        for (int n = 1; defs.IndexOf(name) >= 0; ++n) name = col.Name + "_" + std::to_string(n);
        int size = 0;
        switch (type) {
            case Db::ftString: case Db::ftFixedChar: size = col.Size > 0 ? col.Size : 255; break;
            case Db::ftVarBytes: case Db::ftBytes: size = col.Size > 0 ? col.Size : 255; break;
            case Db::ftFMTBcd: size = col.Scale; break;
            default: break;
        }
        // A column the server fills itself needs no value from the
        // application. A 32-bit one is an auto-increment field; a 64-bit one
        // stays a large integer (an auto-increment field holds 32 bits) and
        // is known by name.
        const bool serverFilled = col.AutoIncrement && (type == Db::ftSmallint || type == Db::ftInteger ||
                                                        type == Db::ftLargeint || type == Db::ftWord);
        if (serverFilled && type != Db::ftLargeint) type = Db::ftAutoInc;
        if (serverFilled) FServerFilledFields.push_back(name);
        Db::TFieldDef* def = defs.Add(name, type, size, col.Required && !serverFilled);
        if (type == Db::ftFMTBcd) def->SetPrecision(col.Precision);
        // An array is read whole as the server lays it out; nothing here can
        // write one back, so its field refuses edits and the provider's
        // generated statements leave it alone.
        if (type == Db::ftArray) {
            Db::TFieldAttributes attrs = def->Attributes();
            attrs.Include(Db::faReadonly);
            def->SetAttributes(attrs);
        }
        def->SetFieldNo(i + 1);
    }
    if (infoQuery) {
        FStatement->Close();
        if (!FReusable) FreeStatement();
    }
}

void TCustomSQLDataSet::InternalFirst() {
    if (FFetched == 0) return;
    // Still on the one record read so far: it is shown again.
    if (FFetched == 1 && FOnRow && !FAtEnd) {
        FPendingFirst = true;
        return;
    }
    // Further on, the only way back is to run the statement again.
    SetCursorRow(nullptr, 0);
    FStatement->Close();
    ExecuteCursor(TProcedureUse::Rows);
    FOnRow = FAtEnd = false;
    FFetched = 0;
}

void TCustomSQLDataSet::InternalLast() {
    Db::DatabaseError(Db::SDataSetUnidirectional, this);
}

Db::TGetResult TCustomSQLDataSet::GetRecord(Db::TGetMode GetMode) {
    switch (GetMode) {
        case Db::gmCurrent: return FOnRow ? Db::grOK : Db::grError;
        case Db::gmPrior: Db::DatabaseError(Db::SDataSetUnidirectional, this);
        case Db::gmNext: break;
    }
    if (FPendingFirst) {
        FPendingFirst = false;
        return Db::grOK;
    }
    if (FAtEnd) return Db::grEOF;
    if (!FStatement->Fetch()) {
        FAtEnd = true;
        SetCursorRow(nullptr, 0);
        return Db::grEOF;
    }
    ++FFetched;
    FOnRow = true;
    // The driver's row goes to the fields as it is.
    SetCursorRow(FStatement->Row(), FColumnCount);
    return Db::grOK;
}

// Values come straight from the driver's current row: no copy per record.
// Past the last record the cursor holds no row, so fields read null there.
bool TCustomSQLDataSet::GetFieldData(const Db::TField* Field, Variant& Value) {
    if (!FOnRow || FAtEnd) return false;
    const int i = Field->FieldNo() - 1;
    if (i < 0 || i >= FColumnCount) return false;
    Value = FStatement->Value(static_cast<int>(i));
    return !Value.IsNull();
}

// The same value without a variant where the driver offers one: numbers and
// date-times in place, text in the driver's own buffer for the row. Fields
// read the row GetRecord publishes; this serves the cells it lacks.
bool TCustomSQLDataSet::GetFieldRef(const Db::TField* Field, Db::TFieldValueRef& Ref) const {
    const int i = Field->FieldNo() - 1;
    if (!FOnRow || FAtEnd || i < 0 || i >= FColumnCount) {
        Ref.Kind = Db::TFieldValueRef::Null;
        return true;
    }
    return FStatement->ValueRef(i, Ref);
}

// --- provider support

int TCustomSQLDataSet::PSExecuteStatement(const std::string& ASQL, Db::TParams* AParams,
                                          std::unique_ptr<Db::TDataSet>* ResultSet) {
    return CheckConnection().Execute(ASQL, AParams, ResultSet);
}

std::string TCustomSQLDataSet::PSGetTableName() {
    switch (FCommandType) {
        case ctTable: return FCommandText;
        case ctQuery: return Db::GetTableNameFromSQL(FCommandText);
        default: return "";
    }
}

std::string TCustomSQLDataSet::PSGetKeyFields() {
    std::string keys;
    for (Db::TField* f : *Fields())
        if (f->ProviderFlags().Contains(Db::pfInKey)) AppendName(keys, f->FieldName());
    if (!keys.empty() || !FGetMetadata) return keys;
    const std::string table = PSGetTableName();
    if (table.empty() || !FSQLConnection) return keys;
    // The table as the catalog stores it: the driver knows how its server
    // folds a name written without quotes.
    const auto [schema, name] = CatalogName(table);
    auto list = CheckConnection().DriverConnection()->OpenSchema(TSchemaKind::Indexes, schema, name, "");
    auto reader = TDBXReader::FromStatement(*list);
    const int cType = reader->ColumnIndex("INDEX_TYPE"), cColumn = reader->ColumnIndex("COLUMN_NAME");
    while (reader->Next())
        if (reader->GetInt32(cType) & itPrimary) AppendName(keys, reader->GetString(cColumn));
    return keys;
}

void TCustomSQLDataSet::PSStartTransaction() {
    TSQLConnection& connection = CheckConnection();
    if (connection.InTransaction()) return;
    FPSTransaction = connection.BeginTransaction();
}

void TCustomSQLDataSet::PSEndTransaction(bool Commit) {
    if (!FPSTransaction || !FSQLConnection) return;
    if (Commit)
        FSQLConnection->CommitFreeAndNil(FPSTransaction);
    else
        FSQLConnection->RollbackFreeAndNil(FPSTransaction);
}

bool TCustomSQLDataSet::PSInTransaction() { return FSQLConnection && FSQLConnection->InTransaction(); }

std::string TCustomSQLDataSet::PSGetQuoteChar() {
    if (!FSQLConnection) return "\"";
    return CheckConnection().QuoteChar();
}

std::string TCustomSQLDataSet::PSQuoteIdentifier(const std::string& Name) {
    if (!FSQLConnection) return TDataSet::PSQuoteIdentifier(Name);
    return CheckConnection().DriverConnection()->QuoteIdentifier(Name);
}

std::string TCustomSQLDataSet::PSQuoteTableName(const std::string& Name) {
    if (!FSQLConnection) return TDataSet::PSQuoteTableName(Name);
    return CheckConnection().DriverConnection()->QuoteTableName(Name);
}

std::string TCustomSQLDataSet::PSGetReturningClause(const std::string& KeyField) {
    if (!FSQLConnection) return "";
    return CheckConnection().DriverConnection()->ReturningClause(KeyField);
}

void TCustomSQLDataSet::PSReset() {
    if (Active()) {
        Close();
        Open();
    }
}

void TCustomSQLDataSet::PSSetParams(Db::TParams* AParams) {
    // Other values make other rows: what is open now is stale.
    if (Active()) Close();
    if (!AParams || AParams->Count() == 0) return;
    // A list the dataset made itself (from the text's markers or the
    // procedure's description) keeps its names and directions and takes the
    // values by name; a list bound by position is taken as it comes.
    if (FParamCheck && FParams->Count() > 0 && !ParamsByPosition())
        FParams->AssignValues(*AParams);
    else
        FParams->Assign(*AParams);
}

void TCustomSQLDataSet::PSSetCommandText(const std::string& CommandText) {
    if (!CommandText.empty()) SetCommandText(CommandText);
}

// --- TSQLQuery

TSQLQuery::TSQLQuery(Rtl::TComponent* AOwner)
    : TCustomSQLDataSet(AOwner), FSQL(std::make_unique<Rtl::TStringList>()) {
    FSQL->OnChange = [this](Rtl::TObject*) { SetCommandText(Rtl::TrimRight(FSQL->Text())); };
}

TSQLQuery::~TSQLQuery() { FSQL->OnChange = nullptr; }

void TSQLQuery::PSSetCommandText(const std::string& CommandText) {
    if (!CommandText.empty() && CommandText != this->CommandText()) FSQL->SetText(CommandText);
}

// --- TSQLStoredProc

TSQLStoredProc::TSQLStoredProc(Rtl::TComponent* AOwner) : TCustomSQLDataSet(AOwner) { SetCommandType(ctStoredProc); }

TSQLStoredProc::~TSQLStoredProc() = default;

}  // namespace Zavolant::Dbx
