#include "rtl/Files.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>

#include "rtl/RtlConsts.h"
#include "rtl/SysUtils.h"

namespace Zavolant::Rtl {

namespace {

namespace fs = std::filesystem;

[[noreturn]] void FileError(const std::string& What, const std::string& FileName, int Err) {
    std::string msg = What + " \"" + FileName + "\"";
    if (Err != 0) msg += ": " + std::string(std::strerror(Err));
    throw EIniFileException(msg);
}

// Keeps valid UTF-8 as it is and turns every other byte into the Latin-1
// character of the same value.
std::string ToUtf8(std::string Raw) {
    std::size_t i = 0;
    while (i < Raw.size()) {
        std::size_t len = Utf8SequenceLength(Raw, i);
        if (len == 0) break;
        i += len;
    }
    if (i == Raw.size()) return Raw;
    std::string out = Raw.substr(0, i);
    while (i < Raw.size()) {
        std::size_t len = Utf8SequenceLength(Raw, i);
        if (len > 0) {
            out.append(Raw, i, len);
            i += len;
        } else {
            unsigned char c = static_cast<unsigned char>(Raw[i++]);
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// The rest of an open file, read with pread from Offset on.
bool ReadAllFrom(int Fd, off_t Offset, std::string& Bytes) {
    char buffer[65536];
    for (;;) {
        ssize_t n = ::pread(Fd, buffer, sizeof buffer, Offset);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) return true;
        Bytes.append(buffer, static_cast<std::size_t>(n));
        Offset += n;
    }
}

// Opens FileName for reading without blocking on a pipe or device and
// without following a link in its last part; the caller checks the type.
int OpenForReading(const std::string& FileName, bool FollowLink) {
    int flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | (FollowLink ? 0 : O_NOFOLLOW);
    int fd;
    do fd = ::open(FileName.c_str(), flags);
    while (fd < 0 && errno == EINTR);
    return fd;
}

std::string ParentFolder(const std::string& Path) {
    std::string dir = fs::path(Path).parent_path().string();
    return dir.empty() ? "." : dir;
}

std::string TempPrefix(const std::string& Target) { return "." + fs::path(Target).filename().string() + ".tmp."; }

// Removes ".<name>.tmp.<pid>.XXXXXX" files of Target whose writer is gone: its
// process no longer exists and nobody holds the file's lock. Both are asked
// because a pid can be reused (then the file merely waits for a later write)
// and a writer in another pid namespace shows no pid here (its lock protects
// it). Failures are ignored: this is tidying, not the write.
void RemoveLeftoverTemps(const std::string& Dir, const std::string& Target) {
    const std::string prefix = TempPrefix(Target);
    std::error_code ec;
    for (fs::directory_iterator it(Dir, ec), end; !ec && it != end; it.increment(ec)) {
        std::string name = it->path().filename().string();
        if (name.compare(0, prefix.size(), prefix) != 0) continue;
        std::string rest = name.substr(prefix.size());
        auto dot = rest.find('.');
        int pid = 0;
        if (dot == std::string::npos || dot == 0) continue;
        auto [ptr, perr] = std::from_chars(rest.data(), rest.data() + dot, pid);
        if (perr != std::errc() || ptr != rest.data() + dot || pid <= 0) continue;
        if (pid == ::getpid() || ::kill(pid, 0) == 0 || errno != ESRCH) continue;
        int fd = ::open(it->path().c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0) continue;
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) ::unlink(it->path().c_str());
        ::close(fd);
    }
}

mode_t CreationMode(unsigned NewFileMode) {
    if (NewFileMode != UmaskFileMode) return static_cast<mode_t>(NewFileMode & 07777);
    // The only portable way to read the umask is to set it; nothing else runs
    // on another thread (the library is single-threaded).
    mode_t mask = ::umask(077);
    ::umask(mask);
    return static_cast<mode_t>(0666 & ~mask);
}

// A chain of links longer than this is taken for a loop, as the kernel does.
constexpr int MaxLinkHops = 40;

std::string LinkText(const std::string& Link, const std::string& FileName) {
    std::string text(256, '\0');
    for (;;) {
        ssize_t n = ::readlink(Link.c_str(), text.data(), text.size());
        if (n < 0) FileError(SCannotWriteFile, FileName, errno);
        if (static_cast<std::size_t>(n) < text.size()) {
            text.resize(static_cast<std::size_t>(n));
            return text;
        }
        text.resize(text.size() * 2);
    }
}

}  // namespace

// ---------------------------------------------------------------- links

std::string WriteTarget(const std::string& FileName) {
    std::string path = FileName;
    for (int hops = 0;; ++hops) {
        struct stat st {};
        // Anything but a link (a file, nothing, a folder that cannot be
        // searched) is for the write itself to meet.
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
        if (st.st_uid != ::geteuid()) {
            std::string which = path == FileName ? "it is a symbolic link" : "the symbolic link \"" + path + "\"";
            throw EIniFileException(std::string(SCannotWriteFile) + " \"" + FileName + "\": " + which +
                                    " of another user (user id " + std::to_string(st.st_uid) +
                                    "); a link is followed only when it belongs to the user who writes");
        }
        if (hops == MaxLinkHops) FileError(SCannotWriteFile, FileName, ELOOP);
        std::string target = LinkText(path, FileName);
        if (target.empty()) FileError(SCannotWriteFile, FileName, ENOENT);
        path = target[0] == '/' ? target : ParentFolder(path) + "/" + target;
    }
}

// ---------------------------------------------------------------- reading

bool ReadFileBytes(const std::string& FileName, std::string& Bytes) {
    int fd = OpenForReading(FileName, true);
    if (fd < 0) {
        if (errno == ENOENT) return false;
        FileError("Cannot open file", FileName, errno);
    }
    struct stat st {};
    int err = ::fstat(fd, &st) != 0 ? errno : 0;
    if (err == 0 && S_ISDIR(st.st_mode)) err = EISDIR;
    if (err != 0) {
        ::close(fd);
        FileError(SCannotReadFile, FileName, err);
    }
    // Devices and pipes could block or never end.
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        throw EIniFileException(std::string(SCannotReadFile) + " \"" + FileName + "\": not a regular file");
    }
    Bytes.clear();
    Bytes.reserve(static_cast<std::size_t>(st.st_size));
    bool read = ReadAllFrom(fd, 0, Bytes);
    err = errno;
    ::close(fd);
    if (!read) FileError(SCannotReadFile, FileName, err);
    return true;
}

std::string TextOfFileBytes(std::string Bytes, const std::string& FileName) {
    if (auto nul = Bytes.find('\0'); nul != std::string::npos)
        throw EIniFileException("File \"" + FileName + "\" is not a text file (it holds a NUL byte at offset " +
                                std::to_string(nul) + ")");
    if (Bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) Bytes.erase(0, 3);
    return ToUtf8(std::move(Bytes));
}

bool ReadTextFile(const std::string& FileName, std::string& Text) {
    std::string bytes;
    if (!ReadFileBytes(FileName, bytes)) return false;
    Text = TextOfFileBytes(std::move(bytes), FileName);
    return true;
}

// ---------------------------------------------------------------- writing

void WriteFileAtomically(const std::string& FileName, const std::string& Content, unsigned NewFileMode) {
    if (FileName.empty()) throw EIniFileException("Cannot write a file without a name");
    const std::string target = WriteTarget(FileName);
    struct stat old {};
    bool exists = ::stat(target.c_str(), &old) == 0;
    if (exists && !S_ISREG(old.st_mode)) exists = false;  // e.g. a folder: the rename below reports it

    const std::string dir = ParentFolder(target);
    RemoveLeftoverTemps(dir, target);
    std::string tmp = dir + "/" + TempPrefix(target) + std::to_string(::getpid()) + ".XXXXXX";
    int fd = ::mkstemp(tmp.data());
    if (fd < 0) FileError(SCannotWriteFile, FileName, errno);

    auto fail = [&](int err) {
        ::close(fd);
        ::unlink(tmp.c_str());
        FileError(SCannotWriteFile, FileName, err);
    };
    // Marks the file as being written; the lock goes with the descriptor.
    if (::flock(fd, LOCK_EX) != 0) fail(errno);
    mode_t mode = exists ? (old.st_mode & 07777) : CreationMode(NewFileMode);
    if (::fchmod(fd, mode) != 0) fail(errno);
    if (exists && (old.st_uid != ::geteuid() || old.st_gid != ::getegid())) {
        // Keeping the owner only works for a privileged writer; failing to is
        // not an error.
        [[maybe_unused]] int ignored = ::fchown(fd, old.st_uid, old.st_gid);
    }
    const char* p = Content.data();
    std::size_t left = Content.size();
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            fail(errno);
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    if (::fsync(fd) != 0) fail(errno);
    if (::close(fd) != 0) {
        int err = errno;
        ::unlink(tmp.c_str());
        FileError(SCannotWriteFile, FileName, err);
    }
    if (::rename(tmp.c_str(), target.c_str()) != 0) {
        int err = errno;
        ::unlink(tmp.c_str());
        FileError(SCannotWriteFile, FileName, err);
    }
    // Make the rename itself durable.
    int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
}

// ---------------------------------------------------------------- TFileChangeLock

TFileChangeLock::TFileChangeLock(const std::string& FileName, unsigned NewFileMode)
    : FFileName(FileName), FTarget(WriteTarget(FileName)) {
    if (FileName.empty()) throw EIniFileException("Cannot write a file without a name");
    // Opened for writing where it may be: a lock over NFS is only exclusive
    // on a file open for writing. The file is never written through it.
    constexpr int flags = O_RDWR | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW;
    for (;;) {
        int fd = ::open(FTarget.c_str(), flags);
        if (fd < 0 && (errno == EACCES || errno == EROFS || errno == EISDIR)) fd = OpenForReading(FTarget, false);
        bool created = false;
        if (fd < 0 && errno == ENOENT) {
            fd = ::open(FTarget.c_str(), flags | O_CREAT | O_EXCL, CreationMode(NewFileMode));
            if (fd < 0 && errno == EEXIST) continue;  // another writer made it first
            created = fd >= 0;
        }
        // (A link put here after WriteTarget looked is not followed: ELOOP.)
        if (fd < 0) FileError(SCannotWriteFile, FileName, errno);
        struct stat held {};
        int err = ::fstat(fd, &held) != 0 ? errno : 0;
        if (err == 0 && !S_ISREG(held.st_mode)) err = S_ISDIR(held.st_mode) ? EISDIR : EINVAL;
        while (err == 0 && ::flock(fd, LOCK_EX) != 0)
            if (errno != EINTR) err = errno;
        if (err != 0) {
            if (created) ::unlink(FTarget.c_str());
            ::close(fd);
            FileError(SCannotWriteFile, FileName, err);
        }
        // The file may have been replaced while this waited for the lock.
        struct stat now {};
        if (::lstat(FTarget.c_str(), &now) == 0 && now.st_dev == held.st_dev && now.st_ino == held.st_ino) {
            FFd = fd;
            FCreated = created;
            return;
        }
        ::close(fd);
    }
}

TFileChangeLock::~TFileChangeLock() {
    struct stat held {}, now {};
    if (FCreated && ::fstat(FFd, &held) == 0 && held.st_size == 0 && ::lstat(FTarget.c_str(), &now) == 0 &&
        now.st_dev == held.st_dev && now.st_ino == held.st_ino)
        ::unlink(FTarget.c_str());
    ::close(FFd);  // also drops the lock
}

std::string TFileChangeLock::ReadBytes() const {
    std::string bytes;
    if (!ReadAllFrom(FFd, 0, bytes)) FileError(SCannotReadFile, FFileName, errno);
    return bytes;
}

}  // namespace Zavolant::Rtl
