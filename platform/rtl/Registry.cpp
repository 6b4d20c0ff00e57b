#include "rtl/Registry.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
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

class Store {
public:
    std::string FileName = TRegistry::StoreFileName();
    std::vector<RegKey> Keys;

    Store() = default;
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;
    ~Store() {
        if (FLockFd >= 0) ::close(FLockFd);  // also drops the lock
    }

    // Loads the store; with ForChange it first takes the writers' lock, held
    // until the store object dies, so that concurrent changes do not undo
    // each other.
    void Load(bool ForChange) {
        if (ForChange) Lock();
        Keys.clear();
        FIndex.clear();
        std::string text;
        try {
            if (!ReadTextFile(FileName, text)) return;
        } catch (const EInOutError& e) {
            StoreError("Cannot read", FileName, e.Message());
        }
        Parse(text);
    }

    void Save() {
        std::string text = "; Per-user registry of Zavolant programs. Keys are sections, values are\n"
                           "; name=s:text or name=i:number lines; %XX stands for a byte.\n";
        for (const auto& k : Keys) {
            text += "[\\";
            auto parts = PathParts(k.Path);
            for (std::size_t i = 0; i < parts.size(); ++i) {
                if (i > 0) text += '\\';
                text += Escape(parts[i]);
            }
            text += "]\n";
            for (const auto& v : k.Values)
                text += Escape(v.Name) + (v.Type == rdInteger ? "=i:" : "=s:") + Escape(v.Text) + "\n";
        }
        try {
            WriteFileAtomically(FileName, text, 0600);
        } catch (const EInOutError& e) {
            StoreError(SCannotWriteStore, FileName, e.Message());
        }
    }

    RegKey* Find(const std::string& Path) {
        auto it = FIndex.find(LowerCase(Path));
        return it == FIndex.end() ? nullptr : &Keys[it->second];
    }

    // After keys were removed from Keys.
    void Reindex() {
        FIndex.clear();
        for (std::size_t i = 0; i < Keys.size(); ++i) FIndex.emplace(LowerCase(Keys[i].Path), i);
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

private:
    RegKey& Add(const std::string& Path) {
        FIndex.emplace(LowerCase(Path), Keys.size());
        Keys.push_back(RegKey{Path, {}});
        return Keys.back();
    }

    void Lock() {
        auto slash = FileName.rfind('/');
        std::string folder = slash == std::string::npos ? "." : FileName.substr(0, slash);
        MakeFolders(folder, FileName);
        std::string lock = FileName + ".lock";
        FLockFd = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (FLockFd < 0) StoreError(SCannotWriteStore, FileName, "cannot open \"" + lock + "\": " + std::strerror(errno));
        while (::flock(FLockFd, LOCK_EX) != 0) {
            if (errno != EINTR)
                StoreError(SCannotWriteStore, FileName, "cannot lock \"" + lock + "\": " + std::strerror(errno));
        }
    }

    void Damaged(int Line, const std::string& Why) {
        throw ERegistryException("The registry store \"" + FileName + "\" is damaged (line " + std::to_string(Line) +
                                 "): " + Why);
    }

    void Parse(const std::string& Text) {
        RegKey* current = nullptr;
        // Lower-cased "key path \n value name" -> position in its key's
        // values, so that a large store parses in linear time.
        std::unordered_map<std::string, std::size_t> valueIndex;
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
            auto [slot, added] =
                valueIndex.emplace(LowerCase(current->Path) + '\n' + LowerCase(v.Name), current->Values.size());
            if (added)
                current->Values.push_back(std::move(v));
            else
                current->Values[slot->second] = std::move(v);  // the last line of a name wins, as the last write did
        }
    }

    int FLockFd = -1;
    std::unordered_map<std::string, std::size_t> FIndex;  // lower-cased path -> index in Keys
};

RegValue* FindValue(RegKey* Key, const std::string& Name) {
    if (!Key) return nullptr;
    for (auto& v : Key->Values)
        if (SameText(v.Name, Name)) return &v;
    return nullptr;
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
    Store store;
    store.Load(false);
    if (!store.Exists(path)) {
        if (!CanCreate) return false;
        Store changing;
        changing.Load(true);
        if (!changing.Exists(path)) {
            changing.Create(path);
            changing.Save();
        }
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
    Store store;
    store.Load(false);
    return store.Exists(ResolvePath(Key));
}

bool TRegistry::DeleteKey(const std::string& Key) {
    if (FRootKey != HKEY_CURRENT_USER) return false;
    std::string path = ResolvePath(Key);
    if (path.empty()) return false;  // the root stays
    Store store;
    store.Load(true);
    if (!store.Exists(path)) return false;
    std::erase_if(store.Keys, [&](const RegKey& k) { return SameText(k.Path, path) || IsBelow(k.Path, path); });
    store.Reindex();
    store.Save();
    if (FKeyOpen && (SameText(FCurrentPath, path) || IsBelow(FCurrentPath, path))) CloseKey();
    return true;
}

void TRegistry::GetKeyNames(TStrings& Strings) {
    TStringsUpdate update(Strings);
    Strings.Clear();
    if (!FKeyOpen) return;
    Store store;
    store.Load(false);
    TStringList seen;
    for (auto& k : store.Keys) {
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
    Store store;
    store.Load(false);
    if (RegKey* k = store.Find(FCurrentPath))
        for (auto& v : k->Values) Strings.Add(v.Name);
}

bool TRegistry::ValueExists(const std::string& Name) { return GetDataType(Name) != rdUnknown; }

TRegDataType TRegistry::GetDataType(const std::string& Name) {
    if (!FKeyOpen) return rdUnknown;
    Store store;
    store.Load(false);
    RegValue* v = FindValue(store.Find(FCurrentPath), Name);
    return v ? v->Type : rdUnknown;
}

std::string TRegistry::ReadString(const std::string& Name) {
    if (!FKeyOpen) return "";
    Store store;
    store.Load(false);
    RegValue* v = FindValue(store.Find(FCurrentPath), Name);
    if (!v) return "";
    if (v->Type != rdString) throw ERegistryException(Format(SInvalidRegType, {Name}));
    return v->Text;
}

int TRegistry::ReadInteger(const std::string& Name) {
    RegValue* v = nullptr;
    Store store;
    if (FKeyOpen) {
        store.Load(false);
        v = FindValue(store.Find(FCurrentPath), Name);
    }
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
    Store store;
    store.Load(true);
    RegKey& key = store.Create(FCurrentPath);  // also when another process deleted it meanwhile
    RegValue value{Name, Encoded[0] == 'i' ? rdInteger : rdString, Encoded.substr(2)};
    if (RegValue* old = FindValue(&key, Name))
        *old = value;
    else
        key.Values.push_back(value);
    store.Save();
}

void TRegistry::WriteString(const std::string& Name, const std::string& Value) { WriteValue(Name, "s:" + Value); }

void TRegistry::WriteInteger(const std::string& Name, int Value) { WriteValue(Name, "i:" + std::to_string(Value)); }

bool TRegistry::DeleteValue(const std::string& Name) {
    if (!FKeyOpen || (FKeyAccess & KEY_SET_VALUE) == 0) return false;
    Store store;
    store.Load(true);
    RegKey* key = store.Find(FCurrentPath);
    if (!FindValue(key, Name)) return false;
    std::erase_if(key->Values, [&](const RegValue& v) { return SameText(v.Name, Name); });
    store.Save();
    return true;
}

}  // namespace Zavolant::Rtl
