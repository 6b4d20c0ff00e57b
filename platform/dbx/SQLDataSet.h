#pragma once
// SQL datasets: a command (query text, table name or stored procedure) or a
// schema list run on a TSQLConnection, read forward only.
//
// With ParamCheck, Params follow the ":name" markers of the command text and
// the text reaches the driver with "?" in their place, each marker bound to
// the parameter of its name. A text whose markers are "?" instead binds
// Params in list order, the first "?" to the first parameter; a text may not
// mix the two kinds. Without ParamCheck the text goes as it stands and Params
// bind in order. A statement is prepared once and serves every later open or
// ExecSQL until the command text, the parameter rule or the connection
// changes, or Prepared is set false.
//
// Reading is forward only: Prior and Last are refused; First runs the
// statement again unless the cursor still stands on the first record.
// Fields read the driver's current row; past the last record they read null.
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "db/DataSet.h"
#include "db/Params.h"
#include "dbx/SQLConnection.h"
#include "dbx/SchemaInfo.h"
#include "rtl/Classes.h"
#include "rtl/ComponentRef.h"

namespace Zavolant::Dbx {

// Sends one parameter: its value as its DataType says (a null as null).
void BindParam(TDriverStatement& Statement, int Index, const Db::TParam& Param);

class TCustomSQLDataSet : public Db::TDataSet {
    ZV_DECLARE_CLASS(TCustomSQLDataSet)
public:
    explicit TCustomSQLDataSet(Rtl::TComponent* AOwner);
    ~TCustomSQLDataSet() override;

    TSQLConnection* SQLConnection() const { return FSQLConnection; }
    // Closes the dataset and releases its statement; nullptr detaches.
    virtual void SetSQLConnection(TSQLConnection* Value);
    const std::string& CommandText() const { return FCommandText; }
    // A new text closes the dataset and releases its statement; with
    // ParamCheck the parameters follow it, keeping the values of those whose
    // names stay.
    virtual void SetCommandText(const std::string& Value);
    TSQLCommandType CommandType() const { return FCommandType; }
    void SetCommandType(TSQLCommandType Value);
    bool ParamCheck() const { return FParamCheck; }
    void SetParamCheck(bool Value);
    Db::TParams* Params() const { return FParams.get(); }
    void SetParams(const Db::TParams& Value) { FParams->Assign(Value); }
    Db::TParam* ParamByName(const std::string& Name) const { return FParams->ParamByName(Name); }
    int ParamCount() const { return FParams->Count(); }
    // True when the command's markers are "?" (with ParamCheck): Params bind
    // in list order, whatever their names.
    bool ParamsByPosition() const;
    // Stored procedures: Params become the procedure's parameters as the
    // server declares them, in its order, each with the value of the
    // parameter of its name that Params held (the others without one);
    // names the procedure does not declare go. A list given in any order so
    // binds by name. The declaration is read once per prepared statement.
    void DescribeProcedureParams();

    // True while a statement for the current command is prepared.
    bool Prepared() const { return FStatement != nullptr && FReusable; }
    // True prepares (opening the connection), false releases the statement.
    void SetPrepared(bool Value);
    // Runs the command as a statement without rows; ExecDirect sends the text
    // unprepared and without parameters. Output parameters of a stored
    // procedure take their values. The rows affected.
    int ExecSQL(bool ExecDirect = false);
    int RowsAffected() const { return FRowsAffected; }
    // Whether PSGetKeyFields may ask the server for the table's key.
    bool GetMetadata() const { return FGetMetadata; }
    void SetGetMetadata(bool Value) { FGetMetadata = Value; }

    // A schema list instead of the command; stNoSchema returns to the command.
    void SetSchemaInfo(TSchemaType SchemaType, const std::string& SchemaObjectName,
                       const std::string& SchemaPattern, const std::string& PackageName = "");
    TSchemaType SchemaType() const { return FSchemaType; }
    const std::string& SchemaObjectName() const { return FSchemaObjectName; }
    const std::string& SchemaPattern() const { return FSchemaPattern; }
    // The schema of schema lists ("" = the connection's own).
    const std::string& SchemaName() const { return FSchemaName; }
    void SetSchemaName(const std::string& Value);

    bool IsSequenced() const override { return false; }
    // Whether the server fills the column of FieldName itself when an insert
    // leaves it out (as the field definitions last read describe it).
    bool ServerFillsField(const std::string& FieldName) const;

