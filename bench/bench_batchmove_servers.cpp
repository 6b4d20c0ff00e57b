// Batch move speed into the servers: copying rows of (integer key,
// varchar(40), decimal(12,2), double, timestamp, 200-byte blob) from an SQLite file into a
// Firebird and a MariaDB table with the Data Pump's settings, against a raw
// loop that reads the same source with sqlite3 and writes with the server's
// own client library: a prepared insert, the blob as the client sends it,
// the affected-row count asked after each insert (as the batch move does),
// and a commit every 100 rows, as the batch move's commit points. Both sides
// are taken in turns; the ratio (batch move / raw) is printed per server.
//   bench_batchmove_servers [rows [raw|ours]]     (default 20000, both sides)
#include <mysql.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "BatchMoveSource.h"
#include "BenchFirebird.h"
#include "BenchServers.h"
#include "dbx/SQLConnection.h"
#include "dbx/drivers/Drivers.h"
#include "rtl/IniFiles.h"

using namespace Zavolant;
using namespace BatchMoveBench;

namespace {

// Both raw loops pass this to ReadSource and main passes it to BatchCopy, so changing it here
// shifts the commit points of both sides together and keeps the ratio fair.
constexpr int CommitCount = 100;

// Calendar fields in whole seconds, a neutral form that one client packs into an ISC_TIMESTAMP and
// the other into a MYSQL_TIME.
struct TStamp {
    unsigned Year = 0, Month = 0, Day = 0, Hour = 0, Minute = 0, Second = 0;
};

// The source keeps its time stamps as text; both sides convert each one.
TStamp ParseStamp(sqlite3_stmt* Sel, int Column) {
    TStamp t;
    const char* text = reinterpret_cast<const char*>(sqlite3_column_text(Sel, Column));
    // The null test must come first because a NULL column yields a null pointer. All six numbers
    // have to convert: "2024-05-06 07:08:09.123" gives 6 and its fraction stays unread, while a
    // bare date gives 3 and ends the program.
    if (!text || std::sscanf(text, "%u-%u-%u %u:%u:%u", &t.Year, &t.Month, &t.Day, &t.Hour, &t.Minute, &t.Second) != 6)
        std::exit(1);
    return t;
}

// The source's decimal in cents (stored as a number of two decimals).
std::int64_t Cents(sqlite3_stmt* Sel, int Column) {
    // Rounding matters, as the product can land just below the whole number: 0.29 * 100 is
    // 28.999999999999996, which truncation would turn into 28 instead of 29.
    return std::llround(sqlite3_column_double(Sel, Column) * 100);
}

std::string Text(sqlite3_stmt* Sel, int Column) {
    // Braces evaluate left to right, so the text conversion is done before its byte count is asked
    // for, the order SQLite needs for the two to agree.
    return {reinterpret_cast<const char*>(sqlite3_column_text(Sel, Column)),
            static_cast<std::size_t>(sqlite3_column_bytes(Sel, Column))};
}

// --- Firebird through its object-oriented API

namespace fb = ::Firebird;

// Copy uses the inherited attachment, status and utility objects without setting them up, so they
// must be ready once the inherited constructor has run.
class TFbCopy : public ZavolantBench::TFbClient {
public:
    using TFbClient::TFbClient;

