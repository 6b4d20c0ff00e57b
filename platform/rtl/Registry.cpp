#include "rtl/Registry.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <unordered_map>
#include <vector>

#include "rtl/IniFiles.h"
#include "rtl/RtlConsts.h"
#include "rtl/SysUtils.h"

namespace Zavolant::Rtl {

ZV_IMPLEMENT_CLASS(TRegistry, TObject)

namespace {

// ---------------------------------------------------------------- encoding

bool NeedsEscape(unsigned char c) {
    return c < 0x20 || c == 0x7F || c == '%' || c == '=' || c == '[' || c == ']' || c == ';' || c == '\\';
}

// The store is read as UTF-8 text, which would turn a stray byte into a
// character: bytes that are not part of well-formed UTF-8 are escaped too.
std::string Escape(const std::string& S) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(S.size());
    for (std::size_t i = 0; i < S.size();) {
        auto c = static_cast<unsigned char>(S[i]);
        std::size_t len = Utf8SequenceLength(S, i);
        if (len > 1) {
            out.append(S, i, len);
            i += len;
            continue;
        }
        if (len == 0 || NeedsEscape(c)) {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 0xF];
        } else {
            out += static_cast<char>(c);
        }
        ++i;
    }
    return out;
}

bool Unescape(const std::string& S, std::string& Out) {
    Out.clear();
    for (std::size_t i = 0; i < S.size(); ++i) {
        if (S[i] != '%') {
            Out += S[i];
            continue;
        }
        if (i + 2 >= S.size()) return false;
        auto digit = [](char c) -> int {
            if (c >= '0' && c <= '9') return c - '0';
            if (c >= 'A' && c <= 'F') return c - 'A' + 10;
            if (c >= 'a' && c <= 'f') return c - 'a' + 10;
            return -1;
        };
        int hi = digit(S[i + 1]), lo = digit(S[i + 2]);
        if (hi < 0 || lo < 0) return false;
        Out += static_cast<char>(hi * 16 + lo);
        i += 2;
    }
    return true;
}

// Splits a backslash path into its non-empty parts.
std::vector<std::string> PathParts(const std::string& Path) {
    std::vector<std::string> parts;
    for (auto& p : SplitString(Path, '\\'))
        if (!p.empty()) parts.push_back(p);
    return parts;
}

std::string JoinParts(const std::vector<std::string>& Parts, std::size_t Count) {
    std::string path;
    for (std::size_t i = 0; i < Count; ++i) {
        if (i > 0) path += '\\';
        path += Parts[i];
    }
    return path;
}

// True when Path is Ancestor itself (Self) or lies below it.
bool IsBelow(const std::string& Path, const std::string& Ancestor) {
    if (Ancestor.empty()) return !Path.empty();
    return Path.size() > Ancestor.size() && Path[Ancestor.size()] == '\\' &&
           SameText(std::string_view(Path).substr(0, Ancestor.size()), Ancestor);
}

// ---------------------------------------------------------------- store

struct RegValue {
    std::string Name;
    TRegDataType Type = rdString;
    std::string Text;  // the string, or the integer in decimal
};

struct RegKey {
    std::string Path;  // parts joined by '\', no leading '\'; "" is the root
    std::vector<RegValue> Values;
    // Lower-cased value name -> position in Values, so that a key of many
    // values is filled in linear time.
    std::unordered_map<std::string, std::size_t> ValueIndex;

    RegValue* Find(const std::string& Name) {
        auto it = ValueIndex.find(LowerCase(Name));
        return it == ValueIndex.end() ? nullptr : &Values[it->second];
    }
    // Sets the value of that name, or adds it.
    void Set(RegValue V) {
        auto [it, added] = ValueIndex.emplace(LowerCase(V.Name), Values.size());
        if (added)
            Values.push_back(std::move(V));
        else
            Values[it->second] = std::move(V);
    }
    bool Erase(const std::string& Name) {
        if (!Find(Name)) return false;
        std::erase_if(Values, [&](const RegValue& v) { return SameText(v.Name, Name); });
        ValueIndex.clear();
        for (std::size_t i = 0; i < Values.size(); ++i) ValueIndex.emplace(LowerCase(Values[i].Name), i);
        return true;
    }
};

