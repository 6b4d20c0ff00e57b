// SQL text: the lexer, parameter markers, the table a SELECT names, names
// and their quoting, and the generated statements.
#include <algorithm>
#include <cctype>
#include <iterator>
#include <initializer_list>

#include "db/SqlText.h"

#include "db/DBError.h"
#include "db/Field.h"
#include "db/FieldTypeFacts.h"
#include "db/Params.h"
#include "db/WhereMatch.h"
#include "rtl/SysUtils.h"

namespace Zavolant::Db {

// Bytes from 0x80 up count as name characters, so a UTF-8 name is not cut inside a character. A
// digit may come first here, which makes ":1" a marker named "1"; IsPlainSQLName is stricter. The
// unsigned cast is needed because isalnum is undefined for negative values.
bool IsSqlNameChar(char C) {
    auto u = static_cast<unsigned char>(C);
    return std::isalnum(u) || C == '_' || C == '$' || C == '@' || u >= 0x80;
}

std::size_t SkipSqlQuoted(std::string_view S, std::size_t I, bool BackslashEscapes) {
    const char close = S[I] == '[' ? ']' : S[I];
    const bool escapes = BackslashEscapes && (S[I] == '\'' || S[I] == '"');
    for (std::size_t j = I + 1; j < S.size(); ++j) {
        // This step and the loop's own pass over the backslash and the character after it. A
        // backslash at the very end takes j beyond the text, which ends the loop with S.size().
        if (escapes && S[j] == '\\') {
            ++j;
            continue;
        }
        if (S[j] != close) continue;
        if (j + 1 < S.size() && S[j + 1] == close) {
            ++j;
            continue;
        }
        return j + 1;
    }
    return S.size();
}

std::size_t SkipSqlComment(std::string_view S, std::size_t I) {
    if (S.compare(I, 2, "--") == 0) {
        const std::size_t nl = S.find('\n', I);
        return nl == std::string_view::npos ? S.size() : nl;
    }
    if (S.compare(I, 2, "/*") == 0) {
        const std::size_t end = S.find("*/", I + 2);
        return end == std::string_view::npos ? S.size() : end + 2;
    }
    return I;
}

// One pass from left to right, in which each branch consumes its piece and moves i on. "a = :x or
// b = :X" becomes "a = ? or b = ?", with Names holding x and X but only one parameter, x, created.
std::string TParams::ParseSQL(const std::string& SQL, bool DoCreate, std::vector<std::string>* Names,
                              bool BackslashEscapes) {
    // The old list goes first: the FindParam test below must see only names met in this text.
    if (DoCreate) Clear();
    if (Names) Names->clear();
    std::string out;
    out.reserve(SQL.size());
    size_t i = 0;
    while (i < SQL.size()) {
        char c = SQL[i];
        // A "[" is no quote here, so the marker in a[:i] is found.
        if (c == '\'' || c == '"' || c == '`') {
            size_t end = SkipSqlQuoted(SQL, i, BackslashEscapes);
            out.append(SQL, i, end - i);
            i = end;
            continue;
        }
        if (size_t end = SkipSqlComment(SQL, i); end != i) {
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
        // The pair is consumed together and before the name test; otherwise the second colon of
        // "a::b" would start a marker named b.
        if (i + 1 < SQL.size() && SQL[i + 1] == ':') {
            out += ':';
            i += 2;
            continue;
        }
        std::string name;
        size_t next = i + 1;
        if (next < SQL.size() && SQL[next] == '"') {
            size_t end = SkipSqlQuoted(SQL, next);
            // The length test keeps a single quote at the end of the text from counting as both
            // opening and closing. Doubled quotes inside become one: :"a""b" binds the name a"b.
            if (end <= SQL.size() && end > next + 1 && SQL[end - 1] == '"') {
                name = Rtl::StringReplace(SQL.substr(next + 1, end - next - 2), "\"\"", "\"");
                next = end;
            }
        } else {
            while (next < SQL.size() && IsSqlNameChar(SQL[next])) ++next;
            name = SQL.substr(i + 1, next - i - 1);
        }
        // A colon with no name after it, as in ":=", is copied alone, and the scan goes on right
        // behind it.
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

// Cuts the text into tokens, then judges the first FROM by what follows it. "select a from Orders
// o where b = 1" gives Orders: o is taken as an alias and WHERE ends the reference. The name comes
// back as written, with its schema and quotes.
std::string GetTableNameFromSQL(const std::string& SQL) {
    // Tokens at parenthesis depth 0: words (quoted identifiers kept whole,
    // dotted names joined), "," and the rest as single characters.
    std::vector<std::string> tokens;
    int depth = 0;
    size_t i = 0;
    while (i < SQL.size()) {
        char c = SQL[i];
        if (size_t end = SkipSqlComment(SQL, i); end != i) {
            i = end;
            continue;
        }
        if (std::isspace(static_cast<unsigned char>(c))) {
            ++i;
            continue;
        }
        // The parenthesis itself leaves a token at depth 0 while its contents leave none. A FROM
        // inside a subquery is therefore not seen, and "from (select ...)" is recognized by the
        // "(" after FROM.
        if (c == '(') { if (depth == 0) tokens.push_back("("); ++depth; ++i; continue; }
        if (c == ')') { --depth; ++i; continue; }
        size_t start = i;
        if (c == '\'') {
            i = SkipSqlQuoted(SQL, i);
            // A text literal leaves only a placeholder, so the word from inside it is not taken
            // for the keyword.
            if (depth == 0) tokens.push_back("'");
            continue;
        }
        // Quotes stay in the token, so a column written as "from" does not match the keyword
        // either.
        if (c == '"' || c == '`' || c == '[' || IsSqlNameChar(c)) {
            // A (possibly dotted) name, each part plain or quoted.
            while (i < SQL.size()) {
                char d = SQL[i];
                if (d == '"' || d == '`') i = SkipSqlQuoted(SQL, i);
                else if (d == '[') { size_t e = SQL.find(']', i); i = e == std::string::npos ? SQL.size() : e + 1; }
                else if (IsSqlNameChar(d)) { while (i < SQL.size() && IsSqlNameChar(SQL[i])) ++i; }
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
    // The list is taken by reference to its array type, which lets the loop run over both lists
    // although their lengths differ.
    auto isAny = [](const std::string& t, auto& list) {
        for (const char* w : list)
            if (Rtl::SameText(t, w)) return true;
        return false;
    };
    for (size_t k = 0; k < tokens.size(); ++k) {
        if (!Rtl::SameText(tokens[k], "FROM")) continue;
        if (k + 1 >= tokens.size()) return "";
        const std::string& table = tokens[k + 1];
        if (!IsSqlNameChar(table[0]) && table[0] != '"' && table[0] != '`' && table[0] != '[') return "";
        size_t m = k + 2;
        if (m < tokens.size() && Rtl::SameText(tokens[m], "AS")) ++m;
        // The alias has to be stepped over to see what comes next: in "from A x, B" the comma that
        // reveals a second table stands behind x.
        if (m < tokens.size() && !isAny(tokens[m], stop) && !isAny(tokens[m], joins) && tokens[m] != "," &&
            tokens[m] != ";" && IsSqlNameChar(tokens[m][0]))
            ++m;  // alias
        if (m < tokens.size() && (tokens[m] == "," || isAny(tokens[m], joins))) return "";
        return table;
    }
    return "";
}

// Doubling the quotes inside keeps them from ending the name early: a"b becomes "a""b". An empty
// Quote returns the name unchanged.
std::string QuoteSQLName(std::string_view Name, std::string_view Quote) {
    if (Quote.empty()) return std::string(Name);
    std::string out(Quote);
    for (std::size_t i = 0; i < Name.size(); ++i) {
        if (Name.compare(i, Quote.size(), Quote) == 0) out += Quote;
        out += Name[i];
    }
    return out += Quote;
}

// Expects a name still in its quotes: the first and last characters are dropped without a look.
// "a""b" gives a"b, and anything shorter than three characters gives an empty string.
std::string UnquoteSQLName(std::string_view Name, char Quote) {
    std::string out;
    for (std::size_t i = 1; i + 1 < Name.size(); ++i) {
        out += Name[i];
        // The bound on i + 2 keeps the closing quote from being taken as the second half of a
        // pair.
        if (Name[i] == Quote && i + 2 < Name.size() && Name[i + 1] == Quote) ++i;
    }
    return out;
}

// Plain means ASCII letters, digits, "_" and "$", starting with a letter or "_". The tests against
// 0x80 keep the answer for other bytes independent of the C locale. NeedsQuotes relies on the
// ASCII part when it looks for letters of the other case.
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


bool IsSqlReservedWord(std::string_view Name) {
    // Words that the servers refuse as unquoted names (among them those the
    // generated statements have always quoted), sorted for the search.
    static constexpr std::string_view words[] = {
        "ADD", "ADMIN", "ALL", "ALTER", "AND", "AS", "ASC", "BETWEEN", "BY", "CASE", "CHECK", "COLUMN",
        "CONSTRAINT", "CREATE", "CROSS", "CURRENT", "DEFAULT", "DELETE", "DESC", "DISTINCT", "DROP", "ELSE",
        "END", "EXISTS", "FOR", "FOREIGN", "FROM", "FULL", "GRANT", "GROUP", "HAVING", "IN", "INDEX", "INNER",
        "INSERT", "INTO", "IS", "JOIN", "KEY", "LEFT", "LIKE", "LIMIT", "NATURAL", "NOT", "NULL", "ON", "OR",
        "ORDER", "OUTER", "PRIMARY", "REFERENCES", "RIGHT", "ROWS", "SELECT", "SET", "TABLE", "THEN", "TO",
        "UNION", "UNIQUE", "UPDATE", "USER", "USING", "VALUES", "WHEN", "WHERE", "WITH"};
    // The length of CONSTRAINT and REFERENCES. It sizes the buffer below and turns longer names
    // away, so it must grow with any longer word added to the list.
    constexpr std::size_t longest = 10;
    if (Name.size() < 2 || Name.size() > longest) return false;
    char upper[longest];
    for (std::size_t i = 0; i < Name.size(); ++i) {
        const char c = Name[i];
        // Only ASCII letters are raised, to match the upper-case list; other characters stay as
        // they are.
        upper[i] = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    }
    return std::binary_search(std::begin(words), std::end(words), std::string_view(upper, Name.size()));
}

// --- the dialect

std::string TSqlDialect::ReturningClause(std::string_view KeyColumn) const {
    if (GeneratedKeyStyle() != TGeneratedKeyStyle::Returning) return "";
    // The leading space lets the clause be appended directly to a finished insert. KeyColumn is
    // quoted as it stands, so it must have the case the catalog stores.
    return " RETURNING " + QuoteIdentifier(KeyColumn);
}

TSqlDialect::TProcedureCall TSqlDialect::ProcedureCall(std::string_view, const std::vector<TParamDirection>&,
                                                       TProcedureUse) {
    DatabaseError("This server has no stored procedures");
}

std::string TSqlDialect::QuoteIdentifier(std::string_view Name) const {
    const char q = QuoteChar();
    return QuoteSQLName(Name, std::string_view(&q, 1));
}

// Gives the name the server would understand from an unquoted one: Orders becomes ORDERS under
// Upper and orders under Lower.
std::string TSqlDialect::Folded(std::string_view Name) const {
    switch (UnquotedNameCase()) {
        case TNameCase::Upper: return Rtl::UpperCase(std::string(Name));
        case TNameCase::Lower: return Rtl::LowerCase(std::string(Name));
        case TNameCase::AsWritten: break;
    }
    return std::string(Name);
}

// Tells whether a stored name would be misread if written bare. Under Upper, ORDERS reads back as
// itself, while Orders would fold to ORDERS, a different name, and so needs quotes.
bool TSqlDialect::NeedsQuotes(std::string_view StoredName) const {
    if (!IsPlainSQLName(StoredName) || IsSqlReservedWord(StoredName)) return true;
    // A plain name is ASCII: it folds to another name when it holds a letter
    // of the case the server does not keep.
    const TNameCase folding = UnquotedNameCase();
    if (folding == TNameCase::AsWritten) return false;
    const char from = folding == TNameCase::Upper ? 'a' : 'A';
    for (char c : StoredName)
        if (c >= from && c <= from + 25) return true;
    return false;
}

std::string TSqlDialect::WriteName(std::string_view StoredName) const {
    return NeedsQuotes(StoredName) ? QuoteIdentifier(StoredName) : std::string(StoredName);
}

// Splits at the dots outside quotes: "a.b".c gives the parts a.b, marked as quoted, and c. Strict
// returns false for an unclosed quote, for text between a closing quote and the next dot, and for
// an empty part; Parts may then be partly filled. Without Strict the result is always true, and
// "a." yields a and an empty part.
bool TSqlDialect::SplitName(std::string_view Written, std::vector<TSqlNamePart>& Parts, bool Strict,
                            bool DoubleQuotesToo) const {
    Parts.clear();
    const char quote = QuoteChar();
    std::size_t i = 0;
    while (true) {
        TSqlNamePart part;
        // DoubleQuotesToo accepts the standard quote in a dialect whose own quote is another
        // character.
        if (i < Written.size() && (Written[i] == quote || (DoubleQuotesToo && Written[i] == '"'))) {
            // Quoted: up to the closing quote; a doubled quote is one character.
            const char q = Written[i];
            bool closed = false;
            for (++i; i < Written.size(); ++i) {
                if (Written[i] != q) {
                    part.Text += Written[i];
                } else if (i + 1 < Written.size() && Written[i + 1] == q) {
                    part.Text += q;
                    ++i;
                } else {
                    ++i;
                    closed = true;
                    break;
                }
            }
            part.Quoted = true;
            if (Strict && (!closed || (i < Written.size() && Written[i] != '.'))) return false;
            // Anything between the closing quote and the next dot stays with the part.
            for (; i < Written.size() && Written[i] != '.'; ++i) part.Text += Written[i];
        } else {
            for (; i < Written.size() && Written[i] != '.'; ++i) part.Text += Written[i];
        }
        if (Strict && part.Text.empty()) return false;
        Parts.push_back(std::move(part));
        if (i >= Written.size()) return true;
        ++i;  // the dot
    }
}

// Quoted parts keep their case and the others are folded as the server would do it: under Upper,
// with the double quote, my."Tab" gives MY and Tab.
std::vector<std::string> TSqlDialect::StoredNameParts(std::string_view Written) const {
    std::vector<TSqlNamePart> parts;
    SplitName(Written, parts, false, false);
    std::vector<std::string> stored;
    stored.reserve(parts.size());
    for (TSqlNamePart& part : parts) stored.push_back(part.Quoted ? std::move(part.Text) : Folded(part.Text));
    return stored;
}

// Folding comes before quoting because quotes fix the case: under Upper, orders has to become
// "ORDERS" to mean the same table.
std::string TSqlDialect::QuoteTableName(std::string_view Written) const {
    std::string result;
    for (const std::string& part : StoredNameParts(Written)) {
        if (!result.empty()) result += '.';
        result += QuoteIdentifier(part);
    }
    return result;
}

std::string TSqlDialect::WriteTableName(std::string_view Written) const {
    std::vector<TSqlNamePart> parts;
    // A name that does not split strictly is taken as one identifier and quoted whole, dots
    // included.
    if (!SplitName(Written, parts, true, true)) return QuoteIdentifier(Written);
    std::string result;
    for (const TSqlNamePart& part : parts) {
        if (!result.empty()) result += '.';
        // Quoted parts are written again in the dialect's own quote, whichever one they came with.
        result += part.Quoted ? QuoteIdentifier(part.Text) : WriteAsWritten(part.Text);
    }
    return result;
}

// A reserved word is folded before it is quoted, so user becomes "USER" under Upper. A name that
// is not plain is quoted in the case given, and any other stays bare for the server to fold.
std::string TSqlDialect::WriteAsWritten(std::string_view Name) const {
    if (!IsPlainSQLName(Name)) return QuoteIdentifier(Name);
    if (IsSqlReservedWord(Name)) return QuoteIdentifier(Folded(Name));
    return std::string(Name);
}

const TSqlDialect& StandardSqlDialect() {
    // Built on the first call and kept until the program ends, so callers may hold on to the
    // reference.
    static const TSqlDialect standard;
    return standard;
}

// --- statements

bool CanStandInWhere(const TField& Field) {
    // A calculated or lookup field has no column of its own in the table to compare with, hence
    // the test for fkData.
    return FieldTypeFacts(Field.DataType()).Comparable && !Field.IsBlob() && Field.FieldKind() == fkData;
}

// Types are excluded by name, so one added to the enumeration later is allowed until it is listed
// here.
bool CanStandInSetList(TFieldType Type) {
    switch (Type) {
        case ftUnknown: case ftBytes: case ftAutoInc: case ftCursor: case ftADT: case ftArray: case ftReference:
        case ftDataSet: return false;
        default: return true;
    }
}

// Must run before a condition is appended: it looks at the text so far, and the first condition
// gets no " and ".
void TSqlWhere::Next() {
    if (!FText.empty()) FText += " and ";
}

void TSqlWhere::AddMatch(const std::string& Column, TFieldType Type, const TMarker& Marker) {
    Next();
    // The first marker is fetched on its own line because the order in which arguments are
    // evaluated is not fixed, and a Marker that records its calls depends on the order. The second
    // is requested only for types that MatchesMillisecond accepts.
    const std::string marker = Marker(false);
    FText += WhereMatch(Type, Column, marker, MatchesMillisecond(Type) ? Marker(true) : std::string());
}

// In SQL "column = null" is never true, so null needs this form, which has no marker and nothing
// to bind.
void TSqlWhere::AddIsNull(const std::string& Column) {
    Next();
    FText += Column;
    FText += " is null";
}

// Returns the list for chaining: Add("A").Add("B") gives "A, B".
TSqlList& TSqlList::Add(std::string_view Item) {
    if (!FText.empty()) FText += ", ";
    FText += Item;
    return *this;
}

namespace {
// Adds up the sizes first so that the text is allocated once. The pieces are views, so what they
// point to must live until the call returns; the temporary from WhereOf does, lasting to the end
// of the caller's full expression.
std::string Joined(std::initializer_list<std::string_view> Pieces) {
    std::size_t size = 0;
    for (std::string_view piece : Pieces) size += piece.size();
    std::string text;
    text.reserve(size);
    for (std::string_view piece : Pieces) text += piece;
    return text;
}
std::string WhereOf(std::string_view Where) { return Where.empty() ? std::string() : Joined({" where ", Where}); }
}  // namespace

// The parts go in as given, here and in the statements below, so names must already be quoted
// where they need it.
std::string SqlSelect(std::string_view Columns, std::string_view Table, std::string_view Where) {
    return Joined({"select ", Columns, " from ", Table, WhereOf(Where)});
}

// Columns and Values pair up by position and need the same number of items, as in "insert into T
// (A, B) values (?, ?)".
std::string SqlInsert(std::string_view Table, std::string_view Columns, std::string_view Values) {
    return Joined({"insert into ", Table, " (", Columns, ") values (", Values, ")"});
}

// With an empty Where the clause is left out, and the statement changes every row of the table.
std::string SqlUpdate(std::string_view Table, std::string_view SetList, std::string_view Where) {
    return Joined({"update ", Table, " set ", SetList, WhereOf(Where)});
}

// Here too an empty Where means every row: the text is then just "delete from T".
std::string SqlDelete(std::string_view Table, std::string_view Where) {
    return Joined({"delete from ", Table, WhereOf(Where)});
}

}  // namespace Zavolant::Db
