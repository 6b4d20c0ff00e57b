// The XML data packet reader behind LoadFromStream and LoadFromFile (and so
// behind every saved client dataset and report a program loads): any bytes
// load or raise the library's error; a packet that loads shows every row and
// field, and survives being saved and loaded again.
#include <sstream>

#include "FuzzSupport.h"
#include "datasnap/DBClient.h"

using namespace Zavolant;

namespace {
std::string Dump(DataSnap::TClientDataSet& Ds) {
    std::string out;
    for (Ds.First(); !Ds.Eof(); Ds.Next()) {
        for (int i = 0; i < Ds.Fields()->Count(); ++i) out += Ds.Fields()->Fields(i)->AsString() + "|";
        out += "\n";
    }
    return out;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* Data, size_t Size) {
    DataSnap::TClientDataSet ds(nullptr);
    try {
        std::istringstream in(Fuzz::Text(Data, Size));
        ds.LoadFromStream(in);
    } catch (const Rtl::Exception&) {
        return 0;
    }
    std::string rows;
    try {
        rows = Dump(ds);
    } catch (const Rtl::Exception&) {
        // A value the packet holds but its field cannot show (a date out of
        // range, say) may be refused when read; the dataset stays usable.
        ds.Close();
        return 0;
    }
    const int count = ds.RecordCount();
    std::ostringstream saved;
    ds.SaveToStream(saved);
    DataSnap::TClientDataSet again(nullptr);
    std::istringstream in(saved.str());
    again.LoadFromStream(in);
    ZV_FUZZ_CHECK(again.RecordCount() == count);
    ZV_FUZZ_CHECK(Dump(again) == rows);
    return 0;
}
