// The INI and per-user store readers and writers on large inputs: loading a
// connections file of 100,000 sections; 2,000, 4,000 and 8,000 keys written
// into one INI section (and the 40,000 of a large alias list); 2,000, 4,000
// and 8,000 registry values written one call at a time. Baselines in the same
// run: splitting the same file into lines, and appending the store's lines
// to a plain file one flushed write at a time (every registry write must at
// least reach the disk). The doubling ratios say how the cost grows: 2.0 is
// linear, 4.0 quadratic.
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "rtl/IniFiles.h"
#include "rtl/Registry.h"

using namespace Zavolant::Rtl;

namespace {

namespace fs = std::filesystem;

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

// The least time of a few runs: other work on the machine only slows a run.
double Best(int Runs, const std::function<void()>& Body) {
    double best = 1e300;
    for (int i = 0; i < Runs; ++i) best = std::min(best, Seconds(Body));
    return best;
}

constexpr int Sizes[] = {2000, 4000, 8000};

// Fills one section of a new INI object with Keys keys.
void FillSection(int Keys) {
    TMemIniFile ini("");
    for (int i = 0; i < Keys; ++i) ini.WriteString("Alias", "Key" + std::to_string(i), "value " + std::to_string(i));
}

// Writes Values values into one key of a new store under Dir.
double RegistryWrites(const fs::path& Dir, int Values) {
    const fs::path home = Dir / ("registry-" + std::to_string(Values));
    fs::create_directories(home);
    setenv("XDG_CONFIG_HOME", home.c_str(), 1);
    return Seconds([&] {
        TRegistry reg;
        reg.OpenKey("\\SOFTWARE\\Zavolant\\Bench", true);
        for (int i = 0; i < Values; ++i) reg.WriteString("Value" + std::to_string(i), "text " + std::to_string(i));
    });
}

// The same lines appended to a plain file, one flushed write each.
double PlainAppends(const fs::path& Dir, int Values) {
    const std::string file = (Dir / "plain").string();
    return Seconds([&] {
        for (int i = 0; i < Values; ++i) {
            const std::string line = "Value" + std::to_string(i) + "=s:text " + std::to_string(i) + "\n";
            int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
            if (fd < 0 || ::write(fd, line.data(), line.size()) < 0 || ::fsync(fd) != 0) std::abort();
            ::close(fd);
        }
    });
}

}  // namespace

int main() {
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
    std::printf("ini: %d sections loaded in %.3f s of processor time (splitting %zu lines: %.3f s)\n", sections, load,
                lines, raw);

    // Each figure is the best of five runs, each filling the section as many
    // times as it takes to write 80,000 keys, per fill.
    double section[3];
    for (int s = 0; s < 3; ++s) {
        const int fills = 80000 / Sizes[s];
        section[s] = Best(5, [&] {
                         for (int f = 0; f < fills; ++f) FillSection(Sizes[s]);
                     }) /
                     fills;
        std::printf("ini: %d keys written into one section in %.5f s of processor time\n", Sizes[s], section[s]);
    }
    std::printf("ini: 40000 keys written into one section in %.4f s of processor time\n",
                Best(3, [] { FillSection(40000); }));

    double registry[3];
    for (int s = 0; s < 3; ++s) {
        registry[s] = RegistryWrites(dir, Sizes[s]);
        std::printf("registry: %d values written one by one in %.3f s of processor time\n", Sizes[s], registry[s]);
    }
    const double plain = PlainAppends(dir, Sizes[2]);
    std::printf("registry: %d flushed appends of the same lines to a plain file: %.3f s\n", Sizes[2], plain);

    std::printf("ini_load_ratio %.2f\n", load / raw);
    for (int s = 1; s < 3; ++s) std::printf("ini_section_doubling_%d %.2f\n", Sizes[s], section[s] / section[s - 1]);
    for (int s = 1; s < 3; ++s) std::printf("registry_doubling_%d %.2f\n", Sizes[s], registry[s] / registry[s - 1]);
    std::printf("registry_write_ratio %.2f\n", registry[2] / plain);
    fs::remove_all(dir);
    return 0;
}
