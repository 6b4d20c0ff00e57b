#pragma once
// The whole contract between the SQL layer and a database client library: a
// driver makes connections, a connection runs transactions and makes
// statements, a statement is prepared once and executed many times with typed
// positional parameters and is read forward only. Values cross as typed
// variants, never as text to be parsed again. What differs between servers is
// a virtual with a sensible default, overridden only by the drivers it fits.
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "db/DBError.h"
#include "db/FieldValueRef.h"
#include "db/SqlText.h"
#include "rtl/Variant.h"

namespace Zavolant::Dbx {

// What a column or parameter holds. Dates, times and time stamps all travel as
// a TDateTime variant; the type says which parts count.
enum class TColumnType {
    Unknown,
    Boolean,
    Int16,
    Int32,
    Int64,
    Double,
    Bcd,          // exact decimal: Precision and Scale
    String,       // variable length UTF-8 text; Size in characters
    FixedString,  // blank-padded text; Size in characters
    Bytes,        // short binary; Size in bytes
    Memo,         // text of any length
    Blob,         // binary of any length
    Date,
    Time,
    TimeStamp,    // with milliseconds
    Array         // a server array, read only: its elements' raw bytes as the
                  // server lays them out (the last subscript varying fastest)
};
const char* ColumnTypeName(TColumnType Type);

enum class TIsolationLevel { DirtyRead, ReadCommitted, RepeatableRead };
// "dirtyread", "readcommitted", "repeatableread" in any case; anything else
// (also an empty word) is ReadCommitted.
TIsolationLevel IsolationFromWord(std::string_view Word);
// The word a connection's parameters hold for Level (lower case).
const char* IsolationWord(TIsolationLevel Level);
// The parameter that names a driver's default isolation:
// "<DriverName> TransIsolation".
std::string TransIsolationParam(std::string_view DriverName);

struct TColumnDesc {
    std::string Name;
    TColumnType Type = TColumnType::Unknown;
    int Size = 0;
    int Precision = 0;
    int Scale = 0;
    bool Required = false;  // the column admits no null
    // The server fills the column itself when an insert leaves it out (an
    // auto-increment or identity column, SQLite's alias of the row id).
    bool AutoIncrement = false;
};

// A server's or client library's failure: its own text, its native code and
// the kind the driver reads from that code.
class EDriverError : public Db::EDatabaseError {
public:
    EDriverError(std::string Message, int ErrorCode = 0, Db::TDBErrorKind Kind = Db::TDBErrorKind::Other)
        : Db::EDatabaseError(std::move(Message), Kind), FErrorCode(ErrorCode) {}
    int ErrorCode() const { return FErrorCode; }
    int NativeCode() const override { return FErrorCode; }
    std::shared_ptr<Db::EDatabaseError> Clone() const override { return std::make_shared<EDriverError>(*this); }

private:
    int FErrorCode;
};

// Connection parameters as "Name=Value" lines name them (Database, HostName,
// User_Name, Password, ...). Names compare ignoring ASCII case; the first
// match wins, as in a string list.
class TDriverParams {
public:
    TDriverParams() = default;
    TDriverParams(std::initializer_list<std::pair<std::string, std::string>> Items);
    static TDriverParams FromLines(const std::vector<std::string>& Lines);

    void Set(const std::string& Name, const std::string& Value);
    bool Has(std::string_view Name) const;
    std::string Value(std::string_view Name, const std::string& Default = "") const;
    const std::vector<std::pair<std::string, std::string>>& Items() const { return FItems; }

private:
    std::vector<std::pair<std::string, std::string>> FItems;
};

// A value of the current row read without making a variant: numbers and
// date-times in place (a date-time as its TDateTime value), text as a view of
// the client library's own buffer for the row, valid until the next Fetch,
// Execute or Close. The datasets' cell type, so that a row passes to the
// fields as it is.
using TCellRef = Db::TFieldValueRef;

// A prepared statement. Parameters and columns count from 0. Execute runs the
// statement with what is bound; when it yields rows, Fetch moves to each in
// turn. Bindings stay until rebound, so a loop rebinds only what changes.
class TDriverStatement {
public:
    virtual ~TDriverStatement() = default;

    virtual void Prepare(const std::string& Sql) = 0;
    virtual int ParamCount() const = 0;
    // Type says how to send a value whose variant alone is ambiguous (a
    // TDateTime as a date, a time or a time stamp; a string as a memo);
    // Unknown sends the variant as it is.
    virtual void Bind(int Index, const Rtl::Variant& Value, TColumnType Type = TColumnType::Unknown) = 0;
    virtual void Execute() = 0;
    // Rows inserted, updated or deleted by the last Execute: rows matched,
    // not only those whose values changed.
    virtual std::int64_t RowsAffected() const = 0;