    // Returns rows per second. The clock starts with the attachment already there and stops after
    // the statement is freed, so preparing and committing count but connecting does not.
    double Copy(const std::string& Source) {
        const auto clock = Clock::now();
        fb::ITransaction* tra = Start();
        // Prepared once, in the first transaction. A Firebird statement outlives the transaction
        // it was prepared in, so later batches execute it under their own.
        fb::IStatement* st = FAttachment->prepare(
            &FStatus, tra, 0, "INSERT INTO T (ID, NAME, PRICE, AMOUNT, STAMP, DATA) VALUES (?, ?, ?, ?, ?, ?)", 3, 0);
        std::vector<unsigned> off;
        // The four lists run parallel to the insert's columns: types, byte lengths, offsets filled
        // in for the row step, and scales. Scale -2 makes the integer 1999 mean 19.99, which is
        // why PRICE is sent in cents; 160 bytes hold 40 characters of up to four bytes.
        fb::IMessageMetadata* meta =
            InputMessage({SQL_INT64, SQL_VARYING, SQL_INT64, SQL_DOUBLE, SQL_TIMESTAMP, SQL_BLOB},
                         {8, 160, 8, 8, 8, 8}, off, {0, 0, -2, 0, 0, 0});
        std::vector<unsigned char> msg(meta->getMessageLength(&FStatus), 0);
        // Once is enough: the buffer is reused for all rows and the row step writes values into
        // it, not null indicators.
        ClearNulls(meta, msg);
        // Tells whether tra is a live transaction. The commit step clears it and the next row
        // starts a new one, so a commit after the last row leaves no empty transaction behind.
        bool open = true;
        const int rows = ReadSource(
            Source, CommitCount,
            [&](sqlite3_stmt* Sel) {
                if (!open) {
                    tra = Start();
                    open = true;
                }
                const std::int64_t id = sqlite3_column_int64(Sel, ColId);
                const std::string name = Text(Sel, ColName);
                // A varying field is a two-byte length followed by the text. A 5-byte name fills
                // off[1] to off[1] + 6; leftovers of a longer earlier name lie past that length
                // and are ignored. The name must fit the 160 bytes declared above.
                const ISC_USHORT len = static_cast<ISC_USHORT>(name.size());
                const std::int64_t price = Cents(Sel, ColPrice);
                const double amount = sqlite3_column_double(Sel, ColAmount);
                const TStamp t = ParseStamp(Sel, ColStamp);
                const ISC_TIMESTAMP ts{FUtil->encodeDate(t.Year, t.Month, t.Day),
                                       FUtil->encodeTime(t.Hour, t.Minute, t.Second, 0)};
                ISC_QUAD blobId{};
                // The blob belongs to the transaction that inserts the row, so this has to follow
                // the restart above. The call fills blobId, and that id, not the bytes, goes into
                // the message.
                fb::IBlob* blob = FAttachment->createBlob(&FStatus, tra, &blobId, 0, nullptr);
                blob->putSegment(&FStatus, static_cast<unsigned>(sqlite3_column_bytes(Sel, ColData)),
                                 sqlite3_column_blob(Sel, ColData));
                // Closing completes the blob, which must happen before the insert refers to its
                // id.
                blob->close(&FStatus);
                std::memcpy(&msg[off[0]], &id, 8);
                std::memcpy(&msg[off[1]], &len, 2);
                std::memcpy(&msg[off[1] + 2], name.data(), len);
                std::memcpy(&msg[off[2]], &price, 8);
                std::memcpy(&msg[off[3]], &amount, 8);
                std::memcpy(&msg[off[4]], &ts, sizeof ts);
                std::memcpy(&msg[off[5]], &blobId, sizeof blobId);
                st->execute(&FStatus, tra, meta, msg.data(), nullptr, nullptr);
                if (st->getAffectedRecords(&FStatus) != 1) std::exit(1);
            },
            [&] {
                tra->commit(&FStatus);
                open = false;
            });
        // A transaction the commit step has not closed is ended here. After a commit tra is spent
        // and must not be used again.
        if (open) tra->rollback(&FStatus);
        meta->release();
        st->free(&FStatus);
        const double seconds = Seconds(clock);
        return rows / seconds;
    }
};

// The temporary client connects before Copy starts its clock and is destroyed after the figure is
// worked out, so neither end of the connection is timed.
double FirebirdRaw(const Dbx::TDriverParams& Params, const std::string& Source) {
    return TFbCopy(Params).Copy(Source);
}

// --- MariaDB through Connector/C prepared statements

[[noreturn]] void MyFail(const char* Error) {
    std::fprintf(stderr, "MariaDB: %s\n", Error);
    std::exit(1);
}

double MariaDbRaw(const Dbx::TDriverParams& Params, const std::string& Source) {
    MYSQL* my = mysql_init(nullptr);
    // The character set has to be chosen before connecting, since the option is applied during the
    // handshake.
    mysql_options(my, MYSQL_SET_CHARSET_NAME, "utf8mb4");
    if (!mysql_real_connect(my, Params.Value("HostName").c_str(), Params.Value("User_Name").c_str(),
                            Params.Value("Password").c_str(), Params.Value("Database").c_str(),
                            static_cast<unsigned>(std::stoi(Params.Value("Port"))), nullptr, CLIENT_FOUND_ROWS))
        MyFail(mysql_error(my));
    const auto clock = Clock::now();
    // With autocommit off, the first insert after a commit opens the next transaction by itself,
    // so this loop needs no counterpart to the Firebird side's Start.
    if (mysql_query(my, "SET SESSION TRANSACTION ISOLATION LEVEL READ COMMITTED") != 0 || mysql_autocommit(my, 0) != 0)
        MyFail(mysql_error(my));
    MYSQL_STMT* st = mysql_stmt_init(my);
    const std::string sql = "INSERT INTO T (ID, NAME, PRICE, AMOUNT, STAMP, DATA) VALUES (?, ?, ?, ?, ?, ?)";
    if (mysql_stmt_prepare(st, sql.data(), sql.size()) != 0) MyFail(mysql_stmt_error(st));
    // The binds below hold the addresses of these variables and the client reads them at execute
    // time, so they are declared outside the row step and must outlive the statement's last run.
    long long id = 0;
    std::string name, data;
    char price[32];
    unsigned long nameLength = 0, dataLength = 0, priceLength = 0;
    double amount = 0;
    MYSQL_TIME stamp{};
    stamp.time_type = MYSQL_TIMESTAMP_DATETIME;
    // Zeroing matters: a bind without an is_null pointer counts as not null, and fixed-size types
    // need no length.
    MYSQL_BIND binds[6] = {};
    binds[0].buffer_type = MYSQL_TYPE_LONGLONG;
    binds[0].buffer = &id;
    binds[1].buffer_type = MYSQL_TYPE_STRING;
    // No buffer is set for the name or the blob yet, because their strings may move their storage
    // as rows are loaded; the row step fills those pointers in.
    binds[1].length = &nameLength;
    // A decimal travels as its text, exact.
    binds[2].buffer_type = MYSQL_TYPE_NEWDECIMAL;
    binds[2].buffer = price;
    binds[2].length = &priceLength;
    binds[3].buffer_type = MYSQL_TYPE_DOUBLE;
    binds[3].buffer = &amount;
    binds[4].buffer_type = MYSQL_TYPE_DATETIME;
    binds[4].buffer = &stamp;
    binds[5].buffer_type = MYSQL_TYPE_BLOB;
    binds[5].length = &dataLength;
    const int rows = ReadSource(
        Source, CommitCount,
        [&](sqlite3_stmt* Sel) {
            id = sqlite3_column_int64(Sel, ColId);
            name = Text(Sel, ColName);
            nameLength = static_cast<unsigned long>(name.size());
            const std::int64_t cents = Cents(Sel, ColPrice);
            // 1905 cents split into 19 and 5, and the two-digit padding makes that "19.05" rather
            // than "19.5". The returned count, 5 here, is the length sent.
            priceLength = static_cast<unsigned long>(std::snprintf(price, sizeof price, "%lld.%02lld",
                                                                   static_cast<long long>(cents / 100),
                                                                   static_cast<long long>(cents % 100)));
            binds[2].buffer_length = priceLength;
            amount = sqlite3_column_double(Sel, ColAmount);
            const TStamp t = ParseStamp(Sel, ColStamp);
            // Just these six fields change per row; the fraction of a second stays zero from the
            // initialisation.
            stamp.year = t.Year;
            stamp.month = t.Month;
            stamp.day = t.Day;
            stamp.hour = t.Hour;
            stamp.minute = t.Minute;
            stamp.second = t.Second;
            data.assign(static_cast<const char*>(sqlite3_column_blob(Sel, ColData)),
                        static_cast<std::size_t>(sqlite3_column_bytes(Sel, ColData)));
            dataLength = static_cast<unsigned long>(data.size());
            // Taken after both strings have their new contents, since an assignment can change
            // where the characters live.
            binds[1].buffer = name.data();
            binds[1].buffer_length = nameLength;
            binds[5].buffer = data.data();
            binds[5].buffer_length = dataLength;
            // Binding copies the array into the statement, so the pointers and lengths just
            // changed take effect only by binding again before the execute.
            if (mysql_stmt_bind_param(st, binds) != 0 || mysql_stmt_execute(st) != 0) MyFail(mysql_stmt_error(st));
            if (mysql_stmt_affected_rows(st) != 1) std::exit(1);
        },
        [&] {
            if (mysql_commit(my) != 0) MyFail(mysql_error(my));
        });
    mysql_stmt_close(st);
    // Read after the statement is closed but before the connection is, the same span the Firebird
    // copy measures.
    const double seconds = Seconds(clock);
    mysql_close(my);
    return rows / seconds;
}

// --- one server: the destination table, emptied before each copy

struct TDestination {
    const char* Label;   // for the figures' line
    const char* Ratio;   // the ratio line's name
    std::string Driver;  // our driver's name
    // Must create a table T with the six columns that the raw inserts name.
    const char* TableSql;
    // Returns rows per second, so main can compare it directly with BatchCopy's result.
    double (*Raw)(const Dbx::TDriverParams&, const std::string&);
};

void Empty(const std::string& Driver, const Dbx::TDriverParams& Params, const char* TableSql) {
    Dbx::TSQLConnection c(nullptr);
    c.SetDriverName(Driver);
    c.SetLoginPrompt(false);
    for (const auto& [name, value] : Params.Items()) c.Params()->Add(name + "=" + value);
    c.Open();
    try {
        // On a new scratch database there is no T yet and the drop fails, which is expected. If T
        // survives for some other reason, the create below fails and reports it.
        c.ExecuteDirect("DROP TABLE T");
    } catch (const Db::EDatabaseError&) {
    }
    c.ExecuteDirect(TableSql);
}

}  // namespace