std::string ConfigHome() {
    if (const char* x = std::getenv("XDG_CONFIG_HOME"); x && x[0] == '/') return x;
    if (const char* h = std::getenv("HOME"); h && *h) return std::string(h) + "/.config";
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir && pw->pw_dir[0] == '/')
        return std::string(pw->pw_dir) + "/.config";
    // A shared folder such as /tmp would let other users read or plant the
    // store: better no registry than that.
    throw ERegistryException(
        "Cannot find a folder for the registry store: neither XDG_CONFIG_HOME nor HOME names one and the user "
        "has no home folder");
}

[[noreturn]] void StoreError(const std::string& What, const std::string& File, const std::string& Detail) {
    throw ERegistryException(What + " the registry store \"" + File + "\": " + Detail);
}

// Creates Folder and its missing parents with mode 0700.
void MakeFolders(const std::string& Folder, const std::string& StoreFile) {
    std::string path;
    for (auto& part : SplitString(Folder, '/')) {
        if (part.empty()) continue;
        path += "/" + part;
        if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
            StoreError(SCannotWriteStore, StoreFile, "cannot create folder \"" + path + "\": " + std::strerror(errno));
    }
}

std::string KeyLine(const std::string& Path) {
    std::string line = "[\\";
    auto parts = PathParts(Path);
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) line += '\\';
        line += Escape(parts[i]);
    }
    return line + "]\n";
}

std::string ValueLine(const RegValue& V) {
    return Escape(V.Name) + (V.Type == rdInteger ? "=i:" : "=s:") + Escape(V.Text) + "\n";
}

// The advisory lock on "registry.lock" beside the store: writers hold it
// exclusively from reading the store to writing it, readers shared while
// they read, so that nobody reads a change half written.
class StoreLock {
public:
    enum TKind { Shared, Exclusive };

    StoreLock(const std::string& StoreFile, TKind Kind) {
        const std::string lock = StoreFile + ".lock";
        if (Kind == Exclusive) {
            auto slash = StoreFile.rfind('/');
            MakeFolders(slash == std::string::npos ? "." : StoreFile.substr(0, slash), StoreFile);
            FFd = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
            if (FFd < 0)
                StoreError(SCannotWriteStore, StoreFile, "cannot open \"" + lock + "\": " + std::strerror(errno));
        } else {
            // No lock file: no writer of this library made the store, so
            // none is writing it now.
            FFd = ::open(lock.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
            if (FFd < 0) return;
        }
        while (::flock(FFd, Kind == Exclusive ? LOCK_EX : LOCK_SH) != 0) {
            if (errno == EINTR) continue;
            if (Kind == Shared) return;  // reading unlocked beats not reading
            StoreError(SCannotWriteStore, StoreFile, "cannot lock \"" + lock + "\": " + std::strerror(errno));
        }
    }
    ~StoreLock() {
        if (FFd >= 0) ::close(FFd);  // also drops the lock
    }
    StoreLock(const StoreLock&) = delete;
    StoreLock& operator=(const StoreLock&) = delete;

private:
    int FFd = -1;
};

// One state of the store file: any change to it, by any process, gives
// another (its size, its times, or, when it was replaced, its identity).
struct FileStamp {
    bool Exists = false;
    dev_t Dev = 0;
    ino_t Ino = 0;
    off_t Size = 0;
    long long MTime = 0, CTime = 0;  // nanoseconds
    bool operator==(const FileStamp&) const = default;
};

FileStamp StampOf(const struct stat& St) {
    auto ns = [](const timespec& T) { return static_cast<long long>(T.tv_sec) * 1000000000LL + T.tv_nsec; };
    return FileStamp{true, St.st_dev, St.st_ino, St.st_size, ns(St.st_mtim), ns(St.st_ctim)};
}

// The store as this process last read or wrote it. Writers append a line per
// change under the lock, so that N writes cost N short appends rather than N
// rewrites of a growing file, and readers read the file again only when its
// stamp changed: a program's own writes cost no read at all. A deletion
// rewrites the store compactly, and so does a write once the appended lines
// outgrow what the file held when last read or written whole (plus some
// slack): the rewrites then cost linear time overall, and replaced values do
// not pile up.
class Store {
public:
    std::vector<RegKey> Keys;

