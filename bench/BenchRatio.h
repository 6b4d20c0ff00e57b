#pragma once
// What the SQL layer's benchmarks share: a console reporter that keeps the
// best rows per second of each benchmark over its repetitions (other work on
// the machine only ever slows a run down, so the best run is the least
// disturbed one), the ratio lines printed after the table, and the rows of
// (integer, varchar(40), double, timestamp) they all write and read through
// TSQLQuery.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "db/Field.h"
#include "dbx/SqlExpr.h"

namespace ZavolantBench {

// Google Benchmark's start-up, with the repetitions of all benchmarks run in
// random order, so that a busy spell of the machine does not fall on one side
// of a ratio only. Options given on the command line still win.
inline void Initialize(int* Argc, char** Argv) {
    static std::vector<char*> args;
    static char interleave[] = "--benchmark_enable_random_interleaving=true";
    args.assign(Argv, Argv + *Argc);
    args.insert(args.begin() + (args.empty() ? 0 : 1), interleave);
    args.push_back(nullptr);
    int argc = *Argc + 1;
    benchmark::Initialize(&argc, args.data());
    benchmark::ReportUnrecognizedArguments(argc, args.data());
}

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& Runs) override {
        ConsoleReporter::ReportRuns(Runs);
        for (const Run& run : Runs) {
            if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
            auto it = run.counters.find("items_per_second");
            if (it == run.counters.end()) continue;
            double& best = FBest[run.run_name.function_name];
            best = std::max(best, it->second.value);
        }
    }
    // Ours divided by the raw figure; 0 when either did not run.
    double Ratio(const std::string& Ours, const std::string& Raw) const {
        auto a = FBest.find(Ours), b = FBest.find(Raw);
        return a == FBest.end() || b == FBest.end() || b->second == 0 ? 0 : a->second / b->second;
    }
    // "name 0.61", one line each, as scripts read them.
    void PrintRatio(const char* Name, const std::string& Ours, const std::string& Raw) const {
        std::printf("%s %.2f\n", Name, Ratio(Ours, Raw));
    }

private:
    std::map<std::string, double> FBest;
};

// --- the benchmark row i: ID i, NAME "name-i" padded to 40, AMOUNT i/2, STAMP

inline std::string Name(int I) {
    std::string s = "name-" + std::to_string(I);
    s.resize(40, 'x');
    return s;
}

struct TStampParts {
    int Year, Month, Day, Hour, Minute, Second, MSec;
};

inline TStampParts StampParts(int I) { return {2024, 1 + I % 12, 1 + I % 28, I % 24, I % 60, (I / 60) % 60, I % 1000}; }

inline Zavolant::Rtl::TDateTime Stamp(int I) {
    const TStampParts p = StampParts(I);
    return Zavolant::Rtl::EncodeDateTime(p.Year, p.Month, p.Day, p.Hour, p.Minute, p.Second, p.MSec);
}

// Our prepared insert of Rows rows into Table in one transaction per run; the
// table is emptied outside the timing.
inline void TimeQueryInserts(benchmark::State& State, Zavolant::Dbx::TSQLConnection& C, const std::string& Table,
                             int Rows) {
    using namespace Zavolant;
    Dbx::TSQLQuery q(nullptr);
    q.SetSQLConnection(&C);
    q.SQL()->SetText("INSERT INTO " + Table + " VALUES (:ID, :NAME, :AMOUNT, :STAMP)");
    q.SetPrepared(true);
    Db::TParam *id = q.ParamByName("ID"), *name = q.ParamByName("NAME"), *amount = q.ParamByName("AMOUNT"),
               *stamp = q.ParamByName("STAMP");
    for (auto _ : State) {
        State.PauseTiming();
        C.ExecuteDirect("DELETE FROM " + Table);
        State.ResumeTiming();
        Dbx::TDBXTransaction* t = C.BeginTransaction();
        for (int i = 0; i < Rows; ++i) {
            id->SetAsInteger(i);
            name->SetAsString(Name(i));
            amount->SetAsFloat(i * 0.5);
            stamp->SetAsDateTime(Stamp(i));
            q.ExecSQL();
        }
        C.CommitFreeAndNil(t);
    }
    State.SetItemsProcessed(State.iterations() * Rows);
}

// One forward read of all of Q's rows through its fields; the sum of the IDs.
// With Views, the text is read in place into a string of the loop's own, as
// the raw loop reads it, instead of through a new string per value.
inline std::int64_t ReadThroughFields(Zavolant::Dbx::TSQLQuery& Q, bool Views = false) {
    using namespace Zavolant;
    Q.Open();
    Db::TField *id = Q.Fields()->Fields(0), *name = Q.Fields()->Fields(1), *amount = Q.Fields()->Fields(2),
               *stamp = Q.Fields()->Fields(3);
    std::int64_t sum = 0;
    double total = 0;
    std::string text, scratch;
    for (; !Q.Eof(); Q.Next()) {
        sum += id->AsLargeInt();
        if (Views)
            text.assign(name->AsStringView(scratch));
        else
            text = name->AsString();
        total += amount->AsFloat() + stamp->AsDateTime().Value;
        benchmark::DoNotOptimize(text);
    }
    Q.Close();
    benchmark::DoNotOptimize(total);
    return sum;
}

}  // namespace ZavolantBench
