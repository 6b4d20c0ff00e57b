#pragma once
// String lists and pointer lists.
//
// TStrings is the common interface of ordered lines, each with an optional
// object; TStringList is the concrete list (sorting, duplicates policy,
// change events). TList keeps pointers it does not own; TObjectList owns its
// objects. Index errors raise "List index out of bounds (%d)".
#include <algorithm>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "rtl/Component.h"
#include "rtl/Exceptions.h"

namespace Zavolant::Rtl {

using TNotifyEvent = std::function<void(TObject* Sender)>;

enum TDuplicates { dupIgnore, dupAccept, dupError };

class TStrings : public TObject {
    ZV_DECLARE_CLASS(TStrings)
public:
    TStrings() = default;
    ~TStrings() override = default;

    // --- the storage every list provides ---
    virtual int Count() const = 0;
    virtual std::string Get(int Index) const = 0;
    virtual TObject* GetObject(int Index) const { return nullptr; }
    virtual void Put(int Index, const std::string& S);
    virtual void PutObject(int Index, TObject* AObject) {}
    virtual void InsertObject(int Index, const std::string& S, TObject* AObject) = 0;
    virtual void Delete(int Index) = 0;
    virtual void Clear() = 0;
    virtual void Exchange(int Index1, int Index2);

    // --- lines ---
    std::string Strings(int Index) const { return Get(Index); }
    TObject* Objects(int Index) const { return GetObject(Index); }
    // Returns the index of the new line (a sorted list decides where it goes).
    virtual int Add(const std::string& S) { return AddObject(S, nullptr); }
    virtual int AddObject(const std::string& S, TObject* AObject);
    void Insert(int Index, const std::string& S) { InsertObject(Index, S, nullptr); }
    void Move(int CurIndex, int NewIndex);
    virtual int IndexOf(const std::string& S) const;
    int IndexOfObject(const TObject* AObject) const;
    // Appends the lines (and objects) of Strings without clearing.
    virtual void AddStrings(const TStrings& Source);
    // Replaces the lines with those of Source; also copies the separator,
    // delimiter, quote and strict-delimiter settings.
    virtual void Assign(const TStrings& Source);
    // Same lines in the same order (exact comparison); objects play no part.
    bool Equals(const TStrings& Other) const;
    std::vector<std::string> ToVector() const;

    // --- name=value lines ---
    // The text before the first separator; "" for a line without one.
    std::string Names(int Index) const;
    // The text after the first separator; "" for a line without one.
    std::string ValueFromIndex(int Index) const;
    void SetValueFromIndex(int Index, const std::string& Value);
    // The value of the first line whose name matches (CompareStrings); "" when
    // there is none.
    std::string Values(const std::string& Name) const;
    // A new name is appended, an existing one is replaced in place, an empty
    // value removes the line.
    void SetValues(const std::string& Name, const std::string& Value);
    int IndexOfName(const std::string& Name) const;
    void AddPair(const std::string& Name, const std::string& Value) { Add(Name + FNameValueSeparator + Value); }
    char NameValueSeparator() const { return FNameValueSeparator; }
    void SetNameValueSeparator(char Value) { FNameValueSeparator = Value; }

    // --- whole text ---
    // Every line followed by CR LF.
    std::string Text() const;
    // Splits at CR LF, LF or CR; a final line break adds no empty line.
    virtual void SetText(const std::string& Value);
    // Items separated by commas and by blanks outside double quotes; an item
    // holding a blank, control character, comma or quote is quoted.
    std::string CommaText() const;
    void SetCommaText(const std::string& Value);
    // The same with Delimiter and QuoteChar; with StrictDelimiter only the
    // delimiter separates items.
    std::string DelimitedText() const;
    void SetDelimitedText(const std::string& Value);
    char Delimiter() const { return FDelimiter; }
    void SetDelimiter(char Value) { FDelimiter = Value; }
    char QuoteChar() const { return FQuoteChar; }
    void SetQuoteChar(char Value) { FQuoteChar = Value; }
    bool StrictDelimiter() const { return FStrictDelimiter; }
    void SetStrictDelimiter(bool Value) { FStrictDelimiter = Value; }

    // --- batched changes ---
    // Pairs nest; pair them with try/finally semantics (see TStringsUpdate).
    void BeginUpdate();
    void EndUpdate();
    int UpdateCount() const { return FUpdateCount; }

