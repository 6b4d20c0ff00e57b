// The filter expression: any text over a small dataset of every common field
// type. A text is read or refused with EDatabaseError, the one error the
// filter promises (a value error or any other escaping is a finding); a
// filter that reads shows a subset of the rows, and never changes them.
#include "FuzzSupport.h"
#include "datasnap/DBClient.h"

using namespace Zavolant;
using Db::TFieldType;

namespace {
DataSnap::TClientDataSet& Rows() {
    static DataSnap::TClientDataSet* ds = [] {
        auto* d = new DataSnap::TClientDataSet(nullptr);
        d->FieldDefs()->Add("ID", Db::ftInteger);
        d->FieldDefs()->Add("NAME", Db::ftString, 20);
        d->FieldDefs()->Add("AMOUNT", Db::ftFloat);
        d->FieldDefs()->Add("WHEN", Db::ftDateTime);
        d->FieldDefs()->Add("OK", Db::ftBoolean);
        d->FieldDefs()->Add("BIG", Db::ftLargeint);
        d->FieldDefs()->Add("MY FIELD", Db::ftString, 10);
        d->CreateDataSet();
        d->AppendRecord({1, "alpha", 1.5, Rtl::Variant::Null(), true, std::int64_t{9007199254740993}, "x"});
        d->AppendRecord({2, "Beta", -0.0, Rtl::Variant::Null(), false, std::int64_t{-1}, Rtl::Variant::Null()});
        d->AppendRecord({3, Rtl::Variant::Null(), Rtl::Variant::Null(), Rtl::Variant::Null(), Rtl::Variant::Null(),
                         Rtl::Variant::Null(), "x y"});
        return d;
    }();
    return *ds;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* Data, size_t Size) {
    if (Size == 0) return 0;
    DataSnap::TClientDataSet& ds = Rows();
    Db::TFilterOptions options;
    if (Data[0] & 1) options.Include(Db::foCaseInsensitive);
    if (Data[0] & 2) options.Include(Db::foNoPartialCompare);
    ds.SetFiltered(false);
    ds.SetFilterOptions(options);
    try {
        ds.SetFilter(Fuzz::Text(Data + 1, Size - 1));
        ds.SetFiltered(true);
        int seen = 0;
        for (ds.First(); !ds.Eof(); ds.Next()) ++seen;
        ZV_FUZZ_CHECK(seen <= 3);
    } catch (const Db::EDatabaseError&) {
    }
    ds.SetFiltered(false);
    ds.SetFilter("");
    ZV_FUZZ_CHECK(ds.RecordCount() == 3);
    return 0;
}
