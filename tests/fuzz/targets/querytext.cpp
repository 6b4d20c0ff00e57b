// The query component's text adjusting: any SQL text. RemoveQueryTextExtensions
// only ever removes whole ".DBF" extensions (in any letter case), and only
// when one written in upper case is there; the query takes any text.
#include "FuzzSupport.h"
#include "dbtables/Query.h"
#include "rtl/SysUtils.h"

using namespace Zavolant;

namespace {
// Whether Out is In with some ".dbf" (any case) runs taken out.
bool OnlyExtensionsRemoved(const std::string& In, const std::string& Out) {
    size_t i = 0, j = 0;
    while (i < In.size()) {
        if (j < Out.size() && In[i] == Out[j]) {
            ++i;
            ++j;
            continue;
        }
        // Backtracking is never needed for a removal of the whole run: try it.
        if (In.size() - i >= 4 && Rtl::UpperCase(In.substr(i, 4)) == ".DBF") {
            i += 4;
            continue;
        }
        return false;
    }
    return j == Out.size();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* Data, size_t Size) {
    const std::string text = Fuzz::Text(Data, Size);
    try {
        const std::string out = RemoveQueryTextExtensions(text);
        if (text.find(".DBF") == std::string::npos) ZV_FUZZ_CHECK(out == text);
        ZV_FUZZ_CHECK(out.size() <= text.size() && (text.size() - out.size()) % 4 == 0);
        if (out != text && !OnlyExtensionsRemoved(text, out)) {
            std::fprintf(stderr, "in:  [%s]\nout: [%s]\n", text.c_str(), out.c_str());
            ZV_FUZZ_CHECK(false);
        }
        TZAVOQuery query(nullptr);
        query.SQL()->SetText(text);
        (void)query.Params()->Count();
    } catch (const Rtl::Exception&) {
    }
    return 0;
}
