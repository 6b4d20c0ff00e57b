#pragma once
// What the benchmarks that time the raw sqlite3 C API share: a wall clock in
// seconds, and a sqlite3 result checked (a failure ends the program: a
// benchmark that cannot set up has nothing to report).
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace ZavolantBench {

using Clock = std::chrono::steady_clock;

inline double Seconds(Clock::time_point Start) {
    return std::chrono::duration<double>(Clock::now() - Start).count();
}

// Ends the program with What and sqlite3's message unless Rc is a success.
inline void Check(int Rc, sqlite3* Db, const char* What = "sqlite3") {
    if (Rc != SQLITE_OK && Rc != SQLITE_DONE && Rc != SQLITE_ROW) {
        std::fprintf(stderr, "%s: %s\n", What, sqlite3_errmsg(Db));
        std::exit(1);
    }
}

inline void Exec(sqlite3* Db, const char* Sql) { Check(sqlite3_exec(Db, Sql, nullptr, nullptr, nullptr), Db, Sql); }

}  // namespace ZavolantBench
