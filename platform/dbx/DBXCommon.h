#pragma once
// The objects of the newer (DBX4-style) interface that a TSQLConnection hands
// out while it is open: the connection object with its database metadata,
// commands with their readers, and transaction objects.
//
// Readers are read into memory when the command runs, so a second command
// can run on the connection while a first reader is still open, and a reader
// stays readable after its connection closed. A command made by a connection
// object refuses to run once that connection object is gone.
#include <memory>
#include <string>
#include <vector>

#include "dbx/Driver.h"
#include "rtl/Variant.h"

namespace Zavolant::Dbx {

class TSQLConnection;

// The platform's texts for the connection's errors.
inline constexpr const char* SConnectionNameMissing = "Connection name missing";
inline constexpr const char* SMissingDriverRegFile = "Connections file \"%s\" not found";
inline constexpr const char* SDatabaseClosed = "Cannot perform this operation on a closed database";
inline constexpr const char* SMissingDriverName = "Missing DriverName property";
inline constexpr const char* SUnknownConnectionName = "Unknown connection name %s";
inline constexpr const char* SMissingSQLConnection = "SQLConnection property required for this operation";
inline constexpr const char* SNoActiveTransaction = "No transaction is active";
inline constexpr const char* STransactionActive = "A transaction is already active";
inline constexpr const char* SCommitOutcomeUnknown =
    "The connection was lost before the server answered the commit (%s): the server may have committed "
    "the changes. Check what it holds before applying them again";
inline constexpr const char* SNoCursor = "Cursor not returned from Query";
inline constexpr const char* SNoStoredProcedures = "Driver %s does not support stored procedures";
inline constexpr const char* SEmptySQLStatement = "No SQL statement available";
inline constexpr const char* SNoParameterValue = "No value for parameter %d";
inline constexpr const char* SNoNamedParameterValue = "No value for parameter '%s'";
inline constexpr const char* SMixedParamMarkers =
    "Positional (?) and named (:name) parameter markers cannot be mixed";
inline constexpr const char* SColumnIndexOutOfRange = "Column index out of range";

// The metadata version a connection reports unless its parameters name
// another ("MetaDataVersion=3.0" selects the older schema column names).
inline constexpr const char* DefaultMetaDataVersion = "4.0";
inline constexpr const char* MetaDataVersionParam = "MetaDataVersion";

// Command types of TDBXCommand.
inline constexpr const char* DbxSQLCommand = "Dbx.SQL";
inline constexpr const char* DbxMetaDataCommand = "Dbx.MetaData";

// Isolation of an old-style transaction description.
enum TTransIsolationLevel { xilREADCOMMITTED, xilREPEATABLEREAD, xilDIRTYREAD, xilCUSTOM };

struct TTransactionDesc {
    unsigned TransactionID = 0;
    unsigned GlobalID = 0;
    TTransIsolationLevel IsolationLevel = xilREADCOMMITTED;
    unsigned CustomIsolation = 0;
};

// A result read whole: columns by position, rows walked with Next.
class TDBXReader {
public:
    TDBXReader(std::vector<TColumnDesc> Columns, std::vector<std::vector<Rtl::Variant>> Rows);
    // Reads every remaining row of a statement that was executed.
    static std::unique_ptr<TDBXReader> FromStatement(TDriverStatement& Statement);

    int ColumnCount() const { return static_cast<int>(FColumns.size()); }
    const TColumnDesc& Column(int Ordinal) const;
    const std::string& ColumnName(int Ordinal) const { return Column(Ordinal).Name; }
    // -1 when no column has that name (ASCII case ignored).
    int ColumnIndex(const std::string& Name) const;
    int RowCount() const { return static_cast<int>(FRows.size()); }

    // Moves to the next row; false after the last.
    bool Next();
    // Values of the current row (EDatabaseError when there is none).
    const Rtl::Variant& Value(int Ordinal) const;
    bool IsNull(int Ordinal) const { return Value(Ordinal).IsNull(); }
    bool GetBoolean(int Ordinal) const;
    std::int32_t GetInt32(int Ordinal) const;
    std::int64_t GetInt64(int Ordinal) const;
    std::string GetString(int Ordinal) const;

private:
    std::vector<TColumnDesc> FColumns;
    std::vector<std::vector<Rtl::Variant>> FRows;
    long FCurrent = -1;
};

class TDBXConnection;

class TDBXCommand {
public:
    const std::string& CommandType() const { return FCommandType; }
    void SetCommandType(const std::string& Value) { FCommandType = Value; }
    const std::string& Text() const { return FText; }
    void SetText(const std::string& Value) { FText = Value; }

