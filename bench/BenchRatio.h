#pragma once
// What the SQL layer's benchmarks share: a console reporter that keeps the
// best rows per second of each benchmark over its repetitions (other work on
// the machine only ever slows a run down, so the best run is the least
// disturbed one), and the ratio lines printed after the table.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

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

}  // namespace ZavolantBench
