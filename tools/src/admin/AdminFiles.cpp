/*
 * Decides which folder holds the drivers and connections files: the program's own when a trial
 * file can be made there, else a per-user one. In the second case the folder is made first, then
 * each file it lacks is copied from beside the program, so later starts keep what the user has
 * changed.
 */
#include "AdminFiles.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "AdminStrings.h"
#include "rtl/IniFiles.h"

namespace Zavolant::Admin {

namespace fs = std::filesystem;

std::string UserConfigFolder() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    std::string base;
    // A relative path in the variable is ignored, as the XDG base directory rules ask, and
    // $HOME/.config is used instead.
    if (xdg && *xdg && xdg[0] == '/')
        base = xdg;
    else {
        const char* home = std::getenv("HOME");
        base = std::string(home ? home : "") + "/.config";
    }
    return base + "/Zavolant/";
}

namespace {

void Seed(const std::string& From, const std::string& To) {
    std::error_code ec;
    if (fs::exists(To, ec) || !fs::is_regular_file(From, ec)) return;
    std::ifstream in(From, std::ios::binary);
    if (!in) return;
    std::ostringstream text;
    text << in.rdbuf();
    // A failed copy leaves the per-user file missing: the program then starts
    // with an empty list, as without any file.
    try {
        Rtl::WriteFileAtomically(To, text.str(), 0600);
    } catch (const std::exception&) {
    }
}

}  // namespace

bool FolderWritable(const std::string& Folder) {
    std::string probe = Folder + ".zavoadmin-probe.XXXXXX";
    // mkstemp replaces the X's in place, so probe holds the real name when the file is unlinked.
    const int fd = ::mkstemp(probe.data());
    if (fd < 0) return false;
    ::close(fd);
    ::unlink(probe.c_str());
    return true;
}

std::string AdminDataFolder(const std::string& ProgramFolder) {
    return AdminDataFolder(ProgramFolder, FolderWritable(ProgramFolder));
}

std::string AdminDataFolder(const std::string& ProgramFolder, bool Writable) {
    if (Writable) return ProgramFolder;
    const std::string user = UserConfigFolder();
    std::error_code ec;
    // True comes back only for a folder just made, so one that exists already keeps its mode.
    if (fs::create_directories(user, ec)) ::chmod(user.c_str(), 0700);
    Seed(ProgramFolder + SDriversFileName, user + SDriversFileName);
    Seed(ProgramFolder + SConnectionsFileName, user + SConnectionsFileName);
    return user;
}

}  // namespace Zavolant::Admin