    // "Dbx.SQL": the text runs as a statement without parameters.
    // "Dbx.MetaData": the text is a metadata request (see TDBXConnection).
    std::unique_ptr<TDBXReader> ExecuteQuery();
    // Runs a "Dbx.SQL" text that yields no rows; the rows affected.
    std::int64_t ExecuteUpdate();

private:
    friend class TDBXConnection;
    explicit TDBXCommand(const TDBXConnection& Connection);
    TDBXConnection& Live() const;

    std::weak_ptr<TDBXConnection*> FConnection;
    std::string FCommandType = DbxSQLCommand;
    std::string FText;
};

class TDBXDatabaseMetaData {
public:
    explicit TDBXDatabaseMetaData(std::string Version, char QuoteChar)
        : FVersion(std::move(Version)), FQuoteChar(QuoteChar) {}
    const std::string& MetaDataVersion() const { return FVersion; }
    std::string QuoteChar() const { return std::string(1, FQuoteChar); }
    bool SupportsTransactions() const { return true; }

private:
    std::string FVersion;
    char FQuoteChar;
};

// The dbExpress connection object: made when a TSQLConnection opens, freed
// when it closes.
//
// Metadata requests ("Dbx.MetaData" command texts); names may be framed in
// double quotes (a doubled quote inside stands for one), a table may carry a
// schema ("SCHEMA.TABLE"):
//   GetTables [pattern]           CatalogName SchemaName TableName TableType
//   GetColumns table              CatalogName SchemaName TableName ColumnName TypeName Precision Scale Ordinal
//                                 IsNullable DbxDataType
//   GetIndexes table              CatalogName SchemaName TableName IndexName ConstraintName IsPrimary IsUnique
//                                 IsAscending
//   GetIndexColumns table index   CatalogName SchemaName TableName IndexName ColumnName Ordinal IsAscending
//   GetProcedures [pattern]       CatalogName SchemaName ProcedureName ProcedureType
//   GetProcedureParameters proc   CatalogName SchemaName ProcedureName ParameterName ParameterMode TypeName
//                                 Precision Scale Ordinal IsNullable DbxDataType
// The index name of GetIndexColumns is the rest of the text after the table:
// quoted, or taken as it stands (so it may hold blanks).
class TDBXConnection {
public:
    TDBXConnection(TSQLConnection& Owner, TDriverConnection& Driver, std::string MetaDataVersion);
    ~TDBXConnection();
    TDBXConnection(const TDBXConnection&) = delete;
    TDBXConnection& operator=(const TDBXConnection&) = delete;

    const TDBXDatabaseMetaData* DatabaseMetaData() const { return &FMetaData; }
    std::unique_ptr<TDBXCommand> CreateCommand() const;
    TDriverConnection& DriverConnection() const { return FDriver; }
    TSQLConnection& SQLConnection() const { return FOwner; }

    std::unique_ptr<TDBXReader> RunMetaData(const std::string& Request) const;

private:
    friend class TDBXCommand;
    TSQLConnection& FOwner;
    TDriverConnection& FDriver;
    TDBXDatabaseMetaData FMetaData;
    std::shared_ptr<TDBXConnection*> FAlive;
};

// A transaction begun by TSQLConnection::BeginTransaction. The connection
// owns it; CommitFreeAndNil / RollbackFreeAndNil end and free it.
class TDBXTransaction {
public:
    TIsolationLevel IsolationLevel() const { return FIsolation; }
    TSQLConnection* Connection() const { return FConnection; }
    // Still the connection's open transaction (or one the server ended on
    // an error: its commit raises that error).
    bool Active() const;

private:
    friend class TSQLConnection;
    TDBXTransaction(TSQLConnection* Connection, TIsolationLevel Isolation)
        : FConnection(Connection), FIsolation(Isolation) {}

    TSQLConnection* FConnection;
    TIsolationLevel FIsolation;
    bool FActive = true;
};

}  // namespace Zavolant::Dbx
