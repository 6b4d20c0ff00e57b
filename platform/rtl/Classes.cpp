/*
 * Implements a list of strings with an object beside each, and a vector-backed version of it that
 * can sort, handle duplicates and report changes. The base class builds searching, name and value
 * pairs, and line and delimited text on Get, GetObject, InsertObject, Delete and Clear, which the
 * vector-backed list supplies. Updates nest through a counter: within the outermost BeginUpdate
 * and EndUpdate, the vector-backed list sends OnChanging at the first edit only and holds OnChange
 * until the end. A sorted list is searched by halving, so edits that could break its order raise
 * or are ignored. The free functions at the end split and join separated text, including semicolon
 * lists whose names may be quoted.
 */
#include "rtl/Classes.h"

#include "rtl/RtlConsts.h"
#include "rtl/SysUtils.h"

namespace Zavolant::Rtl {

ZV_IMPLEMENT_CLASS(TStrings, TObject)
ZV_IMPLEMENT_CLASS(TStringList, TStrings)

namespace {
const char* const SDuplicateString = "String list does not allow duplicates";
const char* const SSortedListError = "Operation not allowed on sorted list";

// Control characters such as tabs and line breaks count as blanks too. Without the cast, bytes
// from 0x80 up would be negative where char is signed, and would count as blanks as well.
bool IsBlank(char c) { return static_cast<unsigned char>(c) <= ' '; }
}  // namespace

// ---------------------------------------------------------------- TStrings

void TStrings::Error(const std::string& Msg) { throw EStringListError(Msg); }

// Limit itself is out of range. Callers pass Count() to reach an existing line, and Count() + 1
// where the position after the last line is allowed.
void TStrings::CheckIndex(int Index, int Limit) const {
    if (Index < 0 || Index >= Limit) Error(StringReplace(SListIndexError, "%d", IntToStr(Index)));
}

// The general way to replace a line, by removing it and inserting the new one at the same index.
// The object is fetched first because it can no longer be read from the list after Delete.
void TStrings::Put(int Index, const std::string& S) {
    TObject* obj = GetObject(Index);
    TStringsUpdate update(*this);
    Delete(Index);
    InsertObject(Index, S, obj);
}

void TStrings::Exchange(int Index1, int Index2) {
    TStringsUpdate update(*this);
    // Both lines and both objects are read before the first write; otherwise the Put at Index1
    // would destroy what Index2 has to receive.
    std::string s1 = Get(Index1), s2 = Get(Index2);
    TObject* o1 = GetObject(Index1);
    TObject* o2 = GetObject(Index2);
    Put(Index1, s2);
    PutObject(Index1, o2);
    Put(Index2, s1);
    PutObject(Index2, o1);
}

int TStrings::AddObject(const std::string& S, TObject* AObject) {
    int index = Count();
    InsertObject(index, S, AObject);
    return index;
}

void TStrings::Move(int CurIndex, int NewIndex) {
    if (CurIndex == NewIndex) return;
    TStringsUpdate update(*this);
    std::string s = Get(CurIndex);
    TObject* obj = GetObject(CurIndex);
    // Checked before Delete, so that a bad NewIndex raises while the line is still in the list.
    // NewIndex is the position in the finished list: moving 0 to 2 in a, b, c gives b, c, a.
    CheckIndex(NewIndex, Count());
    Delete(CurIndex);
    InsertObject(NewIndex, s, obj);
}

int TStrings::IndexOf(const std::string& S) const {
    for (int i = 0, n = Count(); i < n; ++i)
        if (CompareStrings(Get(i), S) == 0) return i;
    return -1;
}

int TStrings::IndexOfObject(const TObject* AObject) const {
    for (int i = 0, n = Count(); i < n; ++i)
        if (GetObject(i) == AObject) return i;
    return -1;
}

void TStrings::AddStrings(const TStrings& Source) {
    // Adding a list to itself works from a copy, since the list grows while it is read, and in a
    // sorted list each insertion could shift the lines still to come.
    if (&Source == this) {
        std::vector<std::pair<std::string, TObject*>> copy;
        for (int i = 0; i < Source.Count(); ++i) copy.emplace_back(Source.Get(i), Source.GetObject(i));
        TStringsUpdate update(*this);
        for (auto& [s, o] : copy) AddObject(s, o);
        return;
    }
    TStringsUpdate update(*this);
    for (int i = 0, n = Source.Count(); i < n; ++i) AddObject(Source.Get(i), Source.GetObject(i));
}

void TStrings::Assign(const TStrings& Source) {
    // Assigning a list to itself must stop here, because Clear would empty the source.
    if (&Source == this) return;
    TStringsUpdate update(*this);
    Clear();
    FNameValueSeparator = Source.FNameValueSeparator;
    FDelimiter = Source.FDelimiter;
    FQuoteChar = Source.FQuoteChar;
    FStrictDelimiter = Source.FStrictDelimiter;
    // The lines go in through the target's own AddObject, so a sorted target puts them in its own
    // order and applies its own rule for duplicates.
    AddStrings(Source);
}

// Compares the lines exactly, not through CompareStrings, so a difference in letter case counts.
// Objects are not compared.
bool TStrings::Equals(const TStrings& Other) const {
    int n = Count();
    if (n != Other.Count()) return false;
    for (int i = 0; i < n; ++i)
        if (Get(i) != Other.Get(i)) return false;
    return true;
}

std::vector<std::string> TStrings::ToVector() const {
    std::vector<std::string> result;
    result.reserve(static_cast<std::size_t>(Count()));
    for (int i = 0, n = Count(); i < n; ++i) result.push_back(Get(i));
    return result;
}

std::string TStrings::Names(int Index) const {
    std::string s = Get(Index);
    // The first separator divides the line: with '=', the line a=b=c has the name a and the value
    // b=c. A line without a separator has an empty name and an empty value.
    auto p = s.find(FNameValueSeparator);
    return p == std::string::npos ? std::string() : s.substr(0, p);
}

std::string TStrings::ValueFromIndex(int Index) const {
    std::string s = Get(Index);
    auto p = s.find(FNameValueSeparator);
    return p == std::string::npos ? std::string() : s.substr(p + 1);
}

void TStrings::SetValueFromIndex(int Index, const std::string& Value) {
    // An empty value removes the whole line, as it does in SetValues.
    if (Value.empty()) {
        Delete(Index);
        return;
    }
    std::string s = Get(Index);
    auto p = s.find(FNameValueSeparator);
    // A line without a separator is taken whole as the name, so setting red on the line Color
    // gives Color=red.
    std::string name = p == std::string::npos ? s : s.substr(0, p);
    Put(Index, name + FNameValueSeparator + Value);
}

int TStrings::IndexOfName(const std::string& Name) const {
    for (int i = 0, n = Count(); i < n; ++i) {
        std::string s = Get(i);
        auto p = s.find(FNameValueSeparator);
        // Lines without a separator are passed over: a bare line Color is not found under the name
        // Color.
        if (p != std::string::npos && CompareStrings(s.substr(0, p), Name) == 0) return i;
    }
    return -1;
}

// An empty result does not tell a missing name from an empty value; IndexOfName does.
std::string TStrings::Values(const std::string& Name) const {
    int i = IndexOfName(Name);
    return i < 0 ? std::string() : ValueFromIndex(i);
}

void TStrings::SetValues(const std::string& Name, const std::string& Value) {
    int i = IndexOfName(Name);
    if (!Value.empty()) {
        std::string line = Name + FNameValueSeparator + Value;
        if (i < 0)
            Add(line);
        else
            Put(i, line);
    } else if (i >= 0) {
        Delete(i);
    }
}

std::string TStrings::Text() const {
    std::string result;
    for (int i = 0, n = Count(); i < n; ++i) {
        result += Get(i);
        // The last line gets its line break too. That lets SetText read back a list whose last
        // line is empty with the same number of lines.
        result += "\r\n";
    }
    return result;
}

void TStrings::SetText(const std::string& Value) {
    TStringsUpdate update(*this);
    Clear();
    std::size_t start = 0, n = Value.size();
    // CR LF, a lone CR and a lone LF each end one line. A break at the very end adds no empty
    // line: a, LF, LF, b, LF gives a, an empty line and b.
    while (start < n) {
        std::size_t p = start;
        while (p < n && Value[p] != '\r' && Value[p] != '\n') ++p;
        Add(Value.substr(start, p - start));
        if (p < n && Value[p] == '\r') {
            ++p;
            if (p < n && Value[p] == '\n') ++p;
        } else if (p < n) {
            ++p;  // a lone LF
        }
        start = p;
    }
}

std::string TStrings::GetDelimited(char Delim, char Quote, bool Strict) const {
    int n = Count();
    // A single empty line is written as two quotes, because empty text would read back as no lines
    // at all.
    if (n == 1 && Get(0).empty()) return std::string(2, Quote);
    std::string result;
    for (int i = 0; i < n; ++i) {
        std::string s = Get(i);
        bool quote = false;
        for (char c : s)
            if (c == Quote || c == Delim || (!Strict && IsBlank(c)) || c == '\0') {
                quote = true;
                break;
            }
        // Quotes inside the item are doubled, so a"b is written as "a""b" and SetDelimited can
        // tell them from the closing quote.
        if (quote) {
            std::string q(1, Quote);
            for (char c : s) {
                q += c;
                if (c == Quote) q += c;
            }
            q += Quote;
            s = std::move(q);
        }
        if (i > 0) result += Delim;
        result += s;
    }
    return result;
}

void TStrings::SetDelimited(const std::string& Value, char Delim, char Quote, bool Strict) {
    TStringsUpdate update(*this);
    Clear();
    const std::size_t n = Value.size();
    std::size_t p = 0;
    // Unless Strict is set, blanks around items are dropped and a blank ends an unquoted item, so
    // with a comma as the delimiter "a b,c" gives a, b and c.
    auto skipBlanks = [&] {
        if (!Strict)
            while (p < n && IsBlank(Value[p])) ++p;
    };
    skipBlanks();
    while (p < n) {
        std::string s;
        // A quote opens a quoted item only as its first character; further on in an unquoted item
        // it is ordinary text.
        if (Value[p] == Quote) {
            // Quoted item: a doubled quote stands for one; an unclosed quote
            // takes the rest of the text.
            ++p;
            while (p < n) {
                if (Value[p] == Quote) {
                    if (p + 1 < n && Value[p + 1] == Quote) {
                        s += Quote;
                        p += 2;
                        continue;
                    }
                    ++p;
                    break;
                }
                s += Value[p++];
            }
        } else {
            std::size_t start = p;
            while (p < n && Value[p] != Delim && (Strict || !IsBlank(Value[p]))) ++p;
            s = Value.substr(start, p - start);
        }
        Add(s);
        skipBlanks();
        if (p < n && Value[p] == Delim) {
            // A delimiter at the very end stands for one more, empty item: "a," gives a and an
            // empty line. It is added here because the loop ends before it could read that item.
            if (p + 1 == n) Add(std::string());
            ++p;
            skipBlanks();
        }
    }
}

// The comma and the double quote are fixed, so this form does not depend on the delimiter settings
// of the list.
std::string TStrings::CommaText() const { return GetDelimited(',', '"', false); }
void TStrings::SetCommaText(const std::string& Value) { SetDelimited(Value, ',', '"', false); }
std::string TStrings::DelimitedText() const { return GetDelimited(FDelimiter, FQuoteChar, FStrictDelimiter); }
void TStrings::SetDelimitedText(const std::string& Value) {
    SetDelimited(Value, FDelimiter, FQuoteChar, FStrictDelimiter);
}

void TStrings::BeginUpdate() {
    // Only the outermost call reports the start of an update; nested ones just raise the count.
    if (FUpdateCount == 0) SetUpdateState(true);
    ++FUpdateCount;
}

void TStrings::EndUpdate() {
    // An EndUpdate without a matching BeginUpdate is ignored, which keeps the count from going
    // negative.
    if (FUpdateCount <= 0) return;
    --FUpdateCount;
    // The count is already 0 here, so edits made by an OnChange handler are reported at once, as
    // outside an update.
    if (FUpdateCount == 0) SetUpdateState(false);
}

int TStrings::CompareStrings(const std::string& S1, const std::string& S2) const { return CompareText(S1, S2); }

// ---------------------------------------------------------------- TStringList

TStringList::TStringList(std::initializer_list<std::string> Lines) {
    for (const auto& s : Lines) Add(s);
}

TStringList::~TStringList() {
    // The handlers go first, so that nothing done while the objects are being freed can reach them
    // through this list.
    OnChange = nullptr;
    OnChanging = nullptr;
    if (FOwnsObjects)
        for (auto& item : FItems) delete item.Object;
}

void TStringList::Changing() {
    if (UpdateCount() == 0) {
        if (OnChanging) OnChanging(this);
        return;
    }
    // Within an update only the first edit sends OnChanging, before the list is altered.
    if (!FChangingSent) {
        FChangingSent = true;
        if (OnChanging) OnChanging(this);
    }
}

void TStringList::Changed() {
    if (UpdateCount() == 0) {
        if (OnChange) OnChange(this);
        return;
    }
    FChangedInUpdate = true;
}

void TStringList::SetUpdateState(bool Updating) {
    if (Updating) {
        FChangingSent = false;
        FChangedInUpdate = false;
        return;
    }
    // The flags are cleared before OnChange runs, since the handler may open an update of its own.
    // An update without a change sends no OnChange.
    bool changed = FChangedInUpdate;
    FChangingSent = false;
    FChangedInUpdate = false;
    if (changed && OnChange) OnChange(this);
}

std::string TStringList::Get(int Index) const {
    CheckIndex(Index, Count());
    return FItems[static_cast<std::size_t>(Index)].S;
}

TObject* TStringList::GetObject(int Index) const {
    CheckIndex(Index, Count());
    return FItems[static_cast<std::size_t>(Index)].Object;
}

void TStringList::Put(int Index, const std::string& S) {
    // Replacing a line in place could break the order that Find depends on.
    if (FSorted) Error(SSortedListError);
    CheckIndex(Index, Count());
    Changing();
    FItems[static_cast<std::size_t>(Index)].S = S;
    Changed();
}

// Allowed on a sorted list too, since objects play no part in the order.
void TStringList::PutObject(int Index, TObject* AObject) {
    CheckIndex(Index, Count());
    Changing();
    FItems[static_cast<std::size_t>(Index)].Object = AObject;
    Changed();
}

int TStringList::AddObject(const std::string& S, TObject* AObject) {
    int index;
    if (!FSorted) {
        index = Count();
    } else if (Find(S, index)) {
        switch (FDuplicates) {
            // The index of the line already there is returned, and AObject is not stored.
            case dupIgnore: return index;
            case dupError: Error(SDuplicateString);
            case dupAccept: break;
        }
    }
    InsertItem(index, S, AObject);
    return index;
}

void TStringList::InsertObject(int Index, const std::string& S, TObject* AObject) {
    if (FSorted) Error(SSortedListError);
    // An index equal to Count() is valid and appends.
    CheckIndex(Index, Count() + 1);
    InsertItem(Index, S, AObject);
}

void TStringList::InsertItem(int Index, const std::string& S, TObject* AObject) {
    Changing();
    FItems.insert(FItems.begin() + Index, Item{S, AObject});
    Changed();
}

void TStringList::Delete(int Index) {
    CheckIndex(Index, Count());
    Changing();
    TObject* obj = FItems[static_cast<std::size_t>(Index)].Object;
    FItems.erase(FItems.begin() + Index);
    // Freed after the line has left the list, so a destructor that looks at the list no longer
    // finds the object there.
    if (FOwnsObjects) delete obj;
    Changed();
}

void TStringList::Clear() {
    if (FItems.empty()) return;
    Changing();
    std::vector<Item> items;
    // The lines are moved out before any object is freed, so a destructor that looks at the list
    // finds it empty. A list that is already empty returns above without sending events.
    items.swap(FItems);
    if (FOwnsObjects)
        for (auto& item : items) delete item.Object;
    Changed();
}

void TStringList::Exchange(int Index1, int Index2) {
    CheckIndex(Index1, Count());
    CheckIndex(Index2, Count());
    Changing();
    std::swap(FItems[static_cast<std::size_t>(Index1)], FItems[static_cast<std::size_t>(Index2)]);
    Changed();
}

int TStringList::IndexOf(const std::string& S) const {
    // Halving needs sorted lines, so an unsorted list is searched from the start.
    if (!FSorted) return TStrings::IndexOf(S);
    int index;
    return Find(S, index) ? index : -1;
}

// Finds the first line not less than S and reports whether it equals S. Index is set either way:
// looking for c in b, d gives index 1 and false, the place to insert c. Among equal lines it is
// the first one. The lines must be in CompareStrings order.
bool TStringList::Find(const std::string& S, int& Index) const {
    int lo = 0, hi = Count();
    while (lo < hi) {
        int mid = lo + (hi - lo) / 2;
        if (CompareStrings(FItems[static_cast<std::size_t>(mid)].S, S) < 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    Index = lo;
    return lo < Count() && CompareStrings(FItems[static_cast<std::size_t>(lo)].S, S) == 0;
}

void TStringList::SortItems(const std::function<int(TStringList&, int, int)>& Compare) {
    if (FItems.size() < 2) return;
    Changing();
    // Sort a permutation so that Compare sees the list as it stands; stable,
    // so equal lines keep their order.
    std::vector<int> order(FItems.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int>(i);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return Compare(*this, a, b) < 0; });
    std::vector<Item> sorted;
    sorted.reserve(FItems.size());
    // Lines are moved only once the order is complete. If Compare raises, the list still holds its
    // lines in the old order.
    for (int i : order) sorted.push_back(std::move(FItems[static_cast<std::size_t>(i)]));
    FItems.swap(sorted);
    Changed();
}

void TStringList::Sort() {
    SortItems([](TStringList& list, int a, int b) {
        return list.CompareStrings(list.FItems[static_cast<std::size_t>(a)].S, list.FItems[static_cast<std::size_t>(b)].S);
    });
}

void TStringList::CustomSort(const std::function<int(TStringList&, int, int)>& Compare) {
    // A sorted list ignores the call, because any other order would make Find miss lines.
    if (!FSorted) SortItems(Compare);
}

void TStringList::SetSorted(bool Value) {
    if (FSorted == Value) return;
    // Sorting comes before the flag is set, so Find never runs on lines not yet in order.
    // Duplicates already in the list stay, and clearing the flag leaves the lines where they are.
    if (Value) Sort();
    FSorted = Value;
}

void TStringList::SetCaseSensitive(bool Value) {
    if (FCaseSensitive == Value) return;
    FCaseSensitive = Value;
    // The order depends on the letter case rule, so a sorted list has to be put in order again
    // before Find can be used.
    if (FSorted) Sort();
}

int TStringList::CompareStrings(const std::string& S1, const std::string& S2) const {
    return FCaseSensitive ? CompareStr(S1, S2) : CompareText(S1, S2);
}

// ---------------------------------------------------------------- helpers

std::vector<std::string> SplitString(const std::string& Text, char Separator) {
    std::vector<std::string> result;
    // Empty text gives no parts, whereas a text of just one separator gives two empty ones.
    if (Text.empty()) return result;
    std::size_t start = 0;
    for (;;) {
        auto p = Text.find(Separator, start);
        if (p == std::string::npos) {
            result.push_back(Text.substr(start));
            break;
        }
        result.push_back(Text.substr(start, p - start));
        start = p + 1;
    }
    return result;
}

void SplitString(const std::string& Text, char Separator, TStrings& List) {
    TStringsUpdate update(List);
    List.Clear();
    for (auto& s : SplitString(Text, Separator)) List.Add(s);
}

std::vector<std::string> SplitFieldList(std::string_view List) {
    std::vector<std::string> names;
    if (List.empty()) return names;
    for (std::size_t at = 0;;) {
        // Spaces before an opening quote are skipped. In an unquoted entry they stay part of the
        // name, because the text is taken from at, not from start.
        const std::size_t start = List.find_first_not_of(' ', at);
        std::size_t end;
        if (start != std::string_view::npos && List[start] == '"') {
            std::string name;
            std::size_t i = start + 1;
            for (; i < List.size(); ++i) {
                // Only a quote not followed by another one closes the name. Without a closing
                // quote, the name takes the rest of the list.
                if (List[i] == '"' && (i + 1 >= List.size() || List[i + 1] != '"')) break;
                if (List[i] == '"') ++i;  // a doubled quote is one
                name += List[i];
            }
            names.push_back(std::move(name));
            // The search starts at the closing quote, so semicolons inside the name do not split
            // it, and text between that quote and the next semicolon is dropped.
            end = List.find(';', i);
        } else {
            end = List.find(';', at);
            names.emplace_back(List.substr(at, end == std::string_view::npos ? end : end - at));
        }
        if (end == std::string_view::npos) return names;
        at = end + 1;
    }
}

void SplitFieldList(std::string_view List, TStrings& Names) {
    Names.Clear();
    for (auto& name : SplitFieldList(List)) Names.Add(name);
}

std::string FieldListEntry(std::string_view Name) {
    const std::size_t first = Name.find_first_not_of(' ');
    // Quotes are added only where SplitFieldList would misread the plain name: when it contains a
    // semicolon, or starts with a quote after any spaces. A quote further in, as in a"b, needs
    // none.
    if (Name.find(';') == std::string_view::npos && (first == Name.npos || Name[first] != '"'))
        return std::string(Name);
    std::string entry = "\"";
    for (char c : Name) entry += c == '"' ? std::string("\"\"") : std::string(1, c);
    return entry + "\"";
}

std::string JoinFieldList(const std::vector<std::string>& Names) {
    std::string list;
    // The names a;b and c join to "a;b";c, which SplitFieldList turns back into the same two
    // names.
    for (std::size_t i = 0; i < Names.size(); ++i) list += (i ? ";" : "") + FieldListEntry(Names[i]);
    return list;
}

std::vector<std::string> SplitNames(const std::string& Names) {
    std::vector<std::string> out;
    for (const auto& part : SplitFieldList(Names))
        if (std::string name = Trim(part); !name.empty()) out.push_back(std::move(name));
    return out;
}

}  // namespace Zavolant::Rtl
