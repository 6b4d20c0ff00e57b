/*
 * Turns filter text into a tree of nodes and tests a dataset's current record against it. The
 * constructor cuts the whole text into tokens, and a recursive descent parser builds the tree from
 * them, with OR binding loosest, then AND, then NOT and the comparisons. CheckFields walks the
 * tree using only field definitions and constants, while Evaluate walks the same tree with the
 * record's values. Neither walk changes the tree, so one parsed expression serves record after
 * record. The text is kept beside the tree because error messages quote it.
 */
#include "db/FilterExpression.h"

#include <cctype>
#include <vector>

#include "db/DataSet.h"
#include "rtl/SysUtils.h"

namespace Zavolant::Db {

using Rtl::Variant;

// AND and OR hold all terms of a chain in Items, so that "a AND b AND c ..."
// of any length is one level deep: only parentheses and NOT nest, and they
// are limited to MaxNesting levels, which bounds every recursion below
// (parsing, evaluating and freeing).
struct TFilterExpression::Node {
    enum Kind { And, Or, Not, Compare, IsNull, IsNotNull, Field, Constant } kind;
    std::string op;       // comparison operator
    std::string name;     // field name
    Variant value;        // constant
    // Not, IsNull and IsNotNull use left alone and leave right null. Compare uses both, and its
    // two sides are Field or Constant nodes.
    std::unique_ptr<Node> left, right;
    std::vector<std::unique_ptr<Node>> Items;  // And, Or
};

namespace {
using Node = TFilterExpression::Node;

// The text is the content without its quoting: 'it''s' is stored as it's and [Order Date] as Order
// Date. After that only kind tells a text from a name.
struct Token {
    enum Kind { End, Name, String, Number, Op, LParen, RParen } kind;
    std::string text;
};

[[noreturn]] void FilterError(const std::string& Why, const std::string& Text) {
    // A filter can be as long as a user likes; the message quotes its start.
    constexpr std::size_t shown = 100;
    // A text of 100 characters is quoted whole; one of 101 shows its first 100 followed by "...".
    std::string quoted = Text.size() <= shown ? Text : Text.substr(0, shown) + "...";
    DatabaseErrorFmt("Invalid filter expression '%s': %s", {quoted, Why});
}

// The result ends with an End token, and the parser relies on it: Peek reads without a bounds
// check, and no parse step moves past End.
std::vector<Token> Tokenize(const std::string& S) {
    std::vector<Token> out;
    size_t i = 0;
    while (i < S.size()) {
        char c = S[i];
        // The cast matters because the ctype functions are undefined for negative values, which a
        // plain char can hold for non-ASCII bytes.
        if (std::isspace(static_cast<unsigned char>(c))) { ++i; continue; }
        if (c == '(') { out.push_back({Token::LParen, "("}); ++i; continue; }
        if (c == ')') { out.push_back({Token::RParen, ")"}); ++i; continue; }
        if (c == '\'') {
            std::string text;
            size_t j = i + 1;
            for (;; ++j) {
                if (j >= S.size()) FilterError("unterminated text", S);
                if (S[j] == '\'') {
                    // A doubled quote stands for one quote inside the text. The ++j here skips the
                    // first of the pair and the loop's own ++j the second.
                    if (j + 1 < S.size() && S[j + 1] == '\'') { text += '\''; ++j; continue; }
                    break;
                }
                text += S[j];
            }
            out.push_back({Token::String, text});
            i = j + 1;
            continue;
        }
        if (c == '[' || c == '"') {
            char close = c == '[' ? ']' : '"';
            // There is no escape inside a delimited name: the first closing character ends it.
            size_t j = S.find(close, i + 1);
            if (j == std::string::npos) FilterError("unterminated field name", S);
            out.push_back({Token::Name, S.substr(i + 1, j - i - 1)});
            i = j + 1;
            continue;
        }
        // A sign or point starts a number only with a digit right after it, so -5 and .5 are
        // numbers, while the minus in "- 5" ends up as an unexpected character.
        if (std::isdigit(static_cast<unsigned char>(c)) ||
            ((c == '-' || c == '.') && i + 1 < S.size() && std::isdigit(static_cast<unsigned char>(S[i + 1])))) {
            size_t j = i + 1;
            // Digits, points and exponent letters are gathered loosely here; ParseOperand decides
            // whether the piece is a number, so 1.2.3 arrives there as one token.
            while (j < S.size() && (std::isdigit(static_cast<unsigned char>(S[j])) || S[j] == '.' || S[j] == 'e' ||
                                    S[j] == 'E'))
                ++j;
            out.push_back({Token::Number, S.substr(i, j - i)});
            i = j;
            continue;
        }
        // Bytes from 0x80 up count as letters, so names with non-ASCII characters in UTF-8 need no
        // brackets.
        if (std::isalpha(static_cast<unsigned char>(c)) || c == '_' || static_cast<unsigned char>(c) >= 0x80) {
            size_t j = i + 1;
            while (j < S.size() && (std::isalnum(static_cast<unsigned char>(S[j])) || S[j] == '_' || S[j] == '$' ||
                                    static_cast<unsigned char>(S[j]) >= 0x80))
                ++j;
            out.push_back({Token::Name, S.substr(i, j - i)});
            i = j;
            continue;
        }
        // The two-character operators come first. If "<" were tried before "<=", the text "<= 5"
        // would split into "<" and "=".
        static const char* const ops[] = {"<>", "!=", "<=", ">=", "=", "<", ">"};
        bool matched = false;
        for (const char* op : ops) {
            size_t n = std::char_traits<char>::length(op);
            if (S.compare(i, n, op) == 0) {
                // Both spellings of "not equal" are stored as "<>", so the evaluator has only one
                // to test for.
                out.push_back({Token::Op, op == std::string("!=") ? "<>" : op});
                i += n;
                matched = true;
                break;
            }
        }
        // Raising is also what ends the loop here, since i has not moved past the character.
        if (!matched) FilterError(std::string("unexpected '") + c + "'", S);
    }
    out.push_back({Token::End, ""});
    return out;
}

// Parentheses and NOT share this one limit: NOT (NOT (a)) takes four levels.
constexpr int MaxNesting = 200;

// FPos is the next unread token, and each parsing method leaves it just behind what it consumed.
// It is not reset, so a parser serves for one Parse call.
class Parser {
public:
    Parser(const std::string& Text) : FText(Text), FTokens(Tokenize(Text)) {}

