// Memory of a big blob's round trip, per server: a program makes a blob,
// hands it to the parameter of a TZAVOQuery insert (moved in: the program
// keeps no copy of its own; one that does adds 1× while it writes), runs the
// insert, then opens a TZAVOQuery on the row and reads the blob back through
// the dataset's field (AsBytes, which it keeps). Each server runs in a child
// process of its own, so that one case's heap does not lend its pages to the
// next; the child resets its peak resident size (clear_refs) once connected
// and reports the peak's growth over that start, as a multiple of the blob:
// the parameter's copy counts (1×) while it writes, the copy the program
// reads back (1×) while it reads.
//
// 100 MB on SQLite and Firebird; 60 MB on MariaDB, whose test server takes
// packets of 64 MB at most (a whole blob is one value of one packet there).
//   bench_bigblob [megabytes]           (default 100; MariaDB at most 60)
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "BenchServers.h"
#include "ZAVODbTables.h"
#include "dbx/drivers/Drivers.h"
#include "rtl/IniFiles.h"

extern char** environ;

using namespace Zavolant;

namespace {

constexpr std::size_t MB = 1024 * 1024;
constexpr std::size_t MariaDbLimitMB = 60;  // under the test server's 64 MB packets

struct TCase {
    const char* Label;
    const char* Ratio;  // the ratio line's name
    const char* Driver;
    const char* TableSql;
    std::size_t MaxMB;  // 0: no limit of its own
};

const TCase Cases[] = {
    {"SQLite", "bigblob_sqlite_peak_vs_size", "Sqlite", "CREATE TABLE BIGBLOB (ID INTEGER PRIMARY KEY, DATA BLOB)",
     0},
    {"Firebird", "bigblob_firebird_peak_vs_size", "Firebird",
     "CREATE TABLE BIGBLOB (ID INTEGER NOT NULL PRIMARY KEY, DATA BLOB SUB_TYPE 0)", 0},
    {"MariaDB", "bigblob_mariadb_peak_vs_size", "MySQL",
     "CREATE TABLE BIGBLOB (ID INTEGER NOT NULL PRIMARY KEY, DATA LONGBLOB) ENGINE=InnoDB", MariaDbLimitMB},
};

// A line of /proc/self/status in kB ("VmRSS", "VmHWM").
std::size_t StatusKb(const char* Name) {
    std::ifstream in("/proc/self/status");
    std::string line;
    const std::string key = std::string(Name) + ":";
    while (std::getline(in, line))
        if (line.rfind(key, 0) == 0) return std::stoul(line.substr(key.size()));
    return 0;
}

// Sets the peak resident size back to the current one.
void ResetPeak() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

std::uint8_t Byte(std::size_t I) { return static_cast<std::uint8_t>((I * 131 + (I >> 12)) & 0xff); }

void Run(TZAVOQuery& Q, const std::string& Sql) {
    Q.Close();
    Q.SQL()->SetText(Sql);
    Q.ExecSQL();
}

// One case in this process: peak growth while writing and while reading,
// in bytes over the resident size once connected.
int Child(const TCase& C, std::size_t Size, const std::string& Connections) {
    Dbx::Drivers::RegisterAllDrivers();
    SetCustomConfigFileName(Connections);
    std::size_t base = 0, writePeak = 0, readPeak = 0;
    {
        TZAVOQuery q(nullptr);
        q.SetDatabaseName("BIG");
        try {
            Run(q, "DROP TABLE BIGBLOB");
        } catch (const Db::EDatabaseError&) {
        }
        Run(q, C.TableSql);
        ResetPeak();
        base = StatusKb("VmRSS");
        {
            Rtl::TBytes data(Size);
            for (std::size_t i = 0; i < Size; ++i) data[i] = Byte(i);
            q.SQL()->SetText("INSERT INTO BIGBLOB (ID, DATA) VALUES (1, :DATA)");
            q.ParamByName("DATA")->SetAsBlob(std::move(data));
            q.ExecSQL();
            q.ParamByName("DATA")->Clear();
        }
        writePeak = StatusKb("VmHWM");
        ResetPeak();
        q.SQL()->SetText("SELECT ID, DATA FROM BIGBLOB");
        q.Open();
        const Rtl::TBytes back = q.FieldByName("DATA")->AsBytes();
        readPeak = StatusKb("VmHWM");
        if (back.size() != Size) {
            std::fprintf(stderr, "%s: read %zu bytes back of %zu\n", C.Label, back.size(), Size);
            return 1;
        }
        for (std::size_t i = 0; i < Size; ++i)
            if (back[i] != Byte(i)) {
                std::fprintf(stderr, "%s: byte %zu differs\n", C.Label, i);
                return 1;
            }
        q.Close();
    }
    ZAVODbTablesFinalize();
    const double size = static_cast<double>(Size), w = (writePeak - base) * 1024.0 / size,
                 r = (readPeak - base) * 1024.0 / size;
    std::printf("%s: %zu MB blob: peak growth writing %.2f×, reading %.2f× its size\n", C.Label, Size / MB, w, r);
    std::printf("%s %.2f\n", C.Ratio, std::max(w, r));
    return 0;
}

// Runs this program again for case Index; its exit status.
int Spawn(const char* Self, int Index, std::size_t MegaBytes, std::string Connections) {
    std::string index = std::to_string(Index), mb = std::to_string(MegaBytes);
    char* args[] = {const_cast<char*>(Self), const_cast<char*>("--case"), index.data(), mb.data(),
                    Connections.data(), nullptr};
    std::fflush(stdout);
    pid_t pid = 0;
    if (posix_spawn(&pid, "/proc/self/exe", nullptr, nullptr, args, environ) != 0) return 1;
    int status = 0;
    if (waitpid(pid, &status, 0) < 0) return 1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        if (argc == 5 && std::string(argv[1]) == "--case")
            return Child(Cases[std::atoi(argv[2])], std::stoul(argv[3]) * MB, argv[4]);
        const std::size_t megabytes = argc > 1 ? std::stoul(argv[1]) : 100;
        Dbx::Drivers::RegisterAllDrivers();
        const auto dir = std::filesystem::temp_directory_path() / ("zv_bench_blob_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        ::setenv("XDG_CONFIG_HOME", dir.string().c_str(), 1);
        const std::string connections = (dir / "connections.ini").string();
        const std::string scratch = "zvbench_blob_" + std::to_string(::getpid());
        int status = 0;
        for (int i = 0; i < static_cast<int>(std::size(Cases)); ++i) {
            const TCase& c = Cases[i];
            const bool server = std::string(c.Driver) != "Sqlite";
            Dbx::TDriverParams params;
            if (server)
                params = ZavolantBench::ServerParams(c.Driver, scratch);
            else {
                params.Set("Database", (dir / "blob.db").string());
                params.Set("CreateDatabase", "True");
            }
            std::unique_ptr<ZavolantBench::TScratch> database;
            if (server) database = std::make_unique<ZavolantBench::TScratch>(c.Driver, params);
            {
                Rtl::TMemIniFile ini(connections);
                ini.EraseSection("BIG");
                ini.WriteString("BIG", "DriverName", c.Driver);
                for (const auto& [name, value] : params.Items()) ini.WriteString("BIG", name, value);
                ini.UpdateFile();
            }
            const std::size_t mb = c.MaxMB ? std::min(megabytes, c.MaxMB) : megabytes;
            if (Spawn(argv[0], i, mb, connections) != 0) status = 1;
        }
        std::filesystem::remove_all(dir);
        return status;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
