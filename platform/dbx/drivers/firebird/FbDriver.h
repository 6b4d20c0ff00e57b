#pragma once
// Firebird 3 through the client's object-oriented API (firebird/Interface.h).
// Every call goes through a throwing status wrapper; the public methods turn
// the client's exception into EDriverError with the server's text and code.
#include <firebird/Interface.h>

#include <optional>

#include "dbx/Driver.h"
#include "dbx/drivers/DriverUtil.h"
#include "dbx/drivers/NativeHandle.h"

namespace Zavolant::Dbx::Firebird {

using Status = ::Firebird::ThrowStatusWrapper;

// Owners of the client's interfaces. A successful commit, rollback, detach,
// drop or close releases the interface itself: the owner then forgets it.
struct TFbRelease {
    void operator()(::Firebird::IReferenceCounted* Interface) const { Interface->release(); }
};
struct TFbDispose {
    void operator()(::Firebird::IDisposable* Interface) const { Interface->dispose(); }
};
template <class I>
using TFbRef = DriverUtil::TNativeHandle<I, TFbRelease>;
template <class I>
using TFbOwned = DriverUtil::TNativeHandle<I, TFbDispose>;

class TFbConnection : public TDriverConnection {
public:
    explicit TFbConnection(std::string DriverName);
    ~TFbConnection() override;

    void Connect(const TDriverParams& Params) override;
    void Disconnect() override;
    bool Connected() const override { return FAttachment.Get() != nullptr; }
    void StartTransaction(TIsolationLevel Level) override;
    void Commit() override;
    void Rollback() override;
    // A lost connection takes the server's transaction with it (see Raise).
    bool InTransaction() const override { return FTransaction.Get() != nullptr && !FAbort; }
    bool TransactionAborted() const override { return FAbort.has_value(); }
    bool Lost() const override { return FLost; }
    std::unique_ptr<TDriverStatement> CreateStatement() override;
    std::unique_ptr<TDriverStatement> OpenSchema(TSchemaKind Kind, const std::string& SchemaName,
                                                 const std::string& ObjectName, const std::string& Pattern) override;
    TNameCase UnquotedNameCase() const override { return TNameCase::Upper; }
    // The server has no schemas.
    std::string DefaultSchemaName(const TDriverParams&) const override { return ""; }
    // Firebird has sequences and identity columns but reports no key after an
    // insert: an insert yields the key only through its RETURNING clause, and
    // the key is the integer the latest insert returned (0 when it returned none).
    TGeneratedKeyStyle GeneratedKeyStyle() const override { return TGeneratedKeyStyle::Returning; }
    std::int64_t LastGeneratedKey() override { return FLastKey; }
    // EXECUTE PROCEDURE, whose outputs are its one row; the rows of a
    // selectable procedure (one with SUSPEND) by selecting from it.
    TProcedureCall ProcedureCall(std::string_view Procedure, const std::vector<TParamDirection>& Params,
                                 TProcedureUse Use) override;
    bool SupportsStoredProcedures() const override { return true; }
    std::string ServerVersion() const override { return FServerVersion; }
    void DropDatabase() override;

    Status& St() { return FStatus; }
    ::Firebird::IAttachment* Attachment();
    ::Firebird::ITransaction* Transaction() const { return FTransaction; }
    // A transaction for one statement outside an explicit one.
    TFbRef<::Firebird::ITransaction> StartAutoTransaction();
    [[noreturn]] void Raise(const ::Firebird::FbException& Error) const;
    void SetLastKey(std::int64_t Key) { FLastKey = Key; }

private:
    TFbRef<::Firebird::ITransaction> StartWith(TIsolationLevel Level);
    // Whether the catalog marks the procedure selectable (it holds SUSPEND).
    bool Selectable(std::string_view Procedure);

    ::Firebird::IMaster* FMaster;  // the client's own, never released
    ::Firebird::IUtil* FUtil;      // likewise
    Status FStatus;
    TFbRef<::Firebird::IProvider> FProvider;
    // Declared before the transaction, which therefore goes first.
    TFbRef<::Firebird::IAttachment> FAttachment;
    TFbRef<::Firebird::ITransaction> FTransaction;
    std::string FPassword;
    std::string FServerVersion;
    // The connection is gone (a network error): the server ends its
    // attachment and transaction, and nothing more reaches it. FAbort is the
    // error that ended the transaction open then, until Commit raises it or
    // Rollback forgets it.
    mutable bool FLost = false;
    mutable std::optional<EDriverError> FAbort;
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
    void DecodeRow();
    void DecodeCell(std::size_t Index, TCellRef& Ref) const;
    void WriteParam(std::size_t Index, ::Firebird::ITransaction* Tra);
    void RememberKey();

    // An array column's value: the whole array read through its id, as raw
    // bytes (FbArray.cpp). What the message holds is only the id; the
    // elements' type and bounds come from the catalog at the first read.
    struct TArrayShape {
        std::vector<unsigned char> Sdl;  // the slice description asking for every element
        std::size_t Length = 0;          // bytes of the whole slice
    };
    Rtl::Variant ReadArray(std::size_t Index, ::Firebird::ITransaction* Tra) const;
    TArrayShape ArrayShape(std::size_t Index) const;
    void MarkIdentityColumns();

    TFbConnection& FConnection;
    // In the order they are released in (the last first): the cursor, then
    // its own transaction, the metadata and the statement.
    TFbRef<::Firebird::IStatement> FStatement;
    TFbRef<::Firebird::IMessageMetadata> FOut;
    TFbRef<::Firebird::IMessageMetadata> FIn;        // the parameters as this statement sends them
    TFbRef<::Firebird::IMessageMetadata> FServerIn;  // as the server describes them
    TFbRef<::Firebird::ITransaction> FAutoTransaction;
    TFbRef<::Firebird::IResultSet> FCursor;
    unsigned FType = 0;
    bool FInsert = false;
    std::vector<TParam> FParams;
    std::vector<TSlot> FServerSlots, FInSlots, FOutSlots;
    std::vector<unsigned char> FInBuffer, FOutBuffer;
    std::vector<Rtl::Variant> FSingletonRow;  // the one row an executed statement returned
    bool FSingletonReady = false, FOnSingleton = false, FOnCursorRow = false;
    mutable std::vector<std::unique_ptr<TArrayShape>> FArrayShapes;  // per column, once looked up
};

// Description and type name of a column from the catalog's field record.
TColumnDesc ColumnFromCatalog(int FieldType, int SubType, int Length, int CharLength, int Precision, int Scale,
                              int CharSetId, std::string& TypeName);

}  // namespace Zavolant::Dbx::Firebird
