/*
 * Parses INI text into sections and entries, answers lookups from memory and writes the result
 * back to the file. Loading splits the bytes into lines and parses them into FContent; SetOnDisk
 * then keeps a copy in FOnDisk with a fingerprint of the bytes. Lookups and edits work on
 * FContent. UpdateFile uses the fingerprint to notice a file that changed meanwhile, while
 * UpdateChangedSections compares FContent with FOnDisk and merges the differences into what the
 * file holds now. Both renew the copy after a successful write.
 */
#include "rtl/IniFiles.h"

#include <charconv>
#include <climits>

#include "rtl/SysUtils.h"

namespace Zavolant::Rtl {

ZV_IMPLEMENT_CLASS(TCustomIniFile, TObject)
ZV_IMPLEMENT_CLASS(TMemIniFile, TCustomIniFile)

namespace {

// CR LF ends one line, not two, so a, CR LF, CR LF, b gives a, an empty line and b. A line end at
// the close of the text adds no empty line after it.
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
    // from_chars takes a minus sign itself, so a second sign, as in --5 or $-5, has to be turned
    // away here.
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

// ---------------------------------------------------------------- sections

int TMemIniFile::Section::Find(const std::string& Ident) const {
    // The map is empty below SmallSection entries. The scan then returns the first match, just as
    // the map does for repeated keys.
    if (Keys.empty()) {
        for (std::size_t i = 0; i < Entries.size(); ++i)
            if (SameText(Entries[i].Name, Ident)) return static_cast<int>(i);
        return -1;
    }
    auto it = Keys.find(LowerCase(Ident));
    return it == Keys.end() ? -1 : static_cast<int>(it->second);
}

// The 16th entry builds the map from all the lines so far; from the 17th on, entries are added to
// it singly. The push comes first because the map takes its key from Entries.back().
void TMemIniFile::Section::Add(Entry E) {
    Entries.push_back(std::move(E));
    if (Entries.size() > SmallSection)
        Keys.emplace(LowerCase(Entries.back().Name), Entries.size() - 1);  // a repeated key keeps its first line
    else if (Entries.size() == SmallSection)
        Reindex();
}

// Positions after the erased entry shift down by one, so the map is rebuilt, and a later line with
// the same key becomes the one found. Going from 16 entries to 15 leaves the map empty and brings
// back the scan.
void TMemIniFile::Section::Erase(std::size_t Index) {
    Entries.erase(Entries.begin() + static_cast<std::ptrdiff_t>(Index));
    Reindex();
}

void TMemIniFile::Section::Reindex() {
    Keys.clear();
    if (Entries.size() < SmallSection) return;
    for (std::size_t i = 0; i < Entries.size(); ++i) Keys.emplace(LowerCase(Entries[i].Name), i);
}

int TMemIniFile::Content::Find(const std::string& Name) const {
    auto it = Index.find(LowerCase(Name));
    return it == Index.end() ? -1 : static_cast<int>(it->second);
}

// emplace offers the position a new section would get and changes nothing when the name is known,
// so one lookup serves both cases. Use the returned reference only until a section is added or
// erased, as the vector may then move its elements.
TMemIniFile::Section& TMemIniFile::Content::FindOrAdd(const std::string& Name) {
    auto [it, added] = Index.emplace(LowerCase(Name), Sections.size());
    if (added) Sections.push_back(Section{Name, {}, {}});
    return Sections[it->second];
}

void TMemIniFile::Content::Erase(std::size_t I) {
    Sections.erase(Sections.begin() + static_cast<std::ptrdiff_t>(I));
    Index.clear();
    for (std::size_t i = 0; i < Sections.size(); ++i) Index.emplace(LowerCase(Sections[i].Name), i);
}

void TMemIniFile::Content::Clear() {
    Sections.clear();
    Index.clear();
}

void TMemIniFile::Content::Load(const std::vector<std::string>& Lines) {
    Clear();
    Section* current = nullptr;
    for (const auto& raw : Lines) {
        std::string line = Trim(raw);
        if (line.empty() || line[0] == ';') continue;
        if (line.front() == '[' && line.back() == ']' && line.size() >= 2) {
            current = &FindOrAdd(Trim(line.substr(1, line.size() - 2)));
            continue;
        }
        if (!current) continue;
        auto eq = line.find('=');
        if (eq == std::string::npos)
            current->Add(Entry{line, std::string()});
        else
            current->Add(Entry{Trim(line.substr(0, eq)), Trim(line.substr(eq + 1))});
    }
}

// Load skips comments and blank lines, so the text written back no longer has them, and a key read
// without '=' gets one.
std::string TMemIniFile::Content::Text() const {
    std::string text;
    for (const auto& sec : Sections) {
        text += "[" + sec.Name + "]\n";
        for (const auto& e : sec.Entries) text += e.Name + "=" + e.Value + "\n";
        text += "\n";
    }
    return text;
}

// ---------------------------------------------------------------- TMemIniFile

TMemIniFile::TMemIniFile(const std::string& FileName) : TCustomIniFile(FileName) { LoadFromFile(); }

TMemIniFile::Fingerprint TMemIniFile::FingerprintOf(const std::string& Bytes) {
    return Fingerprint{Bytes.size(), std::hash<std::string>{}(Bytes)};
}

// FContent must already be what Bytes parses to. The fingerprint covers the raw bytes, so even an
// edited comment counts as a change for UpdateFile.
void TMemIniFile::SetOnDisk(const std::string& Bytes) {
    FOnDisk = FContent;
    FOnDiskFingerprint = FingerprintOf(Bytes);
}

void TMemIniFile::LoadFromFile() {
    FContent.Clear();
    std::string bytes;
    if (!FFileName.empty() && ReadFileBytes(FFileName, bytes)) FContent.Load(SplitLines(TextOfFileBytes(bytes, FFileName)));
    SetOnDisk(bytes);
}

void TMemIniFile::CheckWritable(const std::string& SectionName, const std::string& Ident,
                                const std::string& Value) const {
    auto refuse = [&](const std::string& Why) {
        throw EIniFileException("Cannot write [" + SectionName + "] " + Ident + " to \"" + FFileName + "\": " + Why);
    };
    // The length 3 is given because a plain C string would end at the NUL and leave it out of the
    // search.
    auto breaksLine = [](const std::string& S) { return S.find_first_of(std::string("\r\n\0", 3)) != std::string::npos; };
    if (breaksLine(SectionName)) refuse("the section name holds a line break or NUL");
    if (breaksLine(Ident)) refuse("the key holds a line break or NUL");
    if (breaksLine(Value)) refuse("the value holds a line break or NUL");
    if (Ident.find('=') != std::string::npos) refuse("the key holds '='");
    // Load trims a line before looking at its first character, so a blank before ';' would not
    // keep the key from being skipped.
    std::string key = Trim(Ident);
    if (!key.empty() && (key[0] == ';' || key[0] == '['))
        refuse("a key starting with ';' or '[' reads back as a comment or section");
}

std::string TMemIniFile::ReadString(const std::string& SectionName, const std::string& Ident,
                                    const std::string& Default) const {
    int s = FContent.Find(SectionName);
    if (s < 0) return Default;
    const Section& sec = FContent.Sections[static_cast<std::size_t>(s)];
    int e = sec.Find(Ident);
    return e < 0 ? Default : sec.Entries[static_cast<std::size_t>(e)].Value;
}

void TMemIniFile::WriteString(const std::string& SectionName, const std::string& Ident, const std::string& Value) {
    // Checked before FindOrAdd, so a refused write leaves no new empty section behind.
    CheckWritable(SectionName, Ident, Value);
    Section& sec = FContent.FindOrAdd(SectionName);
    int e = sec.Find(Ident);
    if (e < 0)
        sec.Add(Entry{Ident, Value});
    else
        sec.Entries[static_cast<std::size_t>(e)].Value = Value;
}

void TMemIniFile::ReadSection(const std::string& SectionName, TStrings& Strings) const {
    TStringsUpdate update(Strings);
    Strings.Clear();
    int s = FContent.Find(SectionName);
    if (s < 0) return;
    for (const auto& e : FContent.Sections[static_cast<std::size_t>(s)].Entries) Strings.Add(e.Name);
}

void TMemIniFile::ReadSections(TStrings& Strings) const {
    TStringsUpdate update(Strings);
    Strings.Clear();
    for (const auto& sec : FContent.Sections) Strings.Add(sec.Name);
}

void TMemIniFile::ReadSectionValues(const std::string& SectionName, TStrings& Strings) const {
    TStringsUpdate update(Strings);
    Strings.Clear();
    int s = FContent.Find(SectionName);
    if (s < 0) return;
    for (const auto& e : FContent.Sections[static_cast<std::size_t>(s)].Entries) Strings.Add(e.Name + "=" + e.Value);
}

void TMemIniFile::EraseSection(const std::string& SectionName) {
    int s = FContent.Find(SectionName);
    if (s >= 0) FContent.Erase(static_cast<std::size_t>(s));
}

// The section stays when its last key goes: HasSection is still true then, while SectionExists is
// false.
void TMemIniFile::DeleteKey(const std::string& SectionName, const std::string& Ident) {
    int s = FContent.Find(SectionName);
    if (s < 0) return;
    Section& sec = FContent.Sections[static_cast<std::size_t>(s)];
    int e = sec.Find(Ident);
    if (e >= 0) sec.Erase(static_cast<std::size_t>(e));
}

void TMemIniFile::CheckFileName() const {
    if (FFileName.empty()) throw EIniFileException("Cannot write a file without a name");
}

void TMemIniFile::UpdateFile() {
    CheckFileName();
    // Taken before the comparison and held past the write, so that no writer using the same lock
    // comes in between.
    TFileChangeLock lock(FFileName, 0600);
    if (FOnDiskFingerprint && FingerprintOf(lock.ReadBytes()) != *FOnDiskFingerprint)
        throw EIniFileChanged("Cannot write file \"" + FFileName +
                              "\": it was changed on disk since it was read; read it again to see the changes");
    const std::string text = FContent.Text();
    WriteFileAtomically(FFileName, text, 0600);
    lock.Written();
    SetOnDisk(text);
}

// A three-way merge of FOnDisk, FContent and the file as it is now. If this object edited section
// A while another writer edited B and added C, the result has this object's A and the other's B
// and C.
void TMemIniFile::UpdateChangedSections() {
    CheckFileName();
    TFileChangeLock lock(FFileName, 0600);
    Content merged;
    merged.Load(SplitLines(TextOfFileBytes(lock.ReadBytes(), FFileName)));
    // Erased here: erased there too. Edited here: put there as it is here;
    // added, or renamed (in letter case only), here: appended, as here.
    auto erase = [&merged](const std::string& Name) {
        if (int at = merged.Find(Name); at >= 0) merged.Erase(static_cast<std::size_t>(at));
    };
    for (const Section& was : FOnDisk.Sections)
        if (FContent.Find(was.Name) < 0) erase(was.Name);
    for (const Section& now : FContent.Sections) {
        int at = FOnDisk.Find(now.Name);
        const Section* was = at < 0 ? nullptr : &FOnDisk.Sections[static_cast<std::size_t>(at)];
        // Equal to the copy means untouched here, so the file's state stands, even if another
        // writer erased the section.
        if (was && *was == now) continue;
        // The name index ignores letter case, so without the erase FindOrAdd would find the old
        // section and keep its place instead of appending.
        if (was && was->Name != now.Name) erase(now.Name);
        merged.FindOrAdd(now.Name) = now;
    }
    const std::string text = merged.Text();
    WriteFileAtomically(FFileName, text, 0600);
    lock.Written();
    // Replaced after the write, so a failed one leaves the content and its pending changes as they
    // were; SetOnDisk then copies the merged content.
    FContent = std::move(merged);
    SetOnDisk(text);
}

void TMemIniFile::Rename(const std::string& FileName, bool Reload) {
    FFileName = FileName;
    if (Reload) {
        LoadFromFile();
        return;
    }
    // The content stays; what the new file holds now is what it is compared
    // with. A file that cannot be read gives nothing to compare with.
    FOnDisk.Clear();
    // Cleared first and set again last, so an EInOutError while reading leaves it unset.
    // UpdateFile then skips its comparison, and UpdateChangedSections, finding FOnDisk empty,
    // takes all sections held here as added.
    FOnDiskFingerprint.reset();
    try {
        std::string bytes;
        if (!FFileName.empty()) ReadFileBytes(FFileName, bytes);
        FOnDisk.Load(SplitLines(TextOfFileBytes(bytes, FFileName)));
        FOnDiskFingerprint = FingerprintOf(bytes);
    } catch (const EInOutError&) {
        FOnDisk.Clear();
    }
}

// FOnDisk is left alone, so a following UpdateChangedSections removes from the file the sections
// recorded there that were not put back.
void TMemIniFile::Clear() { FContent.Clear(); }

void TMemIniFile::GetStrings(TStrings& List) const {
    TStringsUpdate update(List);
    List.Clear();
    for (const auto& sec : FContent.Sections) {
        List.Add("[" + sec.Name + "]");
        for (const auto& e : sec.Entries) List.Add(e.Name + "=" + e.Value);
        List.Add("");
    }
}

// A string holding line breaks counts as several lines, as it would in a file. FOnDisk stays, so
// sections that differ from it count as changed.
void TMemIniFile::SetStrings(const TStrings& List) {
    std::vector<std::string> lines;
    for (int i = 0; i < List.Count(); ++i)
        for (auto& l : SplitLines(List.Strings(i))) lines.push_back(std::move(l));
    FContent.Load(lines);
}

}  // namespace Zavolant::Rtl