    // Case-insensitive (ASCII) in the base; TStringList honours CaseSensitive.
    virtual int CompareStrings(const std::string& S1, const std::string& S2) const;

protected:
    // Called when the update count leaves or returns to zero.
    virtual void SetUpdateState(bool Updating) {}
    [[noreturn]] static void Error(const std::string& Msg);  // EStringListError
    void CheckIndex(int Index, int Limit) const;

private:
    std::string GetDelimited(char Delim, char Quote, bool Strict) const;
    void SetDelimited(const std::string& Value, char Delim, char Quote, bool Strict);

    int FUpdateCount = 0;
    char FNameValueSeparator = '=';
    char FDelimiter = ',';
    char FQuoteChar = '"';
    bool FStrictDelimiter = false;
};

// Calls BeginUpdate now and EndUpdate when the scope ends, also on an
// exception.
class TStringsUpdate {
public:
    explicit TStringsUpdate(TStrings& S) : FStrings(S) { FStrings.BeginUpdate(); }
    ~TStringsUpdate() { FStrings.EndUpdate(); }
    TStringsUpdate(const TStringsUpdate&) = delete;
    TStringsUpdate& operator=(const TStringsUpdate&) = delete;

private:
    TStrings& FStrings;
};

class TStringList : public TStrings {
    ZV_DECLARE_CLASS(TStringList)
public:
    TStringList() = default;
    TStringList(std::initializer_list<std::string> Lines);
    ~TStringList() override;

    int Count() const override { return static_cast<int>(FItems.size()); }
    std::string Get(int Index) const override;
    TObject* GetObject(int Index) const override;
    void Put(int Index, const std::string& S) override;
    void PutObject(int Index, TObject* AObject) override;
    int AddObject(const std::string& S, TObject* AObject) override;
    void InsertObject(int Index, const std::string& S, TObject* AObject) override;
    void Delete(int Index) override;
    void Clear() override;
    void Exchange(int Index1, int Index2) override;
    int IndexOf(const std::string& S) const override;

    // Binary search of a sorted list: true when found; Index is the first
    // matching line or where S would be inserted.
    bool Find(const std::string& S, int& Index) const;
    virtual void Sort();
    // Sorts with Compare(List, Index1, Index2) < 0 meaning "Index1 first".
    void CustomSort(const std::function<int(TStringList& List, int Index1, int Index2)>& Compare);

    bool Sorted() const { return FSorted; }
    void SetSorted(bool Value);
    // Case-insensitive (ASCII letters) by default.
    bool CaseSensitive() const { return FCaseSensitive; }
    void SetCaseSensitive(bool Value);
    // Applies to sorted lists only, as Find is what detects a duplicate.
    TDuplicates Duplicates() const { return FDuplicates; }
    void SetDuplicates(TDuplicates Value) { FDuplicates = Value; }
    // With OwnsObjects the list frees the objects of lines it deletes.
    bool OwnsObjects() const { return FOwnsObjects; }
    void SetOwnsObjects(bool Value) { FOwnsObjects = Value; }

    int CompareStrings(const std::string& S1, const std::string& S2) const override;

    // OnChanging fires before a change and OnChange after it, each once per
    // outermost BeginUpdate/EndUpdate block: OnChanging before the first
    // change inside the block, OnChange at the closing EndUpdate. A block
    // without a change fires neither.
    TNotifyEvent OnChange;
    TNotifyEvent OnChanging;

protected:
    virtual void Changing();
    virtual void Changed();
    void SetUpdateState(bool Updating) override;

private:
    struct Item {
        std::string S;
        TObject* Object = nullptr;
    };
    void InsertItem(int Index, const std::string& S, TObject* AObject);
    void SortItems(const std::function<int(TStringList&, int, int)>& Compare);

