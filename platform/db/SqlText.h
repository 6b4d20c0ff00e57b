#pragma once
// SQL text in one place: the lexer that steps over comments and quoted text,
// the rule for names a statement may hold unquoted, quoting and splitting of
// names, and the builders of the select, insert, update and delete statements
// and their where clauses. What differs between servers (the quote
// character, how unquoted names are folded, the text escape rule, how a
// generated key comes back) is asked of a TSqlDialect; the drivers'
// connections are dialects. Nothing else in the library writes SQL text of
// its own.
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "db/FieldTypes.h"

namespace Zavolant::Db {

class TField;

// --- the lexer

// A character of an unquoted name or parameter marker.
bool IsSqlNameChar(char C);
// Index just past the quoted run that starts at I (', ", ` or [ ... ]): a
// doubled closing character stays inside; with BackslashEscapes a backslash
// in a text or double-quoted run takes the next character along.
std::size_t SkipSqlQuoted(std::string_view S, std::size_t I, bool BackslashEscapes = false);
// Index just past a comment ("--" to the line end, "/* */") that starts at
// I, or I when none starts there.
std::size_t SkipSqlComment(std::string_view S, std::size_t I);

// --- names

// How a server stores a name written without quotes.
enum class TNameCase { AsWritten, Upper, Lower };

enum class TGeneratedKeyStyle {
    None,       // the server yields no generated key
    Reported,   // the server reports the key of the latest insert afterwards
    Returning,  // an insert yields its key only through a returning clause it carries
};

// A stored procedure's parameter as the call sees it.
enum class TParamDirection { Input = 1, Output = 2, InputOutput = 3, Result = 4 };

// Name between Quote characters, embedded ones doubled; Name itself when
// Quote is empty.
std::string QuoteSQLName(std::string_view Name, std::string_view Quote);

// Name framed in Quote characters without them, doubled ones undone.
std::string UnquoteSQLName(std::string_view Name, char Quote = '"');

// Letters, digits, "_" and "$", not starting with a digit or "$": a name
// every server takes unquoted, unless it is a reserved word.
bool IsPlainSQLName(std::string_view Name);
// Words that cannot name a column or table unquoted on some server.
bool IsSqlReservedWord(std::string_view Name);

// One part of a name as written in SQL ("schema.table").
struct TSqlNamePart {
    std::string Text;  // as the catalog stores it when Quoted, else as written
    bool Quoted = false;
};

// How a server spells names and yields generated keys. The defaults are the
// standard's: double quotation marks, unquoted names kept as written.
class TSqlDialect {
public:
    virtual ~TSqlDialect() = default;

    // The character that quotes an identifier.
    virtual char QuoteChar() const { return '"'; }
    // How the server stores a name written without quotes.
    virtual TNameCase UnquotedNameCase() const { return TNameCase::AsWritten; }
    // Whether a backslash inside a quoted text escapes the next character
    // (so that 'it\'s' is one text), which decides where a text ends.
    virtual bool BackslashEscapes() const { return false; }
    // How the server yields a key it generated for an insert, and the
    // clause an insert must end with to yield it: " RETURNING <column>"
    // with the Returning style, else "". KeyColumn is the stored name.
    virtual TGeneratedKeyStyle GeneratedKeyStyle() const { return TGeneratedKeyStyle::None; }
    virtual std::string ReturningClause(std::string_view KeyColumn) const;

    // The statement that calls Procedure (written as in SQL) with parameters
    // of the given directions, in order (a function result is not among
    // them), to run it once for its outputs (Execute) or to read the rows it
    // yields as a result set (Rows). Text has one "?" for each Input
    // parameter and, unless InputQuery is given, each InputOutput parameter,
    // in order; InputQuery, when given, runs right before the call with one
    // "?" for each InputOutput parameter, in order. Outputs (and the values
    // the InputOutput parameters come back with) come back as the row the
    // call yields, or, where OutputQuery is not empty, as the one row of that
    // query run right after the call. The only text here that may need a
    // connection (to read the procedure's kind). The default raises
    // EDatabaseError: no stored procedures.
    enum class TProcedureUse { Execute, Rows };
    struct TProcedureCall {
        std::string Text;
        std::string OutputQuery;
        std::string InputQuery;
    };
    virtual TProcedureCall ProcedureCall(std::string_view Procedure, const std::vector<TParamDirection>& Params,
                                         TProcedureUse Use);
    virtual bool SupportsStoredProcedures() const { return false; }

