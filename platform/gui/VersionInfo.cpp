/*
 * Supplies the About boxes with version numbers, file dates and the program's own location.
 * Failures come back as false or an empty string, except that GetFileDate falls back to the
 * current time.
 */
#include "gui/VersionInfo.h"

#include <sys/stat.h>

#include <ctime>
#include <filesystem>

#include "rtl/SysUtils.h"

namespace Zavolant::Gui {

void GetFileVersion(const TVersionRecord& Record, int& Major, int& Minor, int& Release, int& Build) {
    Major = Record.Major;
    Minor = Record.Minor;
    Release = Record.Release;
    Build = Record.Build;
}

bool TryGetFileDate(const std::string& FileName, Rtl::TDateTime& Result) {
    struct stat st {};
    if (FileName.empty() || ::stat(FileName.c_str(), &st) != 0) return false;
    std::tm local{};
    if (!::localtime_r(&st.st_mtime, &local)) return false;
    // tm counts years from 1900 and months from 0, so 124 and 0 become January 2024.
    Result = Rtl::EncodeDateTime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                                 local.tm_sec, 0);
    return true;
}

Rtl::TDateTime GetFileDate(const std::string& FileName) {
    Rtl::TDateTime result;
    return TryGetFileDate(FileName, result) ? result : Rtl::Now();
}

std::string FormatVersionLine(const std::string& Fmt, const TVersionRecord& Record, Rtl::TDateTime Date) {
    return Rtl::Format(Fmt, {Record.Major, Record.Minor, Record.Release, Record.Build, Rtl::DateTimeToStr(Date)});
}

std::string ProgramFileName() {
    std::error_code ec;
    // Linux keeps a link to the running executable here; with the error code passed, a failed read
    // does not throw.
    auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : path.string();
}

std::string ProgramFolder() {
    std::string file = ProgramFileName();
    // Without this test an unknown path would come out as "/", the root folder.
    if (file.empty()) return {};
    return std::filesystem::path(file).parent_path().string() + "/";
}

}  // namespace Zavolant::Gui
