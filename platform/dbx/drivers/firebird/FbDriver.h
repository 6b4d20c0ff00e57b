#pragma once
// Firebird 3 through the client's object-oriented API (firebird/Interface.h).
// Every call goes through a throwing status wrapper; the public methods turn
// the client's exception into EDriverError with the server's text and code.
#include <firebird/Interface.h>

#include "dbx/Driver.h"
#include "dbx/drivers/DriverUtil.h"

namespace Zavolant::Dbx::Firebird {

using Status = ::Firebird::ThrowStatusWrapper;

class TFbConnection : public TDriverConnection {
public:
    explicit TFbConnection(std::string DriverName);
    ~TFbConnection() override;

    void Connect(const TDriverParams& Params) override;
    void Disconnect() override;
    bool Connected() const override { return FAttachment != nullptr; }
    void StartTransaction(TIsolationLevel Level) override;
    void Commit() override;
    void Rollback() override;
    bool InTransaction() const override { return FTransaction != nullptr; }
    std::unique_ptr<TDriverStatement> CreateStatement() override;
    std::unique_ptr<TDriverStatement> OpenSchema(TSchemaKind Kind, const std::string& SchemaName,
                                                 const std::string& ObjectName, const std::string& Pattern) override;
    TNameCase UnquotedNameCase() const override { return TNameCase::Upper; }
    // Firebird has sequences and identity columns but reports no key after an
    // insert: an insert yields the key only through its RETURNING clause, and
    // the key is the integer the latest insert returned (0 when it returned none).
    TGeneratedKeyStyle GeneratedKeyStyle() const override { return TGeneratedKeyStyle::Returning; }
    std::int64_t LastGeneratedKey() override { return FLastKey; }
    // A procedure that suspends rows is selected from, any other executed.
    TProcedureCall ProcedureCall(std::string_view Procedure, const std::vector<TParamDirection>& Params) override;
    bool SupportsStoredProcedures() const override { return true; }
    std::string ServerVersion() const override { return FServerVersion; }
    void DropDatabase() override;

    Status& St() { return FStatus; }
    ::Firebird::IAttachment* Attachment();
    ::Firebird::ITransaction* Transaction() const { return FTransaction; }
    // A transaction for one statement outside an explicit one.
    ::Firebird::ITransaction* StartAutoTransaction();
    [[noreturn]] void Raise(const ::Firebird::FbException& Error) const;
    void SetLastKey(std::int64_t Key) { FLastKey = Key; }

private:
    ::Firebird::ITransaction* StartWith(TIsolationLevel Level);

    ::Firebird::IMaster* FMaster;
    ::Firebird::IUtil* FUtil;
    Status FStatus;
    ::Firebird::IProvider* FProvider;
    ::Firebird::IAttachment* FAttachment = nullptr;
    ::Firebird::ITransaction* FTransaction = nullptr;
    std::string FPassword;
    std::string FServerVersion;
    std::int64_t FLastKey = 0;
};

class TFbStatement : public DriverUtil::TColumnsStatement {
public:
    explicit TFbStatement(TFbConnection& Connection)
        : TColumnsStatement(Connection.DriverName()), FConnection(Connection) {}
    ~TFbStatement() override;

    void Prepare(const std::string& Sql) override;
    int ParamCount() const override { return static_cast<int>(FParams.size()); }
    void Bind(int Index, const Rtl::Variant& Value, TColumnType Type) override;
    void Execute() override;
    bool Fetch() override;
    Rtl::Variant Value(int Index) const override;
    bool ValueRef(int Index, TCellRef& Ref) const override;
    void Close() override;

private:
    struct TSlot {  // where a column or parameter sits in its message
        unsigned Type = 0, Length = 0, CharSet = 0, Offset = 0, NullOffset = 0;
        int Scale = 0, SubType = 0;
        friend bool operator==(const TSlot&, const TSlot&) = default;
    };
    struct TParam {
        Rtl::Variant Value = Rtl::Variant::Null();
        TColumnType Type = TColumnType::Unknown;
    };

    void Release();
    void EndAutoTransaction(bool Commit);
    void BuildInput(::Firebird::ITransaction* Tra);
    Rtl::Variant Decode(std::size_t Index, ::Firebird::ITransaction* Tra) const;
    void WriteParam(std::size_t Index, ::Firebird::ITransaction* Tra);
    void RememberKey();

    TFbConnection& FConnection;
    ::Firebird::IStatement* FStatement = nullptr;
    ::Firebird::IMessageMetadata* FServerIn = nullptr;  // the parameters as the server describes them
    ::Firebird::IMessageMetadata* FIn = nullptr;        // as this statement sends them
    ::Firebird::IMessageMetadata* FOut = nullptr;
    ::Firebird::IResultSet* FCursor = nullptr;
    ::Firebird::ITransaction* FAutoTransaction = nullptr;
    unsigned FType = 0;
    bool FInsert = false;
    std::vector<TParam> FParams;
    std::vector<TSlot> FServerSlots, FInSlots, FOutSlots;
    std::vector<unsigned char> FInBuffer, FOutBuffer;
    std::vector<Rtl::Variant> FSingletonRow;  // the one row an executed statement returned
    bool FSingletonReady = false, FOnSingleton = false, FOnCursorRow = false;
};

// Description and type name of a column from the catalog's field record.
TColumnDesc ColumnFromCatalog(int FieldType, int SubType, int Length, int CharLength, int Precision, int Scale,
                              int CharSetId, std::string& TypeName);

}  // namespace Zavolant::Dbx::Firebird