    std::unique_ptr<Node> Parse() {
        auto node = ParseOr();
        // A complete condition may still leave tokens behind: in "a = 1 2" the 2 is unread and is
        // refused here.
        if (Peek().kind != Token::End) FilterError("unexpected '" + Peek().text + "'", FText);
        return node;
    }

private:
    const Token& Peek() const { return FTokens[FPos]; }
    bool IsWord(const char* W) const { return Peek().kind == Token::Name && Rtl::SameText(Peek().text, W); }

    std::unique_ptr<Node> Binary(Node::Kind K, std::unique_ptr<Node> L, std::unique_ptr<Node> R) {
        auto n = std::make_unique<Node>();
        n->kind = K;
        n->left = std::move(L);
        n->right = std::move(R);
        return n;
    }

    // A chain of terms joined by Word, as one node (or the term alone).
    template <typename Term>
    std::unique_ptr<Node> Chain(Node::Kind K, const char* Word, Term Next) {
        auto first = (this->*Next)();
        if (!IsWord(Word)) return first;
        auto n = std::make_unique<Node>();
        n->kind = K;
        n->Items.push_back(std::move(first));
        while (IsWord(Word)) {
            ++FPos;
            n->Items.push_back((this->*Next)());
        }
        return n;
    }

    // The terms of OR are whole AND chains, which gives AND the tighter binding: a OR b AND c
    // becomes Or(a, And(b, c)).
    std::unique_ptr<Node> ParseOr() { return Chain(Node::Or, "OR", &Parser::ParseAnd); }
    std::unique_ptr<Node> ParseAnd() { return Chain(Node::And, "AND", &Parser::ParseNot); }

    // Entered for each NOT and each opening parenthesis.
    struct Nested {
        explicit Nested(Parser& P) : FParser(P) {
            // When this raises, the destructor does not run and FDepth stays raised; the exception
            // also leaves Parse, so the count is not used again.
            if (++FParser.FDepth > MaxNesting)
                FilterError("nested too deeply (more than " + std::to_string(MaxNesting) +
                                " levels of parentheses and NOT)",
                            FParser.FText);
        }
        // Leaving the scope gives the level back, so FDepth counts open levels and not all those
        // met: (a) AND (b) never goes beyond 1.
        ~Nested() { --FParser.FDepth; }
        Parser& FParser;
    };