    std::vector<Item> FItems;
    bool FSorted = false;
    bool FCaseSensitive = false;
    bool FOwnsObjects = false;
    TDuplicates FDuplicates = dupIgnore;
    bool FChangingSent = false;  // OnChanging already fired in this update block
    bool FChangedInUpdate = false;
};

// Splits Text at every Separator into List (cleared first). An empty text
// gives no entries; "a;;b" gives "a", "", "b"; a trailing separator gives a
// final empty entry.
void SplitString(const std::string& Text, char Separator, TStrings& List);
std::vector<std::string> SplitString(const std::string& Text, char Separator);
// A list of names (of fields, parameters...) as the components write one:
// "NAME;CODE". A name that holds ";" or starts with a double quote stands
// between double quotes, inner ones doubled ("\"A;B\";NAME").
// SplitFieldList gives every entry (an unquoted one as it stands, blanks
// included; an empty list has none), FieldListEntry one name as the list
// writes it, JoinFieldList the list of Names.
std::vector<std::string> SplitFieldList(std::string_view List);
// The same entries into Names (cleared first).
void SplitFieldList(std::string_view List, TStrings& Names);
std::string FieldListEntry(std::string_view Name);
std::string JoinFieldList(const std::vector<std::string>& Names);
// The names of such a list, trimmed, with empty ones left out.
std::vector<std::string> SplitNames(const std::string& Names);

// A list of pointers it does not own, in insertion order.
template <typename T>
class TPointerList {
public:
    TPointerList() = default;
    TPointerList(const TPointerList&) = delete;
    TPointerList& operator=(const TPointerList&) = delete;
    virtual ~TPointerList() = default;

    int Count() const { return static_cast<int>(FItems.size()); }
    T* Items(int Index) const {
        Check(Index, Count());
        return FItems[static_cast<std::size_t>(Index)];
    }
    void SetItems(int Index, T* Item) {
        Check(Index, Count());
        FItems[static_cast<std::size_t>(Index)] = Item;
    }
    T* operator[](int Index) const { return Items(Index); }
    int Add(T* Item) {
        FItems.push_back(Item);
        return Count() - 1;
    }
    void Insert(int Index, T* Item) {
        Check(Index, Count() + 1);
        FItems.insert(FItems.begin() + Index, Item);
    }
    int IndexOf(const T* Item) const {
        auto it = std::find(FItems.begin(), FItems.end(), Item);
        return it == FItems.end() ? -1 : static_cast<int>(it - FItems.begin());
    }
    // Removes the first occurrence; returns its former index or -1.
    int Remove(const T* Item) {
        int i = IndexOf(Item);
        if (i >= 0) Delete(i);
        return i;
    }
    virtual void Delete(int Index) {
        Check(Index, Count());
        FItems.erase(FItems.begin() + Index);
    }
    virtual void Clear() { FItems.clear(); }
    T* First() const { return Items(0); }
    T* Last() const { return Items(Count() - 1); }
    void Exchange(int Index1, int Index2) {
        Check(Index1, Count());
        Check(Index2, Count());
        std::swap(FItems[static_cast<std::size_t>(Index1)], FItems[static_cast<std::size_t>(Index2)]);
    }
    auto begin() const { return FItems.begin(); }
    auto end() const { return FItems.end(); }

protected:
    static void Check(int Index, int Limit) {
        if (Index < 0 || Index >= Limit) ListIndexError(Index);
    }
    std::vector<T*> FItems;
};

using TList = TPointerList<void>;

// A list that frees its objects when they leave it (while OwnsObjects).
template <typename T>
class TOwningList : public TPointerList<T> {
public:
    explicit TOwningList(bool OwnsObjects = true) : FOwnsObjects(OwnsObjects) {}
    ~TOwningList() override { Clear(); }

    void Delete(int Index) override {
        T* item = this->Items(Index);
        this->FItems.erase(this->FItems.begin() + Index);
        if (FOwnsObjects) delete item;
    }
    void Clear() override {
        std::vector<T*> items;
        items.swap(this->FItems);
        if (FOwnsObjects)
            for (T* item : items) delete item;
    }
    // Removes the item without freeing it and hands it back (nullptr when absent).
    T* Extract(T* Item) {
        int i = this->IndexOf(Item);
        if (i < 0) return nullptr;
        this->FItems.erase(this->FItems.begin() + i);
        return Item;
    }
    bool OwnsObjects() const { return FOwnsObjects; }
    void SetOwnsObjects(bool Value) { FOwnsObjects = Value; }

private:
    bool FOwnsObjects;
};

using TObjectList = TOwningList<TObject>;

}  // namespace Zavolant::Rtl
