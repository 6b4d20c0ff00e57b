// The INI and per-user store readers on large inputs: loading a connections
// file of 100,000 sections, and 2,000 registry values written one call at a
// time. Baselines in the same run: splitting the same file into lines, and
// 2,000 atomic rewrites of a file of the store's final size (every registry
// write must at least rewrite and sync the store).
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "rtl/IniFiles.h"
#include "rtl/Registry.h"

using namespace Zavolant::Rtl;

namespace {

// Processor time (user and system) of the body: syncing to disk waits
// without using the processor, and its wait depends on the disk and on what
// else runs, so wall time alone says little here.
double Seconds(const std::function<void()>& Body) {
    auto cpu = [] {
        rusage u{};
        ::getrusage(RUSAGE_SELF, &u);
        return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
               static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
    };
    double start = cpu();
    Body();
    return cpu() - start;
}

}  // namespace

int main() {
    namespace fs = std::filesystem;
    fs::path dir = fs::temp_directory_path() / ("zavolant-bench-files-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::string ini = (dir / "big.ini").string();
    {
        std::ofstream out(ini);
        for (int i = 0; i < 100000; ++i) out << "[Alias" << i << "]\nDriverName=Sqlite\nDatabase=/tmp/db" << i << "\n\n";
    }
    std::size_t lines = 0;
    double raw = Seconds([&] {
        std::ifstream in(ini);
        std::string line;
        while (std::getline(in, line)) lines += !line.empty();
    });
    int sections = 0;
    double load = Seconds([&] {
        TMemIniFile file(ini);
        TStringList names;
        file.ReadSections(names);
        sections = names.Count();
    });
    std::printf("ini: %d sections loaded in %.3f s of processor time (splitting %zu lines: %.3f s)\n", sections, load, lines, raw);

    setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
    const int values = 2000;
    double writes = Seconds([&] {
        TRegistry reg;
        reg.OpenKey("\\SOFTWARE\\Zavolant\\Bench", true);
        for (int i = 0; i < values; ++i) reg.WriteString("Value" + std::to_string(i), "text " + std::to_string(i));
    });
    std::string store;
    ReadTextFile(TRegistry::StoreFileName(), store);
    const std::string plain = (dir / "plain").string();
    double rewrites = Seconds([&] {
        for (int i = 0; i < values; ++i) WriteFileAtomically(plain, store, 0600);
    });
    std::printf("registry: %d values written one by one in %.3f s of processor time (%d atomic rewrites of the store: %.3f s)\n",
                values, writes, values, rewrites);
    std::printf("ini_load_ratio %.2f\n", load / raw);
    std::printf("registry_write_ratio %.2f\n", writes / rewrites);
    fs::remove_all(dir);
    return 0;
}