    // The store of the current user, brought up to date with the file.
    // Locked: the caller holds the writers' lock (a reader takes it shared
    // while it reads, so that it never sees a change half written).
    static Store& Current(bool Locked) {
        static Store store;
        std::string name = TRegistry::StoreFileName();
        if (store.FFileName != name) {
            store.FFileName = name;
            store.FValid = false;
        }
        store.Refresh(Locked);
        return store;
    }
    RegKey* Find(const std::string& Path) {
        auto it = FIndex.find(LowerCase(Path));
        return it == FIndex.end() ? nullptr : &Keys[it->second];
    }

    bool Exists(const std::string& Path) {
        if (Path.empty() || Find(Path)) return true;
        for (auto& k : Keys)
            if (IsBelow(k.Path, Path)) return true;
        return false;
    }

    // Adds the key and every missing ancestor; returns the key.
    RegKey& Create(const std::string& Path) {
        auto parts = PathParts(Path);
        for (std::size_t n = 1; n <= parts.size(); ++n) {
            std::string p = JoinParts(parts, n);
            if (!Find(p)) Add(p);
        }
        if (RegKey* k = Find(Path)) return *k;
        return Add(Path);  // the root, when it holds values
    }

    // Removes the key and every key below it.
    void Erase(const std::string& Path) {
        std::erase_if(Keys, [&](const RegKey& k) { return SameText(k.Path, Path) || IsBelow(k.Path, Path); });
        FIndex.clear();
        for (std::size_t i = 0; i < Keys.size(); ++i) FIndex.emplace(LowerCase(Keys[i].Path), i);
    }

    // Puts a change made to Keys in the file: appended lines (the key's line
    // first unless the file's last lines belong to that key already), or the
    // whole store when appending does not fit. The caller holds the lock.
    void SaveChange(const RegKey& Key, const RegValue* Value) {
        std::string lines;
        if (FLastKey != LowerCase(Key.Path)) lines = KeyLine(Key.Path);
        if (Value) lines += ValueLine(*Value);
        if (!FStamp.Exists || FAppended > FWholeSize + CompactSlack) return Save();
        if (!FEndsWithBreak) lines.insert(0, "\n");  // a file last written by hand
        Append(lines, Key.Path);
    }

    // Writes the whole store compactly. The caller holds the lock.
    void Save() {
        std::string text = "; Per-user registry of Zavolant programs. Keys are sections, values are\n"
                           "; name=s:text or name=i:number lines; %XX stands for a byte.\n";
        for (const auto& k : Keys) {
            text += KeyLine(k.Path);
            for (const auto& v : k.Values) text += ValueLine(v);
        }
        FValid = false;
        try {
            WriteFileAtomically(FFileName, text, 0600);
        } catch (const EInOutError& e) {
            StoreError(SCannotWriteStore, FFileName, e.Message());
        }
        struct stat st {};
        if (::stat(FFileName.c_str(), &st) != 0) return;  // read again next time
        FStamp = StampOf(st);
        FWholeSize = text.size();
        FAppended = 0;
        FEndsWithBreak = true;
        FLastKey = Keys.empty() ? std::string(NoKey) : LowerCase(Keys.back().Path);
        FValid = true;
    }

private:
    // A file of replaced values is rewritten once the appended lines exceed
    // its compact size by this much, so rewriting costs linear time overall.
    static constexpr std::size_t CompactSlack = 64 * 1024;
    // FLastKey when no key line was read yet: matches no lower-cased path.
    static constexpr const char* NoKey = "\n";

    RegKey& Add(const std::string& Path) {
        FIndex.emplace(LowerCase(Path), Keys.size());
        Keys.push_back(RegKey{Path, {}, {}});
        return Keys.back();
    }