    std::unique_ptr<Node> ParseNot() {
        if (IsWord("NOT")) {
            Nested nested(*this);
            ++FPos;
            // NOT takes just the next term: NOT a = 1 AND b = 2 is And(Not(a = 1), b = 2). Calling
            // ParseNot again allows NOT NOT a.
            return Binary(Node::Not, ParseNot(), nullptr);
        }
        if (Peek().kind == Token::LParen) {
            Nested nested(*this);
            ++FPos;
            auto inner = ParseOr();
            if (Peek().kind != Token::RParen) FilterError("missing ')'", FText);
            ++FPos;
            // The group is returned as a finished term, so no operator or IS can follow it: in
            // "(a) = 1" the "=" is left over and Parse refuses it.
            return inner;
        }
        auto left = ParseOperand();
        if (IsWord("IS")) {
            ++FPos;
            bool negate = false;
            // This NOT belongs to IS NOT NULL. It selects the node kind and does not count as a
            // nesting level.
            if (IsWord("NOT")) {
                negate = true;
                ++FPos;
            }
            if (!IsWord("NULL")) FilterError("NULL expected after IS", FText);
            ++FPos;
            return Binary(negate ? Node::IsNotNull : Node::IsNull, std::move(left), nullptr);
        }
        if (Peek().kind != Token::Op) return left;  // a Boolean field or constant on its own
        auto n = Binary(Node::Compare, std::move(left), nullptr);
        n->op = Peek().text;
        ++FPos;
        // Just one operand is read, so comparisons do not chain: in "a < b < c" the second "<" is
        // left over and refused.
        n->right = ParseOperand();
        return n;
    }

    std::unique_ptr<Node> ParseOperand() {
        auto n = std::make_unique<Node>();
        const Token& t = Peek();
        switch (t.kind) {
            case Token::String: n->kind = Node::Constant; n->value = t.text; break;
            case Token::Number: {
                n->kind = Node::Constant;
                std::int64_t i;
                double d;
                // Whole numbers are tried first and stay integers; a text such as 1.5 fails that
                // test and is read as a double.
                if (Rtl::TryStrToInt64(t.text, i))
                    n->value = i;
                else if (Rtl::TryStrToFloat(t.text, d))
                    n->value = d;
                else
                    FilterError("'" + t.text + "' is not a valid number", FText);
                break;
            }
            case Token::Name:
                if (Rtl::SameText(t.text, "NULL")) {
                    n->kind = Node::Constant;
                    n->value = Variant::Null();
                } else if (Rtl::SameText(t.text, "TRUE") || Rtl::SameText(t.text, "FALSE")) {
                    n->kind = Node::Constant;
                    n->value = Rtl::SameText(t.text, "TRUE");
                } else {
                    n->kind = Node::Field;
                    n->name = t.text;
                }
                break;
            default: FilterError("value or field name expected", FText);
        }
        ++FPos;
        return n;
    }