    virtual int ColumnCount() const = 0;
    virtual const TColumnDesc& Column(int Index) const = 0;
    virtual bool Fetch() = 0;  // false after the last row
    // A value of the current row: Null for a database null, otherwise the
    // variant kind that fits the column type (Int16/Int32 as Integer, Int64 as
    // Int64, Bcd as TBcd, dates as TDateTime, Bytes and Blob as TBytes).
    virtual Rtl::Variant Value(int Index) const = 0;
    // The current row as cells, one per column, decoded once by Fetch:
    // nullptr when the driver keeps no such row (or stands on none). A cell
    // of kind Absent (decimals, bytes, what needs a conversion of its own)
    // is read through Value.
    virtual const TCellRef* Row() const { return nullptr; }
    // One value as a cell; false where only Value gives it.
    virtual bool ValueRef(int Index, TCellRef& Ref) const {
        const TCellRef* row = Row();
        if (!row || Index < 0 || Index >= ColumnCount() || row[Index].Kind == TCellRef::Absent) return false;
        Ref = row[Index];
        return true;
    }
    // Ends reading early; the statement stays prepared.
    virtual void Close() = 0;
};

// Schema lists. Result columns of each kind (names as given):
//  Tables, SysTables: CATALOG_NAME, SCHEMA_NAME, TABLE_NAME, TABLE_TYPE ("TABLE", "VIEW", "SYSTEM TABLE")
//  Columns: CATALOG_NAME, SCHEMA_NAME, TABLE_NAME, COLUMN_NAME, COLUMN_POSITION (from 1),
//    COLUMN_TYPENAME, COLUMN_DATATYPE (TColumnType ordinal), COLUMN_LENGTH, COLUMN_PRECISION, COLUMN_SCALE,
//    COLUMN_NULLABLE (1 = admits null)
//  Indexes: one row per index column: CATALOG_NAME, SCHEMA_NAME, TABLE_NAME, INDEX_NAME, COLUMN_NAME,
//    COLUMN_POSITION (from 1), PKEY_NAME (constraint name of a primary key), INDEX_TYPE (bit set of
//    TIndexTypeBits), SORT_ORDER ("A" or "D")
//  Procedures: CATALOG_NAME, SCHEMA_NAME, PROC_NAME, PROC_TYPE (TProcedureType), IN_PARAMS, OUT_PARAMS
//  ProcedureParams: CATALOG_NAME, SCHEMA_NAME, PROC_NAME, PARAM_NAME, PARAM_POSITION (from 1),
//    PARAM_TYPE (TParamDirection), PARAM_DATATYPE (TColumnType ordinal), PARAM_TYPENAME, PARAM_LENGTH,
//    PARAM_PRECISION, PARAM_SCALE, PARAM_NULLABLE
// ObjectName is the table (Columns, Indexes) or procedure (ProcedureParams)
// the list is about; Pattern a LIKE pattern on the listed names ("" = all);
// SchemaName "" means the connection's own. All three are bound as
// parameters, never pasted into the catalog query.
enum class TSchemaKind { Tables, SysTables, Columns, Indexes, Procedures, ProcedureParams };
enum TIndexTypeBits { itNonUnique = 1, itUnique = 2, itPrimary = 4 };
enum class TProcedureType { Executable = 1, Selectable = 2 };
using TParamDirection = Db::TParamDirection;

using TNameCase = Db::TNameCase;
using TGeneratedKeyStyle = Db::TGeneratedKeyStyle;

// A connection is its server's SQL dialect (Db::TSqlDialect): callers above
// the drivers ask it how names are spelled and keys come back.
class TDriverConnection : public Db::TSqlDialect {
public:
    virtual ~TDriverConnection() = default;

    virtual void Connect(const TDriverParams& Params) = 0;
    virtual void Disconnect() = 0;
    virtual bool Connected() const = 0;

    // Outside a transaction every statement commits on its own.
    virtual void StartTransaction(TIsolationLevel Level) = 0;
    void StartTransaction() { StartTransaction(DefaultIsolation()); }
    virtual void Commit() = 0;
    virtual void Rollback() = 0;
    // Whether the server holds a transaction of this connection now: false
    // as soon as the server has ended one by itself (an implicit commit, a
    // deadlock victim, a full disk, a lost connection).
    virtual bool InTransaction() const = 0;
    // Whether the server ended the transaction of this connection on an
    // error, with nothing of it committed, and neither Commit nor Rollback
    // was called since. Commit then raises the error that ended it (so that
    // no one takes thrown-away work for committed, nor sees "no transaction"
    // instead of the cause); Rollback only forgets it. A driver whose server
    // keeps its transaction over every error keeps the default.
    virtual bool TransactionAborted() const { return false; }
    // Whether this connection met an error that told it the server is gone
    // (then no transaction can be pending on it any more): the SQL layer
    // connects afresh at the next call that needs the server.
    virtual bool Lost() const { return false; }
    // From the "<DriverName> TransIsolation" parameter read at Connect.
    TIsolationLevel DefaultIsolation() const { return FDefaultIsolation; }

