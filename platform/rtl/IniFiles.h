#pragma once
// INI files held in memory: read whole at creation, changed in memory,
// written back whole by UpdateFile or section by section by
// UpdateChangedSections.
//
// Reading rules:
// - UTF-8; a leading byte-order mark is skipped. Bytes that do not form valid
//   UTF-8 are taken as Latin-1 characters (files of older 8-bit programs stay
//   readable); the text held in memory is always UTF-8.
// - A file holding a NUL byte is not text, and a folder, device or pipe is no
//   file to read: EIniFileException, naming the file.
// - Lines end with CR LF, LF or CR; each line is trimmed. Blank lines and lines
//   starting with ';' are skipped, as are lines before the first section.
// - "[name]" starts a section (name trimmed). A section name met again
//   continues the earlier section, so its keys join those already read.
// - Inside a section, "key=value" splits at the first '='; key and value are
//   trimmed. A line without '=' is a key with an empty value.
// - Section and key names compare without regard to ASCII letter case.
//   ReadString returns the first of several lines with the same key;
//   ReadSectionValues returns every line.
//
// Writing: "[name]", its "key=value" lines and a blank line per section go to
// a temporary file in the same folder, which is flushed to disk and renamed
// over the file, so readers see the old or the new file, never a part. A new
// file gets mode 0600 (connections files hold passwords); an existing one
// keeps its mode and owner. Symbolic links are followed only when they belong
// to the writing user (see rtl/Files.h).
// Several processes may write one file (two Administrators, a program and an
// Administrator): each write holds the file's change lock (TFileChangeLock)
// from reading the file on disk to replacing it, and compares with what this
// object last read or wrote, so that no writer silently undoes another's
// change. UpdateFile replaces the whole file and so is refused when the file
// changed meanwhile; UpdateChangedSections writes only what this object
// changed and keeps everything else as the file now holds it.
#include <cstddef>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "rtl/Classes.h"
#include "rtl/Exceptions.h"
#include "rtl/Files.h"

namespace Zavolant::Rtl {

// A whole-file write refused because the file changed on disk since this
// object read or wrote it; reading the file again (Rename with Reload) and
// repeating the changes is the way on.
ZAVOLANT_EXCEPTION(EIniFileChanged, EIniFileException);

class TCustomIniFile : public TObject {
    ZV_DECLARE_CLASS(TCustomIniFile)
public:
    explicit TCustomIniFile(std::string FileName) : FFileName(std::move(FileName)) {}
    const std::string& FileName() const { return FFileName; }

    virtual std::string ReadString(const std::string& Section, const std::string& Ident,
                                   const std::string& Default) const = 0;
    virtual void WriteString(const std::string& Section, const std::string& Ident, const std::string& Value) = 0;
    // Decimal or hexadecimal ("$1F", "0x1F"); Default when absent or not a number.
    int ReadInteger(const std::string& Section, const std::string& Ident, int Default) const;
    void WriteInteger(const std::string& Section, const std::string& Ident, int Value);
    // An integer: 0 is false, anything else true.
    bool ReadBool(const std::string& Section, const std::string& Ident, bool Default) const;
    void WriteBool(const std::string& Section, const std::string& Ident, bool Value);

    // Each clears Strings first.
    virtual void ReadSection(const std::string& Section, TStrings& Strings) const = 0;
    virtual void ReadSections(TStrings& Strings) const = 0;
    virtual void ReadSectionValues(const std::string& Section, TStrings& Strings) const = 0;
    virtual void EraseSection(const std::string& Section) = 0;
    virtual void DeleteKey(const std::string& Section, const std::string& Ident) = 0;
    virtual void UpdateFile() = 0;

    // True when the section holds at least one key (an empty section counts
    // as absent, as for alias lookups).
    bool SectionExists(const std::string& Section) const;
    bool ValueExists(const std::string& Section, const std::string& Ident) const;

protected:
    std::string FFileName;
};

class TMemIniFile : public TCustomIniFile {
    ZV_DECLARE_CLASS(TMemIniFile)
public:
    // Reads FileName whole; an empty name or a missing file gives an empty
    // object. EIniFileException when the file exists but cannot be read or is
    // not text.
    explicit TMemIniFile(const std::string& FileName);