int main(int argc, char** argv) {
    const int rows = argc > 1 ? std::atoi(argv[1]) : 20000;
    // "raw" or "ours" runs one side only, for looking at it with a profiler.
    const std::string only = argc > 2 ? argv[2] : "";
    Dbx::Drivers::RegisterSqliteDriver();
    Dbx::Drivers::RegisterFirebirdDriver();
    Dbx::Drivers::RegisterMySqlDriver();
    // The process id keeps simultaneous runs apart, here and in the scratch database's name.
    const auto dir = std::filesystem::temp_directory_path() / ("zv_bench_bms_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    ::setenv("XDG_CONFIG_HOME", dir.string().c_str(), 1);
    const std::string sourceFile = (dir / "src.db").string();
    // Built once, so both sides and both servers read the same rows.
    MakeSource(sourceFile, rows);
    const std::string scratch = "zvbench_bm_" + std::to_string(::getpid());

    const TDestination destinations[] = {
        {"Firebird", "batchmove_firebird_vs_raw", "Firebird",
         "CREATE TABLE T (ID BIGINT NOT NULL PRIMARY KEY, NAME VARCHAR(40), PRICE NUMERIC(12,2), "
         "AMOUNT DOUBLE PRECISION, "
         "STAMP TIMESTAMP, DATA BLOB SUB_TYPE 0)",
         FirebirdRaw},
        {"MariaDB", "batchmove_mariadb_vs_raw", "MySQL",
         "CREATE TABLE T (ID BIGINT NOT NULL PRIMARY KEY, NAME VARCHAR(40), PRICE DECIMAL(12,2), AMOUNT DOUBLE, "
         "STAMP DATETIME(3), "
         "DATA BLOB) ENGINE=InnoDB",
         MariaDbRaw},
    };
    // Held back until every server has finished, so the ratios come out together at the end and a
    // failure part way prints none of them.
    std::vector<std::string> ratios;
    try {
        for (const TDestination& d : destinations) {
            const Dbx::TDriverParams params = ZavolantBench::ServerParams(d.Driver, scratch);
            ZavolantBench::TScratch database(d.Driver, params);
            const std::string connections = (dir / "connections.ini").string();
            {
                Rtl::TMemIniFile ini(connections);
                // The file is shared by both servers' turns. Without erasing the section, a key
                // that only the previous server's parameters had would remain in D.
                ini.EraseSection("D");
                ini.WriteString("S", "DriverName", "Sqlite");
                ini.WriteString("S", "Database", sourceFile);
                ini.WriteString("S", "CreateDatabase", "True");
                ini.WriteString("D", "DriverName", d.Driver);
                for (const auto& [name, value] : params.Items()) ini.WriteString("D", name, value);
                // Writes the settings to disk; until then they exist in memory only, and BatchCopy
                // is given just the file's path.
                ini.UpdateFile();
            }
            auto empty = [&] { Empty(d.Driver, params, d.TableSql); };
            double raw = 0, ours = 0;
            for (int i = 0; i < Repeats; ++i) {
                empty();
                // The highest rate of the rounds is kept, so 9000, 11000 and 10000 rows/s count as
                // 11000 and a disturbed round does not decide the ratio. A side that is switched
                // off stays at 0.
                if (only != "ours") raw = std::max(raw, d.Raw(params, sourceFile));
                if (only != "raw") ours = std::max(ours, BatchCopy(connections, CommitCount, empty));
            }
            // Runs before the scratch database goes out of scope and before the next turn stores
            // another server's settings under the same names.
            ZAVODbTablesFinalize();
            std::printf("%s: %d rows, commit count %d: raw client %.0f rows/s, batch move %.0f rows/s\n", d.Label,
                        rows, CommitCount, raw, ours);
            char line[80];
            // 15000 against a raw 20000 gives 0.75. The test avoids dividing by zero when only
            // "ours" ran; either one-sided run shows 0.00.
            std::snprintf(line, sizeof line, "%s %.2f", d.Ratio, raw > 0 ? ours / raw : 0);
            ratios.emplace_back(line);
        }
    } catch (...) {
        return ZavolantBench::ReportFailure();
    }
    std::filesystem::remove_all(dir);
    for (const std::string& line : ratios) std::printf("%s\n", line.c_str());
    return 0;
}