    virtual std::unique_ptr<TDriverStatement> CreateStatement() = 0;
    std::unique_ptr<TDriverStatement> Prepare(const std::string& Sql);
    std::int64_t ExecuteDirect(const std::string& Sql);  // rows affected

    // The rows are read into memory at once, so another statement can run on
    // the connection while the list is read.
    virtual std::unique_ptr<TDriverStatement> OpenSchema(TSchemaKind Kind, const std::string& SchemaName,
                                                         const std::string& ObjectName, const std::string& Pattern) = 0;

    // --- Dialect: how this server spells names and calls procedures, and how
    // it yields a key it generates. Callers (the SQL dataset, the provider's
    // generated statements, the tests) ask here rather than compare driver
    // names. Each virtual has a default for the common case; the non-virtual
    // helpers are built on the virtuals, so a wrapper forwards only those.
    // Everything here but ProcedureCall answers without a connection.

    // QuoteChar, UnquotedNameCase, BackslashEscapes and the name helpers
    // come from Db::TSqlDialect.
    // The schema that holds the objects a login reaches without naming a
    // schema, as the schema lists name it, from the connection's parameters.
    // The default is the login ("User_Name"), for servers whose schemas
    // belong to users; a server without schemas answers "", one whose
    // schema is the database answers its "Database" parameter.
    virtual std::string DefaultSchemaName(const TDriverParams& Params) const { return Params.Value("User_Name"); }

    // ProcedureCall and SupportsStoredProcedures come from Db::TSqlDialect;
    // a driver without procedures raises EDriverError from ProcedureCall.
    TProcedureCall ProcedureCall(std::string_view Procedure, const std::vector<TParamDirection>& Params,
                                 TProcedureUse Use) override;

    // How the server yields a key it generated for an insert (identity,
    // auto-increment, trigger), and the clause an insert must end with to
    // yield it: " RETURNING <column>" with the Returning style, else "".
    // KeyColumn is the column's stored name.
    bool SupportsLastGeneratedKey() const { return GeneratedKeyStyle() != TGeneratedKeyStyle::None; }
    // The key the latest insert on this connection generated, taken from
    // that insert alone: the server's report (Reported), or what the insert's
    // returning clause gave back (Returning; an insert without one leaves no
    // key). 0 when there is none; EDriverError with the style None.
    virtual std::int64_t LastGeneratedKey();

    // --- The server and its database.
    virtual std::string ServerVersion() const { return ""; }
    // Drops the database this connection is attached to and disconnects
    // (tests and tools make scratch databases with "CreateDatabase=True").
    virtual void DropDatabase();  // EDriverError when the driver cannot

    const std::string& DriverName() const { return FDriverName; }

protected:
    explicit TDriverConnection(std::string DriverName) : FDriverName(std::move(DriverName)) {}
    // Reads the isolation parameter; drivers call it from Connect.
    void ReadCommonParams(const TDriverParams& Params);

private:
    std::string FDriverName;
    TIsolationLevel FDefaultIsolation = TIsolationLevel::ReadCommitted;
};

class TDriver {
public:
    explicit TDriver(std::string Name) : FName(std::move(Name)) {}
    virtual ~TDriver() = default;
    const std::string& Name() const { return FName; }
    virtual std::unique_ptr<TDriverConnection> CreateConnection() const = 0;
    std::unique_ptr<TDriverConnection> Connect(const TDriverParams& Params) const;

private:
    std::string FName;
};

// Name -> driver, case-insensitive. Registering a name again replaces the
// driver. FindDriver raises EDatabaseError "Unknown driver: <name>".
void RegisterDriver(std::shared_ptr<const TDriver> Driver);
void UnregisterDriver(std::string_view Name);
bool DriverRegistered(std::string_view Name);
std::shared_ptr<const TDriver> FindDriver(std::string_view Name);
std::vector<std::string> RegisteredDriverNames();

// Masks a secret (a password) in a text as "***"; drivers pass server texts
// through it before raising. A short secret is masked where it stands as a
// word of its own (not inside a longer word: "pw" in "pwd" stays), so that it
// does not mask letters of unrelated words; a secret of six characters or
// more is masked wherever it appears, since it is unlikely to turn up by
// chance and a glued-on copy would still give it away. A user name equal to
// the password cannot be told apart from it and is masked too.
std::string HideSecret(std::string Text, const std::string& Secret);

}  // namespace Zavolant::Dbx
