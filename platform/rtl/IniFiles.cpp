#include "rtl/IniFiles.h"

#include <charconv>
#include <climits>

#include "rtl/SysUtils.h"

namespace Zavolant::Rtl {

ZV_IMPLEMENT_CLASS(TCustomIniFile, TObject)
ZV_IMPLEMENT_CLASS(TMemIniFile, TCustomIniFile)

namespace {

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