    std::string ReadString(const std::string& Section, const std::string& Ident,
                           const std::string& Default) const override;
    // Replaces the value of the first line with that key, else appends a line
    // (and the section when missing). What could not be read back as the same
    // line raises EIniFileException and changes nothing: a line break or NUL
    // anywhere, '=' in the key, a key starting with ';' or '['. Outer blanks
    // are kept in memory but, as in any file, trimmed when it is read again.
    void WriteString(const std::string& Section, const std::string& Ident, const std::string& Value) override;
    void ReadSection(const std::string& Section, TStrings& Strings) const override;
    void ReadSections(TStrings& Strings) const override;
    // "key=value" lines in file order.
    void ReadSectionValues(const std::string& Section, TStrings& Strings) const override;
    void EraseSection(const std::string& Section) override;
    // Removes the first line with that key.
    void DeleteKey(const std::string& Section, const std::string& Ident) override;
    // Writes the whole content atomically, under the file's change lock.
    // EIniFileChanged when the file on disk is no longer what this object
    // last read or wrote (nothing is written then); EIniFileException names
    // the file on any other failure, and the file on disk is left as it was.
    void UpdateFile() override;
    // Writes the sections this object changed since it last read or wrote
    // the file (added, edited, renamed or erased ones): under the file's
    // change lock it reads the file anew, puts those sections in (an erased
    // one is removed, a new one appended) and writes the result, which then
    // becomes this object's content. Sections it did not change keep what the
    // file holds now, so changes of another writer in between are kept; of a
    // section both changed, this object's version wins. The file is written
    // (or created) also when nothing changed. EIniFileException as UpdateFile.
    void UpdateChangedSections();

    // Switches to another file name; with Reload the content is read from it
    // (a missing file gives an empty object), else the content is kept and
    // counts as changed against what that file holds now (so UpdateFile and
    // UpdateChangedSections both give the file exactly this content).
    void Rename(const std::string& FileName, bool Reload);
    void Clear();
    // The content as the lines UpdateFile would write.
    void GetStrings(TStrings& List) const;
    // Replaces the content with the given lines, read as a file would be.
    void SetStrings(const TStrings& List);
    // Whether the section is present at all, also without keys.
    bool HasSection(const std::string& Section) const { return FContent.Find(Section) >= 0; }

private:
    struct Entry {
        std::string Name;
        std::string Value;
        bool operator==(const Entry&) const = default;
    };
    struct Section {
        std::string Name;
        std::vector<Entry> Entries;
        // Lower-cased key -> its first entry, so that filling a section with
        // many keys stays linear; kept from SmallSection entries on (below,
        // a look through the few lines is cheaper than the map).
        std::unordered_map<std::string, std::size_t> Keys;
        static constexpr std::size_t SmallSection = 16;

        int Find(const std::string& Ident) const;
        void Add(Entry E);
        void Erase(std::size_t Index);
        void Reindex();
        bool operator==(const Section& Other) const { return Name == Other.Name && Entries == Other.Entries; }
    };
    // The sections in file order, with an index by lower-cased name so that
    // loading a file of many sections stays linear.
    struct Content {
        std::vector<Section> Sections;
        std::unordered_map<std::string, std::size_t> Index;

        int Find(const std::string& Name) const;
        Section& FindOrAdd(const std::string& Name);
        void Erase(std::size_t I);
        void Clear();
        void Load(const std::vector<std::string>& Lines);
        std::string Text() const;
    };
    // Size and hash of a file's bytes, to tell whether it changed.
    struct Fingerprint {
        std::size_t Size = 0;
        std::size_t Hash = 0;
        bool operator==(const Fingerprint&) const = default;
    };
    static Fingerprint FingerprintOf(const std::string& Bytes);

    void CheckWritable(const std::string& SectionName, const std::string& Ident, const std::string& Value) const;
    void LoadFromFile();
    // Makes Bytes (the file as read or written) what the file holds.
    void SetOnDisk(const std::string& Bytes);
    void CheckFileName() const;

    Content FContent;
    // What the file held when this object last read or wrote it; unknown
    // (nullopt) after a Rename to a file that could not be read.
    Content FOnDisk;
    std::optional<Fingerprint> FOnDiskFingerprint;
};

}  // namespace Zavolant::Rtl
