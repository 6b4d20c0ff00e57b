// The table component's names: any table name and IndexFieldNames list (the
// input split at its first newline). The statement built is always
//   select * from <name> [order by <field>{,<field>}]
// where each name part is a plain identifier or one quoted identifier whose
// quotes inside are doubled: no name can add SQL of its own.
#include "FuzzSupport.h"
#include "dbtables/Table.h"

using namespace Zavolant;

namespace {
// Reads a plain identifier or a "quoted" one at Pos; false when neither.
bool Identifier(const std::string& S, size_t& Pos) {
    if (Pos < S.size() && S[Pos] == '"') {
        for (++Pos; Pos < S.size(); ++Pos) {
            if (S[Pos] != '"') continue;
            if (Pos + 1 < S.size() && S[Pos + 1] == '"') {
                ++Pos;
                continue;
            }
            ++Pos;
            return true;
        }
        return false;
    }
    const size_t start = Pos;
    while (Pos < S.size()) {
        const auto c = static_cast<unsigned char>(S[Pos]);
        const bool ok = (c < 0x80 && (std::isalnum(c) || c == '_' || c == '$')) && !(Pos == start && std::isdigit(c));
        if (!ok) break;
        ++Pos;
    }
    return Pos > start;
}

bool Starts(const std::string& S, size_t& Pos, const char* Word) {
    const std::string w(Word);
    if (S.compare(Pos, w.size(), w) != 0) return false;
    Pos += w.size();
    return true;
}

bool WellFormed(const std::string& Sql) {
    size_t pos = 0;
    if (!Starts(Sql, pos, "select * from ")) return false;
    do {
        if (!Identifier(Sql, pos)) return false;
    } while (Starts(Sql, pos, "."));
    if (pos == Sql.size()) return true;
    if (!Starts(Sql, pos, " order by ")) return false;
    do {
        if (!Identifier(Sql, pos)) return false;
    } while (Starts(Sql, pos, ","));
    return pos == Sql.size();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* Data, size_t Size) {
    const std::string text = Fuzz::Text(Data, Size);
    const size_t nl = text.find('\n');
    const std::string name = text.substr(0, nl);
    const std::string fields = nl == std::string::npos ? "" : text.substr(nl + 1);
    // Inputs of odd length run with the desktop extensions removed.
    Set_RemoveTableNameExt(Size & 1);
    try {
        TZAVOTable table(nullptr);
        table.SetTableName(name);
        table.SetIndexFieldNames(fields);
        // As an open builds it.
        table.UpdateInternalSQLStatement();
        const std::string sql = table.InternalDataSet()->CommandText();
        if (!table.TableName().empty()) {
            if (!WellFormed(sql)) {
                std::fprintf(stderr, "name: [%s] statement: [%s]\n", table.TableName().c_str(), sql.c_str());
                ZV_FUZZ_CHECK(false);
            }
        }
        (void)table.TableNameNoExt();
        (void)table.GetTableName();
    } catch (const Rtl::Exception&) {
    }
    return 0;
}
