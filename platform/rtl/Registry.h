#pragma once
// The per-user registry (HKEY_CURRENT_USER), kept in one store file:
// $XDG_CONFIG_HOME/Zavolant/registry (~/.config when XDG_CONFIG_HOME is unset,
// empty or not absolute). The folder is made with mode 0700, the file with
// 0600.
//
// Keys are backslash paths compared without regard to ASCII letter case; a
// key can exist without values. Values are typed: strings and integers.
// Every operation sees the store as it is on disk: a process keeps what it
// read and reads the file again whenever it changed (its size, its times or,
// replaced, its identity). Every change reaches the file at once, under an
// advisory lock on "registry.lock" beside it, so another process sees what
// one wrote as soon as the call returns: a new key or value is appended as a
// line (and flushed to disk), which keeps a run of writes linear; a deletion
// rewrites the store atomically (temporary file + rename), as does a write
// once the appended lines outgrow the store's compact size.
//
// Store format: an INI text with one section per key ("[\SOFTWARE\Zavolant]")
// and one line per value, "name=s:text" or "name=i:123"; a key may have more
// than one section and a value more than one line: the last line wins. Bytes
// of names and texts that would break a line ('%', '=', '[', ']', ';', '\',
// controls) or that are not well-formed UTF-8 are written as %XX, so any
// bytes round-trip.
#include <cstdint>
#include <string>

#include "rtl/Classes.h"
#include "rtl/Exceptions.h"

namespace Zavolant::Rtl {

using HKEY = std::uint32_t;
inline constexpr HKEY HKEY_CLASSES_ROOT = 0x80000000u;
inline constexpr HKEY HKEY_CURRENT_USER = 0x80000001u;
inline constexpr HKEY HKEY_LOCAL_MACHINE = 0x80000002u;
inline constexpr HKEY HKEY_USERS = 0x80000003u;

inline constexpr std::uint32_t KEY_QUERY_VALUE = 0x0001;
inline constexpr std::uint32_t KEY_SET_VALUE = 0x0002;
inline constexpr std::uint32_t KEY_CREATE_SUB_KEY = 0x0004;
inline constexpr std::uint32_t KEY_ENUMERATE_SUB_KEYS = 0x0008;
inline constexpr std::uint32_t KEY_NOTIFY = 0x0010;
inline constexpr std::uint32_t KEY_READ = 0x20019;
inline constexpr std::uint32_t KEY_WRITE = 0x20006;
inline constexpr std::uint32_t KEY_ALL_ACCESS = 0xF003F;

enum TRegDataType { rdUnknown, rdString, rdExpandString, rdInteger, rdBinary };

class TRegistry : public TObject {
    ZV_DECLARE_CLASS(TRegistry)
public:
    explicit TRegistry(std::uint32_t AAccess = KEY_ALL_ACCESS);
    ~TRegistry() override;

    // Only HKEY_CURRENT_USER holds keys; opening under another root fails.
    HKEY RootKey() const { return FRootKey; }
    void SetRootKey(HKEY Value);
    // Access used by the next OpenKey.
    std::uint32_t Access() const { return FAccess; }
    void SetAccess(std::uint32_t Value) { FAccess = Value; }

    // A key starting with '\' is taken from the root, otherwise from the open
    // key. Returns false when the key is missing and CanCreate is false.
    // ERegistryException when the store cannot be read or written.
    bool OpenKey(const std::string& Key, bool CanCreate);
    // Opens an existing key for reading only; writes through it then raise
    // ERegistryException.
    bool OpenKeyReadOnly(const std::string& Key);
    void CloseKey();
    bool HasOpenKey() const { return FKeyOpen; }
    // Path of the open key without the leading '\'; "" for the root.
    const std::string& CurrentPath() const { return FCurrentPath; }

    bool KeyExists(const std::string& Key);
    // Deletes the key with all its subkeys; false when it does not exist.
    bool DeleteKey(const std::string& Key);
    // Names of the subkeys / values of the open key.
    void GetKeyNames(TStrings& Strings);
    void GetValueNames(TStrings& Strings);
    bool HasSubKeys();

    bool ValueExists(const std::string& Name);
    TRegDataType GetDataType(const std::string& Name);
    // A missing value reads as ""; a value of another type raises
    // ERegistryException.
    std::string ReadString(const std::string& Name);
    void WriteString(const std::string& Name, const std::string& Value);
    // A missing value or one of another type raises ERegistryException.
    int ReadInteger(const std::string& Name);
    void WriteInteger(const std::string& Name, int Value);
    bool ReadBool(const std::string& Name) { return ReadInteger(Name) != 0; }
    void WriteBool(const std::string& Name, bool Value) { WriteInteger(Name, Value ? 1 : 0); }
    bool DeleteValue(const std::string& Name);

    // The store file of the current user.
    static std::string StoreFileName();

private:
    std::string ResolvePath(const std::string& Key) const;
    bool OpenAt(const std::string& Key, bool CanCreate, std::uint32_t KeyAccess);
    void CheckWritable(const std::string& Name) const;
    void WriteValue(const std::string& Name, const std::string& Encoded);

    HKEY FRootKey = HKEY_CURRENT_USER;
    std::uint32_t FAccess;
    bool FKeyOpen = false;
    std::uint32_t FKeyAccess = 0;
    std::string FCurrentPath;
};

}  // namespace Zavolant::Rtl
