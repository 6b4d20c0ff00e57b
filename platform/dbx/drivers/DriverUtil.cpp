/*
 * Shared driver helpers: running a parameterised statement in one call, telling connect timeouts
 * from other failures by elapsed time, and range-checked column lookup.
 */
#include "dbx/drivers/DriverUtil.h"

#include <string>

#include "rtl/SysUtils.h"

namespace Zavolant::Dbx::DriverUtil {

std::unique_ptr<TDriverStatement> ExecuteWith(TDriverConnection& Connection, const std::string& Sql,
                                              std::initializer_list<Rtl::Variant> Args) {
    auto s = Connection.Prepare(Sql);
    int i = 0;
    for (const Rtl::Variant& arg : Args) s->Bind(i++, arg);
    s->Execute();
    return s;
}

// The clock starts here, so construct it just before the attempt; a ConnectTimeout that is no
// number counts as 0, which turns rewording off.
TConnectTimer::TConnectTimer(const TDriverParams& Params)
    : FSeconds(Rtl::StrToIntDef(Params.Value("ConnectTimeout"), 0)), FStarted(std::chrono::steady_clock::now()) {
    const std::string host = Params.Value("HostName");
    const std::string port = Params.Value("Port", Params.Value("Server Port"));
    // Host db1 with port 3050 gives db1:3050; without a host the port is dropped too.
    FServer = host.empty() ? "" : host + (port.empty() ? "" : ":" + port);
}

EDriverError TConnectTimer::Reword(const std::string& DriverName, const EDriverError& Error) const {
    if (FSeconds <= 0) return Error;
    // The clocks of the client libraries round; a tenth of a second is slack.
    const auto waited = std::chrono::steady_clock::now() - FStarted;
    // With a timeout of 5, a failure after 4.9 seconds or more is reworded, an earlier one
    // returned unchanged.
    if (waited < std::chrono::seconds(FSeconds) - std::chrono::milliseconds(100)) return Error;
    // The error code is kept; the kind becomes Timeout.
    return EDriverError(DriverName + ": the server" + (FServer.empty() ? "" : " at " + FServer) +
                            " did not answer within " + std::to_string(FSeconds) + (FSeconds == 1 ? " second" : " seconds") +
                            " (ConnectTimeout) - " +
                            Error.Message(),
                        Error.ErrorCode(), Db::TDBErrorKind::Timeout);
}

const TColumnDesc& TColumnsStatement::Column(int Index) const {
    // Checked while still signed, since the cast below would turn -1 into a huge index.
    if (Index < 0 || Index >= ColumnCount()) throw EDriverError(FDriverName + ": column index out of range");
    return FColumns[static_cast<std::size_t>(Index)];
}

}  // namespace Zavolant::Dbx::DriverUtil