    void Refresh(bool Locked) {
        struct stat st {};
        FileStamp now;
        const int err = ::stat(FFileName.c_str(), &st) == 0 ? 0 : errno;
        if (err == 0) now = StampOf(st);
        if (FValid && (err == 0 || err == ENOENT) && now == FStamp) return;
        std::optional<StoreLock> shared;
        if (!Locked) shared.emplace(FFileName, StoreLock::Shared);
        Read();
    }

    void Read() {
        FValid = false;
        Keys.clear();
        FIndex.clear();
        FLastKey = NoKey;
        FEndsWithBreak = true;
        FWholeSize = FAppended = 0;
        std::string bytes;
        try {
            if (!ReadFileBytes(FFileName, bytes)) {
                FStamp = FileStamp{};
                FValid = true;
                return;
            }
            struct stat st {};
            if (::stat(FFileName.c_str(), &st) != 0) return;
            FStamp = StampOf(st);
            Parse(TextOfFileBytes(bytes, FFileName));
        } catch (const EInOutError& e) {
            StoreError("Cannot read", FFileName, e.Message());
        }
        // A file that changed while it was read is read again next time.
        FValid = FStamp.Size == static_cast<off_t>(bytes.size());
        FEndsWithBreak = bytes.empty() || bytes.back() == '\n';
        FWholeSize = bytes.size();
    }

    // Appends Lines, the last of them values of the key KeyPath.
    void Append(const std::string& Lines, const std::string& KeyPath) {
        FValid = false;
        auto fail = [&](int Err, int Fd) {
            if (Fd >= 0) ::close(Fd);
            StoreError(SCannotWriteStore, FFileName, std::strerror(Err));
        };
        std::string target;
        try {
            target = WriteTarget(FFileName);
        } catch (const EInOutError& e) {
            StoreError(SCannotWriteStore, FFileName, e.Message());
        }
        int fd = ::open(target.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
        if (fd < 0) fail(errno, -1);
        struct stat st {};
        if (::fstat(fd, &st) != 0) fail(errno, fd);
        if (StampOf(st) != FStamp) {
            // Not the file that was read (replaced between the check and the
            // open, by a writer that ignores the lock): write it whole.
            ::close(fd);
            return Save();
        }
        const char* p = Lines.data();
        std::size_t left = Lines.size();
        while (left > 0) {
            ssize_t n = ::write(fd, p, left);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                // A line cut short would read as damage: the file goes back
                // to what it was.
                int err = n < 0 ? errno : ENOSPC;
                [[maybe_unused]] int ignored = ::ftruncate(fd, st.st_size);
                fail(err, fd);
            }
            p += n;
            left -= static_cast<std::size_t>(n);
        }
        if (::fsync(fd) != 0 || ::fstat(fd, &st) != 0) fail(errno, fd);
        ::close(fd);
        FStamp = StampOf(st);
        FAppended += Lines.size();
        FEndsWithBreak = true;
        FLastKey = LowerCase(KeyPath);
        FValid = true;
    }

    void Damaged(int Line, const std::string& Why) {
        throw ERegistryException("The registry store \"" + FFileName + "\" is damaged (line " +
                                 std::to_string(Line) + "): " + Why);
    }

