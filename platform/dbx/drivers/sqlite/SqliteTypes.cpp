/*
 * Turns the type text of a column declaration into a column description. Query results and the
 * schema's column list both go through it, so a declared type is described alike in either place.
 * The text is trimmed and upper-cased, split into a name and up to two bracketed numbers, then run
 * through a chain of tests where the first match wins. Exact names therefore stand before the
 * substring searches that would also match them.
 */
#include <cstdlib>

#include "SqliteDriver.h"
#include "rtl/SysUtils.h"

namespace Zavolant::Dbx::Sqlite {

namespace {

bool Has(const std::string& Text, const char* Word) { return Text.find(Word) != std::string::npos; }

}  // namespace

// A null or empty type gives a description with only the name set. "decimal(10,2)" becomes base
// DECIMAL with a = 10 and b = 2, hence Bcd with precision 10 and scale 2.
TColumnDesc ColumnFromDeclaredType(const std::string& Name, const char* DeclaredType) {
    TColumnDesc col;
    col.Name = Name;
    if (!DeclaredType || !*DeclaredType) return col;
    const std::string decl = Rtl::UpperCase(Rtl::Trim(DeclaredType));
    // "NAME(a, b)": the name, and the numbers in brackets.
    const auto open = decl.find('(');
    const std::string base = Rtl::Trim(decl.substr(0, open));
    int a = 0, b = 0;
    if (open != std::string::npos) {
        const char* p = decl.c_str() + open + 1;
        char* end = nullptr;
        // strtol gives 0 when no number follows the bracket, so VARCHAR(MAX) counts as having no
        // length and becomes Memo.
        a = static_cast<int>(std::strtol(p, &end, 10));
        if (end && *end == ',') b = static_cast<int>(std::strtol(end + 1, &end, 10));
    }
    auto set = [&](TColumnType t, int size = 0, int precision = 0, int scale = 0) {
        col.Type = t;
        col.Size = size;
        col.Precision = precision;
        col.Scale = scale;
        return col;
    };
    if (base == "BOOLEAN" || base == "BOOL") return set(TColumnType::Boolean);
    if (base == "SMALLINT" || base == "INT2" || base == "TINYINT") return set(TColumnType::Int16, 0, 5);
    // INTEGER holds 64 bits in SQLite (it is the row id's type).
    if (base == "INT" || base == "MEDIUMINT" || base == "INT4") return set(TColumnType::Int32, 0, 10);
    if (Has(base, "INT")) return set(TColumnType::Int64, 0, 19);
    if (base == "DECIMAL" || base == "NUMERIC") return set(TColumnType::Bcd, 0, a > 0 ? a : 18, b);
    if (base == "DATE") return set(TColumnType::Date);
    if (base == "TIME") return set(TColumnType::Time);
    if (base == "DATETIME" || base == "TIMESTAMP") return set(TColumnType::TimeStamp);
    if (Has(base, "BINARY")) return set(a > 0 ? TColumnType::Bytes : TColumnType::Blob, a);
    if (base == "CHAR" || base == "CHARACTER" || base == "NCHAR" || base == "NATIVE CHARACTER")
        return set(a > 0 ? TColumnType::FixedString : TColumnType::Memo, a);
    // Catches VARCHAR, NVARCHAR and the like. Placed above the exact CHAR names, it would turn
    // CHAR(10) into String instead of FixedString.
    if (Has(base, "CHAR")) return set(a > 0 ? TColumnType::String : TColumnType::Memo, a);
    if (Has(base, "CLOB") || Has(base, "TEXT")) return set(TColumnType::Memo);
    if (Has(base, "BLOB")) return set(TColumnType::Blob);
    if (Has(base, "REAL") || Has(base, "FLOA") || Has(base, "DOUB")) return set(TColumnType::Double, 0, 15);
    // Any other name has numeric affinity: the values decide.
    return col;
}

}  // namespace Zavolant::Dbx::Sqlite