    // --- provider support
    int PSExecuteStatement(const std::string& ASQL, Db::TParams* AParams,
                           std::unique_ptr<Db::TDataSet>* ResultSet = nullptr) override;
    std::string PSGetTableName() override;
    std::string PSGetKeyFields() override;
    void PSStartTransaction() override;
    void PSEndTransaction(bool Commit) override;
    bool PSInTransaction() override;
    std::string PSGetQuoteChar() override;
    // Names and generated keys as the connection's driver spells them.
    std::string PSQuoteIdentifier(const std::string& Name) override;
    std::string PSQuoteTableName(const std::string& Name) override;
    std::string PSGetReturningClause(const std::string& KeyField) override;
    bool PSIsSQLBased() override { return true; }
    void PSReset() override;
    void PSSetParams(Db::TParams* AParams) override;
    Db::TParams* PSGetParams() override { return FParams.get(); }
    void PSExecute() override { ExecSQL(); }
    void PSSetCommandText(const std::string& CommandText) override;

protected:
    void InternalOpen() override;
    void InternalClose() override;
    bool IsCursorOpen() const override { return FCursorOpen; }
    void InternalInitFieldDefs() override;
    void InternalFirst() override;
    void InternalLast() override;
    Db::TGetResult GetRecord(Db::TGetMode GetMode) override;
    bool GetFieldData(const Db::TField* Field, Rtl::Variant& Value) override;
    bool GetFieldRef(const Db::TField* Field, Db::TFieldValueRef& Ref) const override;
    void Notification(Rtl::TComponent* AComponent, Rtl::TOperation Operation) override;

    // The connection, opened when closed (EDatabaseError without one).
    TSQLConnection& CheckConnection();

private:
    friend class TSQLConnection;
    // The connection closes: the cursor and the statement go.
    void ConnectionClosing();
    void FreeStatement();
    // Use tells a stored procedure's call for its rows from one run for its
    // outputs; other commands are the same either way.
    using TProcedureUse = TDriverConnection::TProcedureUse;
    std::string NativeCommand(TProcedureUse Use);
    void RebuildParams(bool BackslashEscapes);
    void PrepareStatement(TProcedureUse Use);
    void BindParams();
    void BindProcedureParams();
    void ExecuteCursor(TProcedureUse Use);
    const Db::TParams& DeclaredProcedureParams();
    std::string StoredProcCall(TProcedureUse Use);
    void ReadOutputParams();
    // An object name as written (maybe "schema.name") as the catalog
    // stores it: its schema (FSchemaName unless the name gives one) and name.
    std::pair<std::string, std::string> CatalogName(const std::string& Written);

    Rtl::TComponentRef<TSQLConnection> FSQLConnection{this};
    std::string FCommandText;
    TSQLCommandType FCommandType = ctQuery;
    bool FParamCheck = true;
    std::unique_ptr<Db::TParams> FParams;
    bool FGetMetadata = true;
    // The text rule the parameters of the command were found by.
    bool FParsedEscapes = false;
    TSchemaType FSchemaType = stNoSchema;
    std::string FSchemaObjectName, FSchemaPattern, FSchemaName;

    std::unique_ptr<TDriverStatement> FStatement;
    std::string FStatementSQL;              // the text FStatement was prepared from
    bool FReusable = false;                 // FStatement serves later runs
    std::vector<std::string> FParamNames;   // per "?", the parameter it binds ("" by position)
    TProcedureUse FStatementUse = TProcedureUse::Execute;  // what a procedure's FStatement is for
    std::string FInputQuery;                // sets a stored procedure's input/output values before the call
    std::string FOutputQuery;               // reads a stored procedure's outputs after the call
    std::unique_ptr<Db::TParams> FDeclaredParams;  // the procedure's own, while FStatement lives
    int FRowsAffected = 0;
    bool FStartedTransaction = false;
    TDBXTransaction* FPSTransaction = nullptr;

    bool FCursorOpen = false;
    bool FOnRow = false;
    bool FAtEnd = false;
    bool FPendingFirst = false;
    std::int64_t FFetched = 0;
    int FColumnCount = 0;
    std::vector<std::string> FServerFilledFields;
};

class TSQLDataSet : public TCustomSQLDataSet {
    ZV_DECLARE_CLASS(TSQLDataSet)
public:
    explicit TSQLDataSet(Rtl::TComponent* AOwner) : TCustomSQLDataSet(AOwner) {}
};

// A query whose text is the SQL string list.
class TSQLQuery : public TCustomSQLDataSet {
    ZV_DECLARE_CLASS(TSQLQuery)
public:
    explicit TSQLQuery(Rtl::TComponent* AOwner);
    ~TSQLQuery() override;
    Rtl::TStrings* SQL() const { return FSQL.get(); }
    void SetSQL(const Rtl::TStrings& Value) { FSQL->Assign(Value); }
    void Prepare() { SetPrepared(true); }
    void UnPrepare() { SetPrepared(false); }
    // The new text goes into SQL, so that SQL and CommandText stay one.
    void PSSetCommandText(const std::string& CommandText) override;

private:
    std::unique_ptr<Rtl::TStringList> FSQL;
};

// A stored procedure by name: ExecProc runs it and fills its output
// parameters, Open returns its rows.
class TSQLStoredProc : public TCustomSQLDataSet {
    ZV_DECLARE_CLASS(TSQLStoredProc)
public:
    explicit TSQLStoredProc(Rtl::TComponent* AOwner);
    ~TSQLStoredProc() override;
    const std::string& StoredProcName() const { return CommandText(); }
    void SetStoredProcName(const std::string& Value) { SetCommandText(Value); }
    int ExecProc() { return ExecSQL(); }
};

}  // namespace Zavolant::Dbx
