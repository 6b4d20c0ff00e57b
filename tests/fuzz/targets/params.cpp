// The SQL parameter parser: any text, either quoting rule. Every marker it
// turns into "?" names a parameter of the list; a "?" of the text names none.
#include "FuzzSupport.h"
#include "db/Params.h"

using namespace Zavolant;

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* Data, size_t Size) {
    if (Size == 0) return 0;
    const bool backslash = Data[0] & 1;
    const std::string sql = Fuzz::Text(Data + 1, Size - 1);
    try {
        Db::TParams params;
        std::vector<std::string> names;
        const std::string out = params.ParseSQL(sql, true, &names, backslash);
        // A positional marker ("?" already in the text) names none.
        for (const std::string& name : names) ZV_FUZZ_CHECK(name.empty() || params.FindParam(name) != nullptr);
        ZV_FUZZ_CHECK(static_cast<int>(names.size()) >= params.Count());
        size_t marks = 0;
        for (char c : out) marks += c == '?';
        ZV_FUZZ_CHECK(names.size() <= marks);
        // Without DoCreate the list stays as it was.
        const int count = params.Count();
        (void)params.ParseSQL(sql, false, nullptr, backslash);
        ZV_FUZZ_CHECK(params.Count() == count);
    } catch (const Rtl::Exception&) {
    }
    return 0;
}
