#pragma once
// The version record a program carries in place of a file version resource:
// compiled in from the build's version (zavolant_version_record in CMake),
// read by the About boxes.
#include <string>

#include "rtl/DateTime.h"

namespace Zavolant::Gui {

struct TVersionRecord {
    std::string ProgramName;
    int Major = 0;
    int Minor = 0;
    int Release = 0;
    int Build = 0;
    std::string BuildTag;  // a short text naming the build, added to the application titles
};

// The running program's record. Each program defines it through its
// generated source; a program without one does not link.
const TVersionRecord& ProgramVersion();

// The four parts of the version line, as the About boxes read them.
void GetFileVersion(const TVersionRecord& Record, int& Major, int& Minor, int& Release, int& Build);

// The last-write date and time of a file (links followed), in local time;
// false, and Result untouched, when it cannot be read.
bool TryGetFileDate(const std::string& FileName, Rtl::TDateTime& Result);
// As above, the current date and time when the file's date cannot be read.
Rtl::TDateTime GetFileDate(const std::string& FileName);

// The About boxes' version line: Fmt ("Version %d.%d (Build %d.%d) of %s")
// with the four parts and the date written in the default date-time form.
std::string FormatVersionLine(const std::string& Fmt, const TVersionRecord& Record, Rtl::TDateTime Date);

// The path of the running program, and its folder with a trailing separator.
std::string ProgramFileName();
std::string ProgramFolder();

}  // namespace Zavolant::Gui
