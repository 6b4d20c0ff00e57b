// Reading SQL texts: parameter markers and the table a SELECT names.
#include <cctype>

#include "db/Params.h"
#include "rtl/SysUtils.h"

namespace Zavolant::Db {

namespace {
bool IsNameChar(char c) {
    auto u = static_cast<unsigned char>(c);
    return std::isalnum(u) || c == '_' || c == '$' || c == '@' || u >= 0x80;
}

// Index just past the quoted run that starts at i (a doubled quote stays
// inside; with BackslashEscapes a backslash in a text takes the next
// character along).
size_t SkipQuoted(const std::string& S, size_t i, bool BackslashEscapes = false) {
    char q = S[i];
    const bool escapes = BackslashEscapes && q != '`';
    for (size_t j = i + 1; j < S.size(); ++j) {
        if (escapes && S[j] == '\\') {
            ++j;
            continue;
        }
        if (S[j] != q) continue;
        if (j + 1 < S.size() && S[j + 1] == q) {
            ++j;
            continue;
        }
        return j + 1;
    }
    return S.size();
}

// Index just past a comment that starts at i, or i when none starts there.
size_t SkipComment(const std::string& S, size_t i) {
    if (S.compare(i, 2, "--") == 0) {
        size_t nl = S.find('\n', i);
        return nl == std::string::npos ? S.size() : nl;
    }
    if (S.compare(i, 2, "/*") == 0) {
        size_t end = S.find("*/", i + 2);
        return end == std::string::npos ? S.size() : end + 2;
    }
    return i;
}
}  // namespace

std::string TParams::ParseSQL(const std::string& SQL, bool DoCreate, std::vector<std::string>* Names,
                              bool BackslashEscapes) {
    if (DoCreate) Clear();
    if (Names) Names->clear();
    std::string out;
    out.reserve(SQL.size());
    size_t i = 0;
    while (i < SQL.size()) {
        char c = SQL[i];
        if (c == '\'' || c == '"' || c == '`') {
            size_t end = SkipQuoted(SQL, i, BackslashEscapes);
            out.append(SQL, i, end - i);
            i = end;
            continue;
        }
        if (size_t end = SkipComment(SQL, i); end != i) {
            out.append(SQL, i, end - i);
            i = end;
            continue;
        }
        if (c == '?') {
            // A positional marker: it binds the list's parameter of its place.
            out += c;
            ++i;
            if (Names) Names->emplace_back();
            continue;
        }
        if (c != ':') {
            out += c;
            ++i;
            continue;
        }
        if (i + 1 < SQL.size() && SQL[i + 1] == ':') {
            out += ':';
            i += 2;
            continue;
        }
        std::string name;
        size_t next = i + 1;
        if (next < SQL.size() && SQL[next] == '"') {
            size_t end = SkipQuoted(SQL, next);
            if (end <= SQL.size() && end > next + 1 && SQL[end - 1] == '"') {
                name = Rtl::StringReplace(SQL.substr(next + 1, end - next - 2), "\"\"", "\"");
                next = end;
            }
        } else {
            while (next < SQL.size() && IsNameChar(SQL[next])) ++next;
            name = SQL.substr(i + 1, next - i - 1);
        }
        if (name.empty()) {
            out += ':';
            ++i;
            continue;
        }
        out += '?';
        if (Names) Names->push_back(name);
        if (DoCreate && !FindParam(name)) CreateParam(ftUnknown, name, ptUnknown);
        i = next;
    }
    return out;
}

std::string GetTableNameFromSQL(const std::string& SQL) {
    // Tokens at parenthesis depth 0: words (quoted identifiers kept whole,
    // dotted names joined), "," and the rest as single characters.
    std::vector<std::string> tokens;
    int depth = 0;
    size_t i = 0;
    while (i < SQL.size()) {
        char c = SQL[i];
        if (size_t end = SkipComment(SQL, i); end != i) {
            i = end;
            continue;
        }
        if (std::isspace(static_cast<unsigned char>(c))) {
            ++i;
            continue;
        }
        if (c == '(') { if (depth == 0) tokens.push_back("("); ++depth; ++i; continue; }
        if (c == ')') { --depth; ++i; continue; }
        size_t start = i;
        if (c == '\'') {
            i = SkipQuoted(SQL, i);
            if (depth == 0) tokens.push_back("'");
            continue;
        }
        if (c == '"' || c == '`' || c == '[' || IsNameChar(c)) {
            // A (possibly dotted) name, each part plain or quoted.
            while (i < SQL.size()) {
                char d = SQL[i];
                if (d == '"' || d == '`') i = SkipQuoted(SQL, i);
                else if (d == '[') { size_t e = SQL.find(']', i); i = e == std::string::npos ? SQL.size() : e + 1; }
                else if (IsNameChar(d)) { while (i < SQL.size() && IsNameChar(SQL[i])) ++i; }
                else break;
                if (i < SQL.size() && SQL[i] == '.') ++i; else break;
            }
            if (depth == 0) tokens.push_back(SQL.substr(start, i - start));
            continue;
        }
        if (depth == 0) tokens.emplace_back(1, c);
        ++i;
    }
    static const char* const stop[] = {"WHERE", "GROUP", "ORDER", "HAVING", "UNION", "LIMIT", "FOR", "PLAN",
                                       "ROWS", "INTO", "WINDOW", "EXCEPT", "INTERSECT", "FETCH", "OFFSET"};
    static const char* const joins[] = {"JOIN", "INNER", "LEFT", "RIGHT", "FULL", "CROSS", "NATURAL", "OUTER"};
    auto isAny = [](const std::string& t, auto& list) {
        for (const char* w : list)
            if (Rtl::SameText(t, w)) return true;
        return false;
    };
    for (size_t k = 0; k < tokens.size(); ++k) {
        if (!Rtl::SameText(tokens[k], "FROM")) continue;
        if (k + 1 >= tokens.size()) return "";
        const std::string& table = tokens[k + 1];
        if (!IsNameChar(table[0]) && table[0] != '"' && table[0] != '`' && table[0] != '[') return "";
        size_t m = k + 2;
        if (m < tokens.size() && Rtl::SameText(tokens[m], "AS")) ++m;
        if (m < tokens.size() && !isAny(tokens[m], stop) && !isAny(tokens[m], joins) && tokens[m] != "," &&
            tokens[m] != ";" && IsNameChar(tokens[m][0]))
            ++m;  // alias
        if (m < tokens.size() && (tokens[m] == "," || isAny(tokens[m], joins))) return "";
        return table;
    }
    return "";
}

std::string QuoteSQLName(std::string_view Name, std::string_view Quote) {
    if (Quote.empty()) return std::string(Name);
    std::string out(Quote);
    for (std::size_t i = 0; i < Name.size(); ++i) {
        if (Name.compare(i, Quote.size(), Quote) == 0) out += Quote;
        out += Name[i];
    }
    return out += Quote;
}

bool IsPlainSQLName(std::string_view Name) {
    if (Name.empty()) return false;
    const auto first = static_cast<unsigned char>(Name[0]);
    if (!(std::isalpha(first) || first == '_') || first >= 0x80) return false;
    for (char c : Name) {
        const auto u = static_cast<unsigned char>(c);
        if (u >= 0x80 || !(std::isalnum(u) || c == '_' || c == '$')) return false;
    }
    return true;
}

}  // namespace Zavolant::Db