    // Name as the catalog stores it, between quote characters, embedded quote
    // characters doubled: "o'na""me" for o'na"me.
    std::string QuoteIdentifier(std::string_view Name) const;
    // Name written without quotes, as the server stores it.
    std::string Folded(std::string_view Name) const;
    // Whether a stored name must be quoted to be read back as itself: it is
    // not plain, is a reserved word, or the server would fold its case.
    bool NeedsQuotes(std::string_view StoredName) const;
    // The stored name as a statement writes it: quoted only when it must be.
    std::string WriteName(std::string_view StoredName) const;

    // A table or procedure name as written in SQL, possibly qualified
    // ("schema.table"; dots inside quotes belong to the part). Each part
    // written unquoted is folded as the server folds it; a part already
    // between this server's quote characters is taken as quoted (it keeps
    // its case, its doubled quotes are undone). StoredNameParts gives each
    // part as the catalog stores it, QuoteTableName the name with every part
    // quoted, so a name is never pasted into a statement raw.
    std::vector<std::string> StoredNameParts(std::string_view Written) const;
    std::string QuoteTableName(std::string_view Written) const;
    // The name as a generated statement writes it: a part already quoted (in
    // this server's or double quotation marks) and a plain one are kept, a
    // reserved word is quoted as the server would fold it, any other part
    // is quoted as it stands; a name that does not split cleanly into parts
    // is quoted whole. So no name (a quote, a semicolon, a blank) can add SQL
    // of its own.
    std::string WriteTableName(std::string_view Written) const;
    // One name part as the user wrote it, for a statement: a plain name is
    // kept (the server folds it), a reserved word is quoted as the server
    // would fold it, anything else quoted as it stands.
    std::string WriteAsWritten(std::string_view Name) const;

    // Splits Written at the dots outside quotes. With Strict, text after a
    // closing quote or an empty part makes the split fail (false); without,
    // such text stays with its part. Also accepts double quotation marks as
    // quotes when asked.
    bool SplitName(std::string_view Written, std::vector<TSqlNamePart>& Parts, bool Strict,
                   bool DoubleQuotesToo) const;
};

// The standard dialect, for text made without a server.
const TSqlDialect& StandardSqlDialect();

// --- statements

// Types a generated statement may compare in its where clause (no blobs, no
// byte strings, no object kinds), from the type facts.
bool CanStandInWhere(const TField& Field);
// Types a generated statement may write in its set list.
bool CanStandInSetList(TFieldType Type);

// A where clause of terms joined by " and ". A time stamp is matched within
// its millisecond: from the value read up to, not including, the next
// millisecond, so a server that stores finer digits meets the row again.
class TSqlWhere {
public:
    // Marker(false) gives the value's marker ("?" or ":NAME") and binds the
    // value; Marker(true) the marker of the upper end of a time stamp's
    // millisecond, bound to NextMillisecond of the value.
    using TMarker = std::function<std::string(bool Upper)>;
    void AddMatch(const std::string& Column, TFieldType Type, const TMarker& Marker);
    void AddIsNull(const std::string& Column);
    bool Empty() const { return FText.empty(); }
    const std::string& Text() const { return FText; }

private:
    void Next();
    std::string FText;
};

// Items joined by ", ".
class TSqlList {
public:
    TSqlList& Add(std::string_view Item);
    bool Empty() const { return FText.empty(); }
    const std::string& Text() const { return FText; }

private:
    std::string FText;
};

// Table and columns as written (quoted where needed).
std::string SqlSelect(std::string_view Columns, std::string_view Table, std::string_view Where = {});
std::string SqlInsert(std::string_view Table, std::string_view Columns, std::string_view Values);
// SetList without its leading "set ".
std::string SqlUpdate(std::string_view Table, std::string_view SetList, std::string_view Where);
std::string SqlDelete(std::string_view Table, std::string_view Where = {});

}  // namespace Zavolant::Db
