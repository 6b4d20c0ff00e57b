#include "FbDriver.h"
#include "dbx/drivers/DriverUtil.h"
#include "dbx/drivers/Drivers.h"
#include "rtl/SysUtils.h"

namespace Zavolant::Dbx::Firebird {

using ::Firebird::FbException;

namespace {

class TFbDriver : public TDriver {
public:
    using TDriver::TDriver;
    std::unique_ptr<TDriverConnection> CreateConnection() const override {
        return std::make_unique<TFbConnection>(Name());
    }
};

// "host/port:path" or "host:path" pass as they are; a bare path is joined
// with HostName (and Port) when those are given.
std::string DatabaseString(const TDriverParams& Params) {
    std::string database = Params.Value("Database");
    const std::string host = Params.Value("HostName");
    if (host.empty() || database.find(':') != std::string::npos) return database;
    std::string port = Params.Value("Port", Params.Value("Server Port"));
    return host + (port.empty() ? "" : "/" + port) + ":" + database;
}

}  // namespace

TFbConnection::TFbConnection(std::string DriverName)
    : TDriverConnection(std::move(DriverName)),
      FMaster(::Firebird::fb_get_master_interface()),
      FUtil(FMaster->getUtilInterface()),
      FStatus(FMaster->getStatus()),
      FProvider(FMaster->getDispatcher()) {}

TFbConnection::~TFbConnection() {
    try {
        Disconnect();
    } catch (...) {
        // A connection that cannot say goodbye is gone all the same.
    }
    FStatus.dispose();
}

namespace {

// The first answer Kind gives for an error code of a status vector, in
// order (the vector names the general failure first and its cause after
// it); Other where it gives none.
template <class KindOfCode>
Db::TDBErrorKind FirstKind(const intptr_t* Errors, KindOfCode Kind) {
    for (const intptr_t* e = Errors; e && *e != isc_arg_end; e += 2) {
        if (*e == isc_arg_gds) {
            const Db::TDBErrorKind kind = Kind(e[1]);
            if (kind != Db::TDBErrorKind::Other) return kind;
        } else if (*e == isc_arg_cstring) {
            ++e;  // a counted string takes one more slot
        }
    }
    return Db::TDBErrorKind::Other;
}

// Whether a status vector tells of a connection that is gone: the server
// died or shut the attachment down, or the network failed.
bool ConnectionLost(const intptr_t* Errors) {
    return FirstKind(Errors, [](intptr_t Code) {
               switch (Code) {
                   case isc_network_error:
                   case isc_net_read_err:
                   case isc_net_write_err:
                   case isc_lost_db_connection:
                   case isc_att_shutdown:
                   case isc_shutdown: return Db::TDBErrorKind::ConnectionLost;
                   default: return Db::TDBErrorKind::Other;
               }
           }) == Db::TDBErrorKind::ConnectionLost;
}

// The kind of a status vector, for the error raised from it.
Db::TDBErrorKind KindOf(const intptr_t* Errors) {
    using Db::TDBErrorKind;
    if (ConnectionLost(Errors)) return TDBErrorKind::ConnectionLost;
    return FirstKind(Errors, [](intptr_t Code) {
        switch (Code) {
            case isc_unique_key_violation:
            case isc_no_dup:
            case isc_foreign_key:
            case isc_check_constraint:
            case isc_not_valid: return TDBErrorKind::ConstraintViolation;
            case isc_lock_timeout: return TDBErrorKind::Timeout;
            case isc_dsql_relation_err:
            case isc_dsql_field_err:
            case isc_dsql_procedure_err:
            case isc_dsql_table_not_found:
            case isc_dsql_column_pos_err: return TDBErrorKind::NotFound;
            case isc_dsql_token_unk_err:
            case isc_command_end_err: return TDBErrorKind::Syntax;
            default: return TDBErrorKind::Other;
        }
    });
}

}  // namespace

void TFbConnection::Raise(const FbException& Error) const {
    char text[2048];
    FUtil->formatStatus(text, sizeof text, Error.getStatus());
    const intptr_t* errors = Error.getStatus()->getErrors();
    const int code = errors && errors[0] == isc_arg_gds ? static_cast<int>(errors[1]) : 0;
    EDriverError error(HideSecret(text, FPassword), code, KindOf(errors));
    if (FAttachment && ConnectionLost(errors)) {
        if (FTransaction && !FLost) FAbort = error;
        FLost = true;
    }
    throw error;
}

::Firebird::IAttachment* TFbConnection::Attachment() {
    if (!FAttachment) throw EDriverError(DriverName() + ": not connected");
    return FAttachment;
}

void TFbConnection::Connect(const TDriverParams& Params) {
    Disconnect();
    ReadCommonParams(Params);
    FPassword = Params.Value("Password");
    const std::string database = DatabaseString(Params);
    if (database.empty()) throw EDriverError(DriverName() + ": the Database parameter names no database");
    const DriverUtil::TConnectTimer timer(Params);
    try {
        TFbOwned<::Firebird::IXpbBuilder> dpb(FUtil->getXpbBuilder(&FStatus, ::Firebird::IXpbBuilder::DPB, nullptr, 0));
        const std::string user = Params.Value("User_Name");
        if (!user.empty()) dpb->insertString(&FStatus, isc_dpb_user_name, user.c_str());
        if (!FPassword.empty()) dpb->insertString(&FStatus, isc_dpb_password, FPassword.c_str());
        // Text travels as UTF-8 whatever the database stores.
        dpb->insertString(&FStatus, isc_dpb_lc_ctype, "UTF8");
        dpb->insertInt(&FStatus, isc_dpb_sql_dialect, 3);
        // Seconds to wait for the server to take the connection (the client
        // library's own default is 180). Once connected the client has no
        // bound of its own: a server that stops answering without closing
        // its socket holds a request as long as the socket lives.
        const int connectTimeout = Rtl::StrToIntDef(Params.Value("ConnectTimeout"), 0);
        if (connectTimeout > 0) dpb->insertInt(&FStatus, isc_dpb_connect_timeout, connectTimeout);
        const std::string create = Params.Value("CreateDatabase");
        if (Rtl::SameText(create, "True")) {
            dpb->insertString(&FStatus, isc_dpb_set_db_charset, "UTF8");
            FAttachment.Reset(FProvider->createDatabase(&FStatus, database.c_str(), dpb->getBufferLength(&FStatus),
                                                        dpb->getBuffer(&FStatus)));
        } else {
            FAttachment.Reset(FProvider->attachDatabase(&FStatus, database.c_str(), dpb->getBufferLength(&FStatus),
                                                        dpb->getBuffer(&FStatus)));
        }
    } catch (const FbException& e) {
        try {
            Raise(e);
        } catch (const EDriverError& error) {
            throw timer.Reword(DriverName(), error);
        }
    }
    auto version = Prepare("SELECT rdb$get_context('SYSTEM', 'ENGINE_VERSION') FROM rdb$database");
    version->Execute();
    if (version->Fetch()) FServerVersion = version->Value(0).AsString();
}

void TFbConnection::Disconnect() {
    if (!FAttachment) return;
    if (FLost) {
        // Nothing reaches the server any more; it has let go of both.
        FTransaction.Reset();
        FAttachment.Reset();
        FLost = false;
        FAbort.reset();
        return;
    }
    try {
        if (FTransaction) {
            FTransaction->rollback(&FStatus);
            FTransaction.Forget();
        }
        FAttachment->detach(&FStatus);
        FAttachment.Forget();
    } catch (const FbException& e) {
        // The attachment is released whatever the server answered.
        FTransaction.Reset();
        FAttachment.Reset();
        Raise(e);
    }
}

void TFbConnection::DropDatabase() {
    try {
        if (FTransaction) {
            FTransaction->rollback(&FStatus);
            FTransaction.Forget();
        }
        Attachment()->dropDatabase(&FStatus);
        FAttachment.Forget();
    } catch (const FbException& e) {
        Raise(e);
    }
}

// Firebird has no dirty reads: DirtyRead reads committed data, the closest
// it offers. RepeatableRead is Firebird's snapshot ("concurrency").
TFbRef<::Firebird::ITransaction> TFbConnection::StartWith(TIsolationLevel Level) {
    std::vector<unsigned char> tpb{isc_tpb_version3, isc_tpb_write, isc_tpb_wait};
    if (Level == TIsolationLevel::RepeatableRead) {
        tpb.push_back(isc_tpb_concurrency);
    } else {
        tpb.push_back(isc_tpb_read_committed);
        tpb.push_back(isc_tpb_rec_version);
    }
    try {
        return TFbRef<::Firebird::ITransaction>(
            Attachment()->startTransaction(&FStatus, static_cast<unsigned>(tpb.size()), tpb.data()));
    } catch (const FbException& e) {
        Raise(e);
    }
}

TFbRef<::Firebird::ITransaction> TFbConnection::StartAutoTransaction() {
    return StartWith(TIsolationLevel::ReadCommitted);
}

void TFbConnection::StartTransaction(TIsolationLevel Level) {
    if (InTransaction()) throw EDriverError(DriverName() + ": a transaction is already active");
    // One the lost connection ended is forgotten, as Rollback would.
    FAbort.reset();
    FTransaction.Reset();
    FTransaction = StartWith(Level);
}

void TFbConnection::Commit() {
    if (!FTransaction) throw EDriverError(DriverName() + ": no transaction is active");
    if (FAbort) {
        EDriverError error = std::move(*FAbort);
        FAbort.reset();
        FTransaction.Reset();
        throw error;
    }
    try {
        FTransaction->commit(&FStatus);
        FTransaction.Forget();
    } catch (const FbException& e) {
        Raise(e);  // still active: the caller may roll it back
    }
}

void TFbConnection::Rollback() {
    if (!FTransaction) throw EDriverError(DriverName() + ": no transaction is active");
    if (FAbort) {  // the server rolled it back when the connection went
        FAbort.reset();
        FTransaction.Reset();
        return;
    }
    // Ended either way: a failed rollback releases the interface.
    auto transaction = std::move(FTransaction);
    try {
        transaction->rollback(&FStatus);
        transaction.Forget();
    } catch (const FbException& e) {
        Raise(e);
    }
}

std::unique_ptr<TDriverStatement> TFbConnection::CreateStatement() {
    Attachment();
    return std::make_unique<TFbStatement>(*this);
}

TDriverConnection::TProcedureCall TFbConnection::ProcedureCall(std::string_view Procedure,
                                                               const std::vector<TParamDirection>& Params,
                                                               TProcedureUse Use) {
    std::string args;
    for (TParamDirection direction : Params) {
        if (direction == TParamDirection::Output) continue;  // outputs are the call's row
        args += args.empty() ? "?" : ", ?";
    }
    // Run once, any procedure is executed: selecting from one that returns
    // no values fails, even when it suspends.
    const bool select = Use == TProcedureUse::Rows && Selectable(Procedure);
    TProcedureCall call;
    call.Text = (select ? "SELECT * FROM " : "EXECUTE PROCEDURE ") + QuoteTableName(Procedure) +
                (args.empty() ? "" : "(" + args + ")");
    return call;
}

bool TFbConnection::Selectable(std::string_view Procedure) {
    const std::vector<std::string> parts = StoredNameParts(Procedure);
    auto procs = OpenSchema(TSchemaKind::Procedures, "", "", parts.back());
    int cName = -1, cType = -1;
    for (int i = 0; i < procs->ColumnCount(); ++i) {
        if (procs->Column(i).Name == "PROC_NAME") cName = i;
        if (procs->Column(i).Name == "PROC_TYPE") cType = i;
    }
    bool selectable = false;
    procs->Execute();
    while (procs->Fetch())  // the name is a LIKE pattern: "_" matches any character
        if (procs->Value(cName).AsString() == parts.back())
            selectable = procs->Value(cType).AsInteger() == static_cast<int>(TProcedureType::Selectable);
    return selectable;
}

}  // namespace Zavolant::Dbx::Firebird

namespace Zavolant::Dbx::Drivers {

void RegisterFirebirdDriver() {
    RegisterDriver(std::make_shared<Firebird::TFbDriver>("Firebird"));
    RegisterDriver(std::make_shared<Firebird::TFbDriver>("Interbase"));
}

}  // namespace Zavolant::Dbx::Drivers

// The Firebird client keeps process-wide state it never frees (its
// authentication numbers and character converters); the leak checker of
// sanitizer builds is told so, since nothing here owns that memory.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfbclient.so\nleak:libtommath.so\n"; }
