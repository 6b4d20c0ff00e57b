#pragma once
// SQLite through libsqlite3: an embedded database file, no server.
#include <sqlite3.h>

#include "dbx/Driver.h"
#include "dbx/drivers/DriverUtil.h"
#include "dbx/drivers/NativeHandle.h"
#include "dbx/drivers/TransactionWatch.h"

namespace Zavolant::Dbx::Sqlite {

struct TCloseDb {
    // Statements still open keep the database alive until they are finalized.
    void operator()(sqlite3* Db) const { sqlite3_close_v2(Db); }
};
struct TFinalize {
    void operator()(sqlite3_stmt* Stmt) const { sqlite3_finalize(Stmt); }
};
using TDbHandle = DriverUtil::TNativeHandle<sqlite3, TCloseDb>;
using TStmtHandle = DriverUtil::TNativeHandle<sqlite3_stmt, TFinalize>;

class TSqliteConnection : public TDriverConnection {
public:
    explicit TSqliteConnection(std::string DriverName) : TDriverConnection(std::move(DriverName)) {}
    ~TSqliteConnection() override;

    void Connect(const TDriverParams& Params) override;
    void Disconnect() override;
    bool Connected() const override { return FDb.Get() != nullptr; }
    void StartTransaction(TIsolationLevel Level) override;
    void Commit() override;
    void Rollback() override;
    bool InTransaction() const override;
    bool TransactionAborted() const override { return FWatch.Aborted(); }
    std::unique_ptr<TDriverStatement> CreateStatement() override;
    std::unique_ptr<TDriverStatement> OpenSchema(TSchemaKind Kind, const std::string& SchemaName,
                                                 const std::string& ObjectName, const std::string& Pattern) override;
    // sqlite3_last_insert_rowid: the rowid of the latest successful insert.
    TGeneratedKeyStyle GeneratedKeyStyle() const override { return TGeneratedKeyStyle::Reported; }
    std::int64_t LastGeneratedKey() override;
    std::string ServerVersion() const override { return sqlite3_libversion(); }
    // The database's own objects are in "main", which the lists take for "".
    std::string DefaultSchemaName(const TDriverParams&) const override { return ""; }
    void DropDatabase() override;  // removes the file and its journals

    sqlite3* Handle() const;  // EDriverError when not connected
    [[noreturn]] void RaiseError(int Code) const;
    // The error of Code with the connection's text, and its kind.
    EDriverError Error(int Code) const;
    void Exec(const char* Sql);

private:
    TDbHandle FDb;
    // Noted by RaiseError, a const member.
    mutable DriverUtil::TTransactionWatch FWatch;
};

class TSqliteStatement : public DriverUtil::TColumnsStatement {
public:
    explicit TSqliteStatement(TSqliteConnection& Connection) : TColumnsStatement("Sqlite"), FConnection(Connection) {}

    void Prepare(const std::string& Sql) override;
    int ParamCount() const override;
    void Bind(int Index, const Rtl::Variant& Value, TColumnType Type) override;
    void Execute() override;
    bool Fetch() override;
    Rtl::Variant Value(int Index) const override;
    void Close() override;

private:
    sqlite3_value* CurrentValue(int Index) const;  // checks the row and the index
    void Decode(int Index, sqlite3_value* Value, TCellRef& Ref) const;
    void DecodeRow();
    void Step();
    void RefuseSecondStatement(const char* Tail, const char* End);
    void DescribeColumns();
    sqlite3_stmt* Stmt() const;

    // What a text or bytes parameter is bound from (SQLITE_STATIC): kept
    // until that parameter is bound again or the statement is prepared anew;
    // one per parameter from Prepare on, never resized while bound.
    struct TBoundValue {
        std::string Text;
        Rtl::Variant Bytes;  // shares the bound variant's bytes
    };

    TSqliteConnection& FConnection;
    TStmtHandle FStmt;
    std::vector<TBoundValue> FBound;
    std::vector<bool> FUntyped;  // no declared type: described from the first row
    bool FRowReady = false;      // Execute already stepped onto the first row
    bool FOnRow = false;
};

// A column description from a declared type name such as "VARCHAR(40)" or
// "DECIMAL(18,4)"; unknown names follow SQLite's own affinity rules.
TColumnDesc ColumnFromDeclaredType(const std::string& Name, const char* DeclaredType);

}  // namespace Zavolant::Dbx::Sqlite