    void Parse(const std::string& Text) {
        RegKey* current = nullptr;
        int lineNo = 0;
        for (auto& raw : SplitString(Text, '\n')) {
            ++lineNo;
            std::string line = raw;
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (Trim(line).empty() || line[0] == ';') continue;
            if (line.front() == '[') {
                if (line.size() < 3 || line.back() != ']' || line[1] != '\\') Damaged(lineNo, "bad key line");
                std::vector<std::string> parts;
                for (auto& p : PathParts(line.substr(2, line.size() - 3))) {
                    std::string part;
                    if (!Unescape(p, part) || part.find('\\') != std::string::npos) Damaged(lineNo, "bad key name");
                    parts.push_back(part);
                }
                current = &Create(JoinParts(parts, parts.size()));
                FLastKey = LowerCase(current->Path);
                continue;
            }
            if (!current) Damaged(lineNo, "a value outside any key");
            auto eq = line.find('=');
            if (eq == std::string::npos || line.size() < eq + 3 || line[eq + 2] != ':')
                Damaged(lineNo, "bad value line");
            RegValue v;
            std::string data = line.substr(eq + 3);
            if (!Unescape(line.substr(0, eq), v.Name)) Damaged(lineNo, "bad value name");
            switch (line[eq + 1]) {
                case 's':
                    v.Type = rdString;
                    if (!Unescape(data, v.Text)) Damaged(lineNo, "bad text");
                    break;
                case 'i': {
                    v.Type = rdInteger;
                    int n;
                    if (!TryStrToInt(data, n) || std::to_string(n) != data) Damaged(lineNo, "bad integer");
                    v.Text = data;
                    break;
                }
                default: Damaged(lineNo, "unknown value type");
            }
            current->Set(std::move(v));  // the last line of a name wins, as the last write did
        }
    }

    std::string FFileName;
    bool FValid = false;
    FileStamp FStamp;
    std::unordered_map<std::string, std::size_t> FIndex;  // lower-cased path -> index in Keys
    std::string FLastKey = NoKey;  // lower-cased path of the file's last key line
    bool FEndsWithBreak = true;
    std::size_t FWholeSize = 0;  // bytes when last read or written whole
    std::size_t FAppended = 0;   // bytes appended since
};

// The value of Reg's open key, in the store as it is now; nullptr when there
// is none (or no key is open).
const RegValue* FindValue(const TRegistry& Reg, const std::string& Name) {
    if (!Reg.HasOpenKey()) return nullptr;
    RegKey* key = Store::Current(false).Find(Reg.CurrentPath());
    return key ? key->Find(Name) : nullptr;
}

}  // namespace

// ---------------------------------------------------------------- TRegistry

std::string TRegistry::StoreFileName() { return ConfigHome() + "/Zavolant/registry"; }

TRegistry::TRegistry(std::uint32_t AAccess) : FAccess(AAccess) {}

TRegistry::~TRegistry() { CloseKey(); }

void TRegistry::SetRootKey(HKEY Value) {
    if (Value == FRootKey) return;
    CloseKey();
    FRootKey = Value;
}

std::string TRegistry::ResolvePath(const std::string& Key) const {
    std::string full = Key;
    if (FKeyOpen && (Key.empty() || Key[0] != '\\')) full = FCurrentPath + "\\" + Key;
    auto parts = PathParts(full);
    return JoinParts(parts, parts.size());
}

bool TRegistry::OpenAt(const std::string& Key, bool CanCreate, std::uint32_t KeyAccess) {
    if (FRootKey != HKEY_CURRENT_USER) return false;
    std::string path = ResolvePath(Key);
    if (!Store::Current(false).Exists(path)) {
        if (!CanCreate) return false;
        StoreLock lock(TRegistry::StoreFileName(), StoreLock::Exclusive);
        Store& store = Store::Current(true);
        if (!store.Exists(path)) store.SaveChange(store.Create(path), nullptr);
    }
    CloseKey();
    FKeyOpen = true;
    FKeyAccess = KeyAccess;
    FCurrentPath = path;
    return true;
}

bool TRegistry::OpenKey(const std::string& Key, bool CanCreate) { return OpenAt(Key, CanCreate, FAccess); }

bool TRegistry::OpenKeyReadOnly(const std::string& Key) { return OpenAt(Key, false, KEY_READ); }

void TRegistry::CloseKey() {
    FKeyOpen = false;
    FKeyAccess = 0;
    FCurrentPath.clear();
}

bool TRegistry::KeyExists(const std::string& Key) {
    if (FRootKey != HKEY_CURRENT_USER) return false;
    return Store::Current(false).Exists(ResolvePath(Key));
}

