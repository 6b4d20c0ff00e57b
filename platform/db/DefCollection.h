#pragma once
// What TFieldDefs and TIndexDefs share: an owned, ordered list of one
// dataset's definitions, found by name ignoring ASCII case.
#include <cstddef>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "rtl/Exceptions.h"
#include "rtl/SysUtils.h"

namespace Zavolant::Db {

class TDataSet;

template <class TItem>
class TDefCollection {
public:
    explicit TDefCollection(TDataSet* ADataSet) : FDataSet(ADataSet) {}
    TDefCollection(const TDefCollection&) = delete;
    TDefCollection& operator=(const TDefCollection&) = delete;

    TDataSet* DataSet() const { return FDataSet; }
    int Count() const { return static_cast<int>(FItems.size()); }
    TItem* Items(int Index) const {
        if (Index < 0 || Index >= Count()) Rtl::ListIndexError(Index);
        return FItems[static_cast<std::size_t>(Index)].get();
    }
    TItem* operator[](int Index) const { return Items(Index); }
    // -1 when no definition has the name.
    int IndexOf(const std::string& Name) const {
        for (int i = 0; i < Count(); ++i)
            if (Rtl::SameText(FItems[static_cast<std::size_t>(i)]->Name(), Name)) return i;
        return -1;
    }
    void Delete(int Index) {
        Items(Index);
        FItems.erase(FItems.begin() + Index);
    }
    void Clear() { FItems.clear(); }
    bool Updated() const { return FUpdated; }
    void SetUpdated(bool Value) { FUpdated = Value; }
    auto begin() const { return FItems.begin(); }
    auto end() const { return FItems.end(); }

protected:
    ~TDefCollection() = default;
    TItem* Append(std::unique_ptr<TItem> Item) {
        FItems.push_back(std::move(Item));
        return FItems.back().get();
    }

    TDataSet* FDataSet;
    std::vector<std::unique_ptr<TItem>> FItems;
    bool FUpdated = false;
};

// A definition's position in the list that owns it; -1 without one.
template <class TOwner, class TItem>
int DefIndex(const TOwner* Owner, const TItem* Item) {
    if (!Owner) return -1;
    for (int i = 0; i < Owner->Count(); ++i)
        if (Owner->Items(i) == Item) return i;
    return -1;
}

}  // namespace Zavolant::Db
