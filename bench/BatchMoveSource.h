#pragma once
// What the batch move benchmarks share: the SQLite source table of (integer
// key, varchar(40), decimal(12,2), double, timestamp, 200-byte blob) rows,
// written and read
// with the sqlite3 API directly, the batch move copy with the Data Pump's
// settings, and the timing helpers.
#include <sqlite3.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "BenchSqlite.h"
#include "ZAVODbTables.h"

namespace BatchMoveBench {

using ZavolantBench::Check;
using ZavolantBench::Clock;
using ZavolantBench::Exec;
using ZavolantBench::Seconds;

constexpr int Repeats = 3;  // best of: a busy machine only ever slows a run

template <typename F>
double Best(F Run) {
    double best = 0;
    for (int i = 0; i < Repeats; ++i) best = std::max(best, Run());
    return best;
}

inline const char* const TableSql =
    "create table T (ID integer primary key, NAME varchar(40), PRICE decimal(12,2), AMOUNT double, STAMP timestamp, "
    "DATA blob)";

// Column numbers of the source's select.
enum TColumn { ColId, ColName, ColPrice, ColAmount, ColStamp, ColData };

// Row i's price, in cents.
inline std::int64_t PriceCents(int I) { return static_cast<std::int64_t>(I) * 37 % 1000000 + 1; }

inline void MakeSource(const std::string& File, int Rows) {
    std::filesystem::remove(File);
    sqlite3* db = nullptr;
    Check(sqlite3_open(File.c_str(), &db), db, "open");
    Exec(db, TableSql);
    Exec(db, "begin");
    sqlite3_stmt* st = nullptr;
    Check(sqlite3_prepare_v2(db, "insert into T values (?, ?, ?, ?, ?, ?)", -1, &st, nullptr), db, "prepare");
    std::string blob(200, '\0');
    for (int i = 0; i < Rows; ++i) {
        const std::string name = "customer name number " + std::to_string(i);
        for (std::size_t b = 0; b < blob.size(); ++b) blob[b] = static_cast<char>((i + b) & 0xff);
        sqlite3_bind_int64(st, 1, i);
        sqlite3_bind_text(st, 2, name.c_str(), static_cast<int>(name.size()), SQLITE_TRANSIENT);
        // As a decimal column stores it: numeric affinity makes the text a number.
        const std::int64_t cents = PriceCents(i);
        char price[32];
        std::snprintf(price, sizeof price, "%lld.%02lld", static_cast<long long>(cents / 100),
                      static_cast<long long>(cents % 100));
        sqlite3_bind_text(st, 3, price, -1, SQLITE_TRANSIENT);
        sqlite3_bind_double(st, 4, i * 0.25);
        sqlite3_bind_text(st, 5, "2024-05-06 07:08:09", -1, SQLITE_STATIC);
        sqlite3_bind_blob(st, 6, blob.data(), static_cast<int>(blob.size()), SQLITE_TRANSIENT);
        Check(sqlite3_step(st), db, "insert");
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    Exec(db, "commit");
    sqlite3_close(db);
}

// Reads every source row with a prepared select and hands each to Write;
// Commit runs after every CommitCount rows (0: once at the end) and after
// the last row. Returns the rows read.
template <typename TWrite, typename TCommit>
int ReadSource(const std::string& File, int CommitCount, TWrite Write, TCommit Commit) {
    sqlite3* src = nullptr;
    Check(sqlite3_open(File.c_str(), &src), src, "open");
    sqlite3_stmt* sel = nullptr;
    Check(sqlite3_prepare_v2(src, "select * from T", -1, &sel, nullptr), src, "prepare");
    int rows = 0, since = 0;
    while (sqlite3_step(sel) == SQLITE_ROW) {
        Write(sel);
        ++rows;
        if (++since == CommitCount) {
            Commit();
            since = 0;
        }
    }
    if (since) Commit();
    sqlite3_finalize(sel);
    sqlite3_close(src);
    return rows;
}

// The batch move with the Data Pump's settings (a query as source, a table
// without update object as destination, opened with no rows, error handlers
// assigned) from alias "S" into table T of alias "D": rows per second. Each
// run starts with no connection open, as a Data Pump run does; Empty makes
// the destination table empty before the clock starts.
inline double BatchCopy(const std::string& ConnectionsFile, int CommitCount, const std::function<void()>& Empty) {
    using namespace Zavolant;
    ZAVODbTablesFinalize();
    SetCustomConfigFileName(ConnectionsFile);
    Empty();
    auto source = std::make_unique<TZAVOQuery>(nullptr);
    source->SetDatabaseName("S");
    source->SQL()->SetText("select * from T");
    auto table = std::make_unique<TZAVOTable>(nullptr);
    table->SetDatabaseName("D");
    table->SetTableName("T");
    table->SetPacketRecords(0);
    table->SetUpdateMode(Db::upWhereKeyOnly);
    table->Open();
    TZAVOBatchMove move(nullptr);
    int failures = 0;
    move.OnAppendError = move.OnUpdateError = move.OnDeleteError = move.OnUnespectedError =
        [&failures](Rtl::TObject*, const std::string& Msg) {
            if (++failures == 1) std::fprintf(stderr, "failure: %s\n", Msg.c_str());
        };
    move.SetSource(source.get());
    move.SetDestination(table.get());
    move.SetCommitCount(CommitCount);
    const auto start = Clock::now();
    move.Execute();
    const double seconds = Seconds(start);
    if (failures) std::exit(1);
    const int moved = move.MovedCount();
    move.SetSource(nullptr);
    move.SetDestination(nullptr);
    table.reset();
    source.reset();
    ZAVODbTablesFinalize();
    return moved / seconds;
}

}  // namespace BatchMoveBench