bool TRegistry::DeleteKey(const std::string& Key) {
    if (FRootKey != HKEY_CURRENT_USER) return false;
    std::string path = ResolvePath(Key);
    if (path.empty()) return false;  // the root stays
    StoreLock lock(TRegistry::StoreFileName(), StoreLock::Exclusive);
    Store& store = Store::Current(true);
    if (!store.Exists(path)) return false;
    store.Erase(path);
    store.Save();
    if (FKeyOpen && (SameText(FCurrentPath, path) || IsBelow(FCurrentPath, path))) CloseKey();
    return true;
}

void TRegistry::GetKeyNames(TStrings& Strings) {
    TStringsUpdate update(Strings);
    Strings.Clear();
    if (!FKeyOpen) return;
    TStringList seen;
    for (auto& k : Store::Current(false).Keys) {
        if (!IsBelow(k.Path, FCurrentPath)) continue;
        std::string rest = FCurrentPath.empty() ? k.Path : k.Path.substr(FCurrentPath.size() + 1);
        std::string child = rest.substr(0, rest.find('\\'));
        if (seen.IndexOf(child) < 0) {
            seen.Add(child);
            Strings.Add(child);
        }
    }
}

bool TRegistry::HasSubKeys() {
    TStringList names;
    GetKeyNames(names);
    return names.Count() > 0;
}

void TRegistry::GetValueNames(TStrings& Strings) {
    TStringsUpdate update(Strings);
    Strings.Clear();
    if (!FKeyOpen) return;
    if (RegKey* k = Store::Current(false).Find(FCurrentPath))
        for (auto& v : k->Values) Strings.Add(v.Name);
}

bool TRegistry::ValueExists(const std::string& Name) { return GetDataType(Name) != rdUnknown; }

TRegDataType TRegistry::GetDataType(const std::string& Name) {
    const RegValue* v = FindValue(*this, Name);
    return v ? v->Type : rdUnknown;
}

std::string TRegistry::ReadString(const std::string& Name) {
    const RegValue* v = FindValue(*this, Name);
    if (!v) return "";
    if (v->Type != rdString) throw ERegistryException(Format(SInvalidRegType, {Name}));
    return v->Text;
}

int TRegistry::ReadInteger(const std::string& Name) {
    const RegValue* v = FindValue(*this, Name);
    if (!v || v->Type != rdInteger) throw ERegistryException(Format(SInvalidRegType, {Name}));
    return StrToInt(v->Text);
}

void TRegistry::CheckWritable(const std::string& Name) const {
    if (!FKeyOpen) throw ERegistryException(Format(SRegSetDataFailed, {Name}) + ": no key is open");
    if ((FKeyAccess & KEY_SET_VALUE) == 0)
        throw ERegistryException(Format(SRegSetDataFailed, {Name}) + ": the key \"\\" + FCurrentPath +
                                 "\" is open for reading only");
}

void TRegistry::WriteValue(const std::string& Name, const std::string& Encoded) {
    // Encoded is "s:" or "i:" followed by the text.
    CheckWritable(Name);
    StoreLock lock(TRegistry::StoreFileName(), StoreLock::Exclusive);
    Store& store = Store::Current(true);
    RegKey& key = store.Create(FCurrentPath);  // also when another process deleted it meanwhile
    RegValue value{Name, Encoded[0] == 'i' ? rdInteger : rdString, Encoded.substr(2)};
    key.Set(value);
    store.SaveChange(key, &value);
}

void TRegistry::WriteString(const std::string& Name, const std::string& Value) { WriteValue(Name, "s:" + Value); }

void TRegistry::WriteInteger(const std::string& Name, int Value) { WriteValue(Name, "i:" + std::to_string(Value)); }

bool TRegistry::DeleteValue(const std::string& Name) {
    if (!FKeyOpen || (FKeyAccess & KEY_SET_VALUE) == 0) return false;
    StoreLock lock(TRegistry::StoreFileName(), StoreLock::Exclusive);
    Store& store = Store::Current(true);
    RegKey* key = store.Find(FCurrentPath);
    if (!key || !key->Erase(Name)) return false;
    store.Save();
    return true;
}

}  // namespace Zavolant::Rtl
