#include "rtl/IniFiles.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <climits>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "rtl/RtlConsts.h"
#include "rtl/SysUtils.h"

namespace Zavolant::Rtl {

ZV_IMPLEMENT_CLASS(TCustomIniFile, TObject)
ZV_IMPLEMENT_CLASS(TMemIniFile, TCustomIniFile)

namespace {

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

std::vector<std::string> SplitLines(const std::string& Text) {
    std::vector<std::string> lines;
    std::size_t start = 0, n = Text.size();
    while (start < n) {
        std::size_t p = Text.find_first_of("\r\n", start);
        if (p == std::string::npos) p = n;
        lines.push_back(Text.substr(start, p - start));
        if (p < n && Text[p] == '\r' && p + 1 < n && Text[p + 1] == '\n') ++p;
        start = p + 1;
    }
    return lines;
}

bool ParseInteger(std::string S, int& Value) {
    S = Trim(S);
    bool negative = false;
    std::size_t i = 0;
    if (i < S.size() && (S[i] == '+' || S[i] == '-')) negative = S[i++] == '-';
    int base = 10;
    if (i < S.size() && S[i] == '$') {
        base = 16;
        ++i;
    } else if (i + 1 < S.size() && S[i] == '0' && (S[i + 1] == 'x' || S[i + 1] == 'X')) {
        base = 16;
        i += 2;
    }
    if (i >= S.size() || S[i] == '+' || S[i] == '-') return false;
    long long v = 0;
    auto [ptr, ec] = std::from_chars(S.data() + i, S.data() + S.size(), v, base);
    if (ec != std::errc() || ptr != S.data() + S.size()) return false;
    if (negative) v = -v;
    // Hexadecimal texts may spell a negative 32-bit value ("$FFFFFFFF").
    if (base == 16 && !negative && v > INT_MAX && v <= static_cast<long long>(UINT_MAX))
        v = static_cast<int>(static_cast<unsigned>(v));
    if (v < INT_MIN || v > INT_MAX) return false;
    Value = static_cast<int>(v);
    return true;
}

}  // namespace

// ---------------------------------------------------------------- files

bool ReadTextFile(const std::string& FileName, std::string& Text) {
    std::error_code ec;
    auto status = std::filesystem::status(FileName, ec);
    if (ec || !std::filesystem::exists(status)) return false;
    if (std::filesystem::is_directory(status)) FileError(SCannotReadFile, FileName, EISDIR);
    // Devices and pipes could block or never end.
    if (!std::filesystem::is_regular_file(status))
        throw EIniFileException("Cannot read file \"" + FileName + "\": not a regular file");
    std::ifstream in(FileName, std::ios::binary);
    if (!in) FileError("Cannot open file", FileName, errno);
    std::ostringstream buffer;
    buffer << in.rdbuf();
    if (in.bad()) FileError(SCannotReadFile, FileName, errno);
    std::string raw = buffer.str();
    if (auto nul = raw.find('\0'); nul != std::string::npos)
        throw EIniFileException("File \"" + FileName + "\" is not a text file (it holds a NUL byte at offset " +
                                std::to_string(nul) + ")");
    if (raw.compare(0, 3, "\xEF\xBB\xBF") == 0) raw.erase(0, 3);
    Text = ToUtf8(std::move(raw));
    return true;
}

namespace {

std::string TempPrefix(const std::string& Target) {
    return "." + std::filesystem::path(Target).filename().string() + ".tmp.";
}

// Removes ".<name>.tmp.<pid>.XXXXXX" files of Target whose writer is gone: its
// process no longer exists and nobody holds the file's lock. Both are asked
// because a pid can be reused (then the file merely waits for a later write)
// and a writer in another pid namespace shows no pid here (its lock protects
// it). Failures are ignored: this is tidying, not the write.
void RemoveLeftoverTemps(const std::string& Dir, const std::string& Target) {
    namespace fs = std::filesystem;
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

}  // namespace

void WriteFileAtomically(const std::string& FileName, const std::string& Content, unsigned NewFileMode) {
    if (FileName.empty()) throw EIniFileException("Cannot write a file without a name");
    namespace fs = std::filesystem;
    std::string target = FileName;
    std::error_code ec;
    // Replace what a symbolic link points at, not the link.
    if (fs::is_symlink(fs::symlink_status(target, ec))) {
        fs::path resolved = fs::weakly_canonical(target, ec);
        if (!ec) target = resolved.string();
    }
    struct stat old {};
    bool exists = ::stat(target.c_str(), &old) == 0;
    if (exists && !S_ISREG(old.st_mode)) exists = false;  // e.g. a folder: the rename below reports it

    std::string dir = fs::path(target).parent_path().string();
    if (dir.empty()) dir = ".";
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
    int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
}

// ---------------------------------------------------------------- TCustomIniFile

int TCustomIniFile::ReadInteger(const std::string& Section, const std::string& Ident, int Default) const {
    int value;
    return ParseInteger(ReadString(Section, Ident, ""), value) ? value : Default;
}

void TCustomIniFile::WriteInteger(const std::string& Section, const std::string& Ident, int Value) {
    WriteString(Section, Ident, std::to_string(Value));
}

bool TCustomIniFile::ReadBool(const std::string& Section, const std::string& Ident, bool Default) const {
    return ReadInteger(Section, Ident, Default ? 1 : 0) != 0;
}

void TCustomIniFile::WriteBool(const std::string& Section, const std::string& Ident, bool Value) {
    WriteString(Section, Ident, Value ? "1" : "0");
}

bool TCustomIniFile::SectionExists(const std::string& Section) const {
    TStringList keys;
    ReadSection(Section, keys);
    return keys.Count() > 0;
}

bool TCustomIniFile::ValueExists(const std::string& Section, const std::string& Ident) const {
    TStringList keys;
    ReadSection(Section, keys);
    return keys.IndexOf(Ident) >= 0;
}

// ---------------------------------------------------------------- TMemIniFile

TMemIniFile::TMemIniFile(const std::string& FileName) : TCustomIniFile(FileName) { LoadFromFile(); }

void TMemIniFile::LoadFromFile() {
    Clear();
    std::string text;
    if (FFileName.empty() || !ReadTextFile(FFileName, text)) return;
    LoadLines(SplitLines(text));
}

void TMemIniFile::LoadLines(const std::vector<std::string>& Lines) {
    FSections.clear();
    FSectionIndex.clear();
    Section* current = nullptr;
    for (const auto& raw : Lines) {
        std::string line = Trim(raw);
        if (line.empty() || line[0] == ';') continue;
        if (line.front() == '[' && line.back() == ']' && line.size() >= 2) {
            std::string name = Trim(line.substr(1, line.size() - 2));
            int i = FindSection(name);
            if (i < 0) {
                FSectionIndex.emplace(LowerCase(name), FSections.size());
                FSections.push_back(Section{name, {}});
                i = static_cast<int>(FSections.size()) - 1;
            }
            current = &FSections[static_cast<std::size_t>(i)];
            continue;
        }
        if (!current) continue;
        auto eq = line.find('=');
        if (eq == std::string::npos)
            current->Entries.push_back(Entry{line, std::string()});
        else
            current->Entries.push_back(Entry{Trim(line.substr(0, eq)), Trim(line.substr(eq + 1))});
    }
}

void TMemIniFile::CheckWritable(const std::string& SectionName, const std::string& Ident,
                                const std::string& Value) const {
    auto refuse = [&](const std::string& Why) {
        throw EIniFileException("Cannot write [" + SectionName + "] " + Ident + " to \"" + FFileName + "\": " + Why);
    };
    auto breaksLine = [](const std::string& S) { return S.find_first_of(std::string("\r\n\0", 3)) != std::string::npos; };
    if (breaksLine(SectionName)) refuse("the section name holds a line break or NUL");
    if (breaksLine(Ident)) refuse("the key holds a line break or NUL");
    if (breaksLine(Value)) refuse("the value holds a line break or NUL");
    if (Ident.find('=') != std::string::npos) refuse("the key holds '='");
    std::string key = Trim(Ident);
    if (!key.empty() && (key[0] == ';' || key[0] == '['))
        refuse("a key starting with ';' or '[' reads back as a comment or section");
}

int TMemIniFile::FindSection(const std::string& Name) const {
    auto it = FSectionIndex.find(LowerCase(Name));
    return it == FSectionIndex.end() ? -1 : static_cast<int>(it->second);
}

void TMemIniFile::IndexSections() {
    FSectionIndex.clear();
    for (std::size_t i = 0; i < FSections.size(); ++i) FSectionIndex.emplace(LowerCase(FSections[i].Name), i);
}

int TMemIniFile::FindEntry(const Section& S, const std::string& Ident) {
    for (std::size_t i = 0; i < S.Entries.size(); ++i)
        if (SameText(S.Entries[i].Name, Ident)) return static_cast<int>(i);
    return -1;
}

std::string TMemIniFile::ReadString(const std::string& SectionName, const std::string& Ident,
                                    const std::string& Default) const {
    int s = FindSection(SectionName);
    if (s < 0) return Default;
    const Section& sec = FSections[static_cast<std::size_t>(s)];
    int e = FindEntry(sec, Ident);
    return e < 0 ? Default : sec.Entries[static_cast<std::size_t>(e)].Value;
}

void TMemIniFile::WriteString(const std::string& SectionName, const std::string& Ident, const std::string& Value) {
    CheckWritable(SectionName, Ident, Value);
    int s = FindSection(SectionName);
    if (s < 0) {
        FSectionIndex.emplace(LowerCase(SectionName), FSections.size());
        FSections.push_back(Section{SectionName, {}});
        s = static_cast<int>(FSections.size()) - 1;
    }
    Section& sec = FSections[static_cast<std::size_t>(s)];
    int e = FindEntry(sec, Ident);
    if (e < 0)
        sec.Entries.push_back(Entry{Ident, Value});
    else
        sec.Entries[static_cast<std::size_t>(e)].Value = Value;
}

void TMemIniFile::ReadSection(const std::string& SectionName, TStrings& Strings) const {
    TStringsUpdate update(Strings);
    Strings.Clear();
    int s = FindSection(SectionName);
    if (s < 0) return;
    for (const auto& e : FSections[static_cast<std::size_t>(s)].Entries) Strings.Add(e.Name);
}

void TMemIniFile::ReadSections(TStrings& Strings) const {
    TStringsUpdate update(Strings);
    Strings.Clear();
    for (const auto& sec : FSections) Strings.Add(sec.Name);
}

void TMemIniFile::ReadSectionValues(const std::string& SectionName, TStrings& Strings) const {
    TStringsUpdate update(Strings);
    Strings.Clear();
    int s = FindSection(SectionName);
    if (s < 0) return;
    for (const auto& e : FSections[static_cast<std::size_t>(s)].Entries) Strings.Add(e.Name + "=" + e.Value);
}

void TMemIniFile::EraseSection(const std::string& SectionName) {
    int s = FindSection(SectionName);
    if (s < 0) return;
    FSections.erase(FSections.begin() + s);
    IndexSections();
}

void TMemIniFile::DeleteKey(const std::string& SectionName, const std::string& Ident) {
    int s = FindSection(SectionName);
    if (s < 0) return;
    Section& sec = FSections[static_cast<std::size_t>(s)];
    int e = FindEntry(sec, Ident);
    if (e >= 0) sec.Entries.erase(sec.Entries.begin() + e);
}

std::string TMemIniFile::ContentText() const {
    std::string text;
    for (const auto& sec : FSections) {
        text += "[" + sec.Name + "]\n";
        for (const auto& e : sec.Entries) text += e.Name + "=" + e.Value + "\n";
        text += "\n";
    }
    return text;
}

void TMemIniFile::UpdateFile() { WriteFileAtomically(FFileName, ContentText(), 0600); }

void TMemIniFile::Rename(const std::string& FileName, bool Reload) {
    FFileName = FileName;
    if (Reload) LoadFromFile();
}

void TMemIniFile::Clear() {
    FSections.clear();
    FSectionIndex.clear();
}

void TMemIniFile::GetStrings(TStrings& List) const {
    TStringsUpdate update(List);
    List.Clear();
    for (const auto& sec : FSections) {
        List.Add("[" + sec.Name + "]");
        for (const auto& e : sec.Entries) List.Add(e.Name + "=" + e.Value);
        List.Add("");
    }
}

void TMemIniFile::SetStrings(const TStrings& List) {
    std::vector<std::string> lines;
    for (int i = 0; i < List.Count(); ++i)
        for (auto& l : SplitLines(List.Strings(i))) lines.push_back(std::move(l));
    LoadLines(lines);
}

}  // namespace Zavolant::Rtl
