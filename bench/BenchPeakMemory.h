#pragma once
// Peak memory of one case, measured in a process of its own so that the
// peaks of several cases never mix: the benchmark runs itself again with
// "--peak <case> <rows>", the child does the case once and prints
// "peak <kB> base <kB>" (its resident set at its highest, and just before the
// case began), and the parent reads that line.
#include <sys/resource.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace ZavolantBench {

struct TPeak {
    double PeakKB = 0, BaseKB = 0;
    double GrowthKB() const { return PeakKB - BaseKB; }
};

// The resident set now, in kB.
inline double ResidentKB() {
    long pages = 0, resident = 0;
    if (std::FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return static_cast<double>(resident) * static_cast<double>(::sysconf(_SC_PAGESIZE)) / 1024.0;
}

// In the child: whether this run is one ("--peak <case> <rows>"), and then
// Case and Rows.
inline bool IsPeakChild(int Argc, char** Argv, std::string& Case, int& Rows) {
    if (Argc < 4 || std::strcmp(Argv[1], "--peak") != 0) return false;
    Case = Argv[2];
    Rows = std::atoi(Argv[3]);
    return true;
}

// In the child, after the case: the line the parent reads.
inline void PrintPeak(double BaseKB) {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    std::printf("peak %ld base %.0f\n", usage.ru_maxrss, BaseKB);
    std::fflush(stdout);
}

// In the parent: runs Case on Rows rows in a child; zero figures when the
// child failed.
inline TPeak MeasurePeak(const std::string& Case, int Rows) {
    char self[PATH_MAX] = {};
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return {};
    const std::string command = "'" + std::string(self, static_cast<std::size_t>(n)) + "' --peak " + Case + " " +
                                std::to_string(Rows);
    TPeak peak;
    if (std::FILE* child = ::popen(command.c_str(), "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, child))
            if (std::sscanf(line, "peak %lf base %lf", &peak.PeakKB, &peak.BaseKB) == 2) break;
        while (std::fgets(line, sizeof line, child)) {
        }
        if (::pclose(child) != 0) return {};
    }
    return peak;
}

inline double PeakRatio(const TPeak& Large, const TPeak& Small) {
    return Small.PeakKB > 0 ? Large.PeakKB / Small.PeakKB : 0;
}

}  // namespace ZavolantBench