    std::string FText;
    std::vector<Token> FTokens;
    size_t FPos = 0;
    int FDepth = 0;
};

// N must be a Field or a Constant, the two kinds ParseOperand builds. A field is looked up by name
// on each call, so the value is that of the record current now.
Variant OperandValue(const Node& N, const TDataSet& DataSet) {
    if (N.kind == Node::Constant) return N.value;
    return DataSet.FieldByName(N.name)->Value();
}

bool CompareMatches(const Node& N, const TDataSet& DataSet, TFilterOptions Options) {
    const Node& l = *N.left;
    const Node& r = *N.right;
    Variant a = OperandValue(l, DataSet), b = OperandValue(r, DataSet);
    // A missing value on either side makes the comparison false whatever the operator, so Name <>
    // 'x' skips records with a null Name and Field = NULL matches none. There is no third
    // "unknown" state: NOT (Name = 'x') is true for a null Name.
    if (a.IsNull() || b.IsNull() || a.IsEmpty() || b.IsEmpty()) return false;
    bool caseIns = Options.Contains(foCaseInsensitive);
    // A text constant with a trailing '*' matches by prefix.
    if ((N.op == "=" || N.op == "<>") && !Options.Contains(foNoPartialCompare) && r.kind == Node::Constant &&
        b.Type() == Rtl::TVarType::String) {
        std::string pattern = b.AsString();
        if (!pattern.empty() && pattern.back() == '*') {
            pattern.pop_back();
            std::string text = a.AsString();
            bool match = text.size() >= pattern.size() &&
                         (caseIns ? Rtl::SameText(text.substr(0, pattern.size()), pattern)
                                  : text.compare(0, pattern.size(), pattern) == 0);
            return N.op == "=" ? match : !match;
        }
    }
    // A constant takes the kind of the field it is compared with.
    try {
        if (l.kind == Node::Field && r.kind == Node::Constant) b = DataSet.FieldByName(l.name)->ConvertValue(b);
        if (r.kind == Node::Field && l.kind == Node::Constant) a = DataSet.FieldByName(r.name)->ConvertValue(a);
    } catch (const EDatabaseError&) {
        throw;
    } catch (const Rtl::Exception&) {
        // A constant that cannot be converted to the field's type equals no value of it, so "<>"
        // holds and the other operators fail.
        return N.op == "<>";
    }
    int c = Variant::Compare(a, b, caseIns);
    if (N.op == "=") return c == 0;
    if (N.op == "<>") return c != 0;
    if (N.op == "<") return c < 0;
    if (N.op == "<=") return c <= 0;
    if (N.op == ">") return c > 0;
    // Only ">=" is left at this point.
    return c >= 0;
}

// N, a field or constant, stands where a condition must be and is none.
[[noreturn]] void NotACondition(const Node& N, const std::string& Text) {
    if (N.kind == Node::Field)
        FilterError("the field '" + N.name + "' is not Boolean, but a condition (true or false) is needed there", Text);
    FilterError("'" + N.value.AsString() + "' is not a condition (true or false)", Text);
}

// The value of a field or constant that stands where a condition must be.
bool ConditionValue(const Variant& V, const Node& N, const std::string& Text) {
    // Nulls must be dealt with before the type test, which would refuse them for not being
    // Boolean.
    if (V.IsNull() || V.IsEmpty()) return false;
    if (V.Type() != Rtl::TVarType::Boolean) NotACondition(N, Text);
    return V.AsBoolean();
}

// AND and OR stop at the first term that settles the result, so later terms may go unread, along
// with any error in them. Check visits every term for that reason.
bool Eval(const Node& N, const TDataSet& DataSet, TFilterOptions Options, const std::string& Text) {
    switch (N.kind) {
        case Node::And:
            for (const auto& item : N.Items)
                if (!Eval(*item, DataSet, Options, Text)) return false;
            return true;
        case Node::Or:
            for (const auto& item : N.Items)
                if (Eval(*item, DataSet, Options, Text)) return true;
            return false;
        // A null condition counts as false below this node, so NOT Active is true for a record
        // whose Active is null.
        case Node::Not: return !Eval(*N.left, DataSet, Options, Text);
        case Node::IsNull: return OperandValue(*N.left, DataSet).IsNull();
        case Node::IsNotNull: return !OperandValue(*N.left, DataSet).IsNull();
        case Node::Compare: return CompareMatches(N, DataSet, Options);
        case Node::Field:
        case Node::Constant: return ConditionValue(OperandValue(N, DataSet), N, Text);
    }
    return false;
}

// Condition: N stands where a condition must be.
void Check(const Node& N, bool Condition, const TDataSet& DataSet, const std::string& Text) {
    // Condition is true below the logic nodes and false for the operands of a test. So a text
    // field Name is accepted in Name = 'x' and refused in NOT Name.
    switch (N.kind) {
        case Node::And:
        case Node::Or:
            for (const auto& item : N.Items) Check(*item, true, DataSet, Text);
            return;
        case Node::Not: Check(*N.left, true, DataSet, Text); return;
        case Node::IsNull:
        case Node::IsNotNull: Check(*N.left, false, DataSet, Text); return;
        case Node::Compare:
            Check(*N.left, false, DataSet, Text);
            Check(*N.right, false, DataSet, Text);
            return;
        case Node::Field: {
            // The lookup is needed even when Condition is false, since it is what raises for an
            // unknown field.
            const TField* field = DataSet.FieldByName(N.name);
            if (Condition && field->DataType() != ftBoolean) NotACondition(N, Text);
            return;
        }
        case Node::Constant:
            // Called only for the error it may raise: a lone 5 is refused, while TRUE and NULL
            // pass.
            if (Condition) ConditionValue(N.value, N, Text);
            return;
    }
}
}  // namespace

// Nodes hold their own copies of names and values, so the tree outlives the temporary parser. A
// text that cannot be parsed raises here and no object comes into being.
TFilterExpression::TFilterExpression(const std::string& Text, TFilterOptions Options)
    : FText(Text), FRoot(Parser(Text).Parse()), FOptions(Options) {}

// Defined here because unique_ptr needs the complete Node to delete it, and the header only
// declares that type.
TFilterExpression::~TFilterExpression() = default;

// The root stands where a condition must be, hence the true.
void TFilterExpression::CheckFields(const TDataSet& DataSet) const { Check(*FRoot, true, DataSet, FText); }

bool TFilterExpression::Evaluate(const TDataSet& DataSet) const { return Eval(*FRoot, DataSet, FOptions, FText); }

}  // namespace Zavolant::Db
