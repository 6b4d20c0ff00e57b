#pragma once
// The test servers a benchmark writes to (scripts/servers.sh starts them and
// exports where they are; bench/run.sh does both), and a scratch database on
// one of them that lives as long as the benchmark run.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

#include "dbx/Driver.h"

namespace ZavolantBench {

inline std::string Env(const char* Name) {
    const char* v = std::getenv(Name);
    if (!v || !*v) {
        std::fprintf(stderr, "%s is not set: start the servers first (bench/run.sh does)\n", Name);
        std::exit(2);
    }
    return v;
}

// Connection parameters of database Database on the server behind Driver
// ("Firebird" or "MySQL").
inline Zavolant::Dbx::TDriverParams ServerParams(const std::string& Driver, const std::string& Database) {
    const std::string prefix = Driver == "Firebird" ? "ZAVOLANT_FB_" : "ZAVOLANT_MYSQL_";
    Zavolant::Dbx::TDriverParams params;
    static const std::pair<const char*, const char*> names[] = {
        {"HOST", "HostName"}, {"PORT", "Port"}, {"USER", "User_Name"}, {"PASSWORD", "Password"}};
    for (const auto& [env, param] : names) params.Set(param, Env((prefix + env).c_str()));
    params.Set("Database", Driver == "Firebird" ? Env("ZAVOLANT_FB_DIR") + "/" + Database + ".fdb" : Database);
    return params;
}

// A database made for this run and dropped at its end.
class TScratch {
public:
    TScratch(std::string Driver, Zavolant::Dbx::TDriverParams Params)
        : FDriver(std::move(Driver)), FParams(std::move(Params)) {
        auto create = FParams;
        create.Set("CreateDatabase", "True");
        Zavolant::Dbx::FindDriver(FDriver)->Connect(create)->Disconnect();
    }
    ~TScratch() {
        try {
            Zavolant::Dbx::FindDriver(FDriver)->Connect(FParams)->DropDatabase();
        } catch (const std::exception& e) {
            std::fprintf(stderr, "could not drop the scratch database: %s\n", e.what());
        }
    }
    TScratch(const TScratch&) = delete;
    TScratch& operator=(const TScratch&) = delete;

private:
    std::string FDriver;
    Zavolant::Dbx::TDriverParams FParams;
};

}  // namespace ZavolantBench
