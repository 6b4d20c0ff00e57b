#pragma once
// Shared by the fuzz programs. An input may be refused only with one of the
// library's own exceptions (Rtl::Exception and its kin, carrying a message
// for the user); anything else that escapes — a standard library exception,
// a crash, a leak, a sanitizer report — is a finding.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace Zavolant::Fuzz {

inline std::string Text(const unsigned char* Data, size_t Size) {
    return std::string(reinterpret_cast<const char*>(Data), Size);
}

// A private scratch folder for the run, made once.
inline const std::string& ScratchDir() {
    static const std::string dir = [] {
        char tmpl[] = "/tmp/zavolant-fuzz-XXXXXX";
        const char* made = mkdtemp(tmpl);
        if (!made) std::abort();
        return std::string(made);
    }();
    return dir;
}

inline void WriteFile(const std::string& Name, const std::string& Bytes) {
    std::ofstream out(Name, std::ios::binary | std::ios::trunc);
    out.write(Bytes.data(), static_cast<std::streamsize>(Bytes.size()));
}

// A property the input must keep; a broken one aborts, which libFuzzer
// reports as a crash with the input that caused it.
#define ZV_FUZZ_CHECK(Cond)                                                               \
    do {                                                                                  \
        if (!(Cond)) {                                                                    \
            std::fprintf(stderr, "fuzz check failed: %s (%s:%d)\n", #Cond, __FILE__, __LINE__); \
            std::abort();                                                                 \
        }                                                                                 \
    } while (0)

}  // namespace Zavolant::Fuzz
