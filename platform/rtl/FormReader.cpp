// The reading half of component streaming (rtl/Streaming.h): a small lexer
// over the text, a recursive reader that checks every value against the
// kind of its property, and the all-or-nothing hand-over of what was read.
#include <algorithm>
#include <charconv>
#include <limits>

#include "rtl/Streaming.h"
#include "rtl/SysUtils.h"

namespace Zavolant::Rtl {

// Builds a tree of components from form text and either hands it over complete or deletes it. Peek
// holds one token ahead in FPeeked, Next consumes it, and the recursive readers decide by that
// token what comes next. ReadRootComponent drives the stages in a fixed order: read the tree,
// resolve references gathered in FFixups, insert the root into its owner, then call Loaded on what
// FLoaded recorded. Failures met while parsing leave as EReadError with a line number. ReadBinary
// alone takes its input past the lexer, straight from FText at FPos.
struct TReader::Token {
    enum Kind { End, Ident, String, Integer, Float, Symbol } Kind = End;  // NOLINT
    std::string Text;  // identifier, decoded string, or the symbol
    // Set only for an Integer token, as Real is only for a Float one; a reader has to check Kind
    // before using either.
    std::int64_t Int = 0;
    double Real = 0;
    int Line = 1;

    // The comparison ignores case, so keywords such as "object" and "end" and the values True and
    // nil may be written in any case.
    bool IsIdent(const char* Word) const { return Kind == Ident && SameText(Text, Word); }
    bool IsSymbol(char C) const { return Kind == Symbol && Text.size() == 1 && Text[0] == C; }
    std::string Describe() const {
        switch (Kind) {
            case End: return "end of text";
            case String: return "a string";
            case Integer:
            case Float: return "number " + Text;
            default: return "'" + Text + "'";
        }
    }
};

namespace {
bool IsIdentStart(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
// Gives -1 for anything but a hex digit, which ReadBinary turns into an error.
int HexValue(char c) {
    if (IsDigit(c)) return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}
// Appends code as one to four UTF-8 bytes. Code 8364 (0x20AC) takes the three-byte branch and
// gives E2 82 AC. The caller has already refused codes above 0x10FFFF, so four bytes are enough.
void AppendUtf8(std::string& out, unsigned code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}
// The wording that follows "Invalid value for property X:" when a token does not fit the
// property's kind.
const char* KindText(TTypeKind Kind) {
    switch (Kind) {
        case tkInteger:
        case tkInt64: return "an integer";
        case tkFloat: return "a number";
        case tkString: return "a string";
        case tkBoolean: return "True or False";
        case tkEnumeration: return "a name";
        case tkSet: return "a set";
        case tkBytes: return "binary data";
        case tkStrings: return "a list of strings";
        case tkCollection: return "a collection";
        case tkComponent: return "a component name";
    }
    return "a value";
}
}  // namespace

TReader::TReader(std::string Text) : FText(std::move(Text)) {}
// Defaulted here rather than in the header because destroying FPeeked needs Token to be a complete
// type.
TReader::~TReader() = default;

void TReader::Error(const std::string& Message) const {
    // With no token held, as while ReadBinary scans its digits, the line reached so far is the one
    // to report.
    int line = FPeeked ? FPeeked->Line : FLine;
    throw EReadError(Format("Line %d: %s", {line, Message}));
}

namespace {
// For errors that belong to an earlier line than the token now held, such as the "object" line of
// a component whose properties were already read.
[[noreturn]] void ErrorAt(int Line, const std::string& Message) {
    throw EReadError(Format("Line %d: %s", {Line, Message}));
}
}  // namespace

// Scans the next token once and keeps it; further calls return the same one until Next takes it.
// The reference is good only until then, because Next frees the held token.
const TReader::Token& TReader::Peek() {
    if (FPeeked) return *FPeeked;
    auto tok = std::make_unique<Token>();
    // Blanks and line ends.
    while (FPos < FText.size()) {
        char c = FText[FPos];
        // Line ends are counted only here and in ReadBinary. No token can contain one, since a
        // string that meets a line end is an error.
        if (c == '\n') ++FLine;
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n') break;
        ++FPos;
    }
    tok->Line = FLine;
    // Stored before it is scanned, so that an Error raised below reports the line the token starts
    // on.
    FPeeked = std::move(tok);
    Token& t = *FPeeked;
    // The token is still of kind End and FPos does not move, so asking again at the end of the
    // text gives End again.
    if (FPos >= FText.size()) return t;
    char c = FText[FPos];
    if (IsIdentStart(c)) {
        size_t start = FPos;
        while (FPos < FText.size() && (IsIdentStart(FText[FPos]) || IsDigit(FText[FPos]) || FText[FPos] == '.')) ++FPos;
        // Dots are part of the identifier, so a reference path such as "Data.Session" arrives as a
        // single token and is split later by FindReference.
        t.Kind = Token::Ident;
        t.Text = FText.substr(start, FPos - start);
    } else if (IsDigit(c) || ((c == '-' || c == '+') && FPos + 1 < FText.size() && IsDigit(FText[FPos + 1]))) {
        size_t start = FPos;
        // A sign belongs to the number only when a digit follows directly; a lone '-' or '+' ends
        // up in InvalidCharacter.
        if (c == '-' || c == '+') ++FPos;
        bool isFloat = false;
        while (FPos < FText.size() && IsDigit(FText[FPos])) ++FPos;
        if (FPos < FText.size() && FText[FPos] == '.') {
            isFloat = true;
            ++FPos;
            while (FPos < FText.size() && IsDigit(FText[FPos])) ++FPos;
        }
        if (FPos < FText.size() && (FText[FPos] == 'e' || FText[FPos] == 'E')) {
            isFloat = true;
            ++FPos;
            if (FPos < FText.size() && (FText[FPos] == '-' || FText[FPos] == '+')) ++FPos;
            while (FPos < FText.size() && IsDigit(FText[FPos])) ++FPos;
        }
        t.Text = FText.substr(start, FPos - start);
        // std::from_chars accepts a leading '-' but not a '+', so the plus is stepped over.
        const char* first = t.Text.c_str() + (t.Text[0] == '+' ? 1 : 0);
        const char* last = t.Text.c_str() + t.Text.size();
        if (isFloat) {
            t.Kind = Token::Float;
            auto res = std::from_chars(first, last, t.Real);
            // The test on res.ptr catches text that only begins as a number: for "1e" the
            // conversion stops after the 1, short of last.
            if (res.ec != std::errc() || res.ptr != last) Error("Invalid number " + t.Text);
        } else {
            t.Kind = Token::Integer;
            auto res = std::from_chars(first, last, t.Int);
            // Integers are held in 64 bits: 9223372036854775807 passes, one more is refused here.
            // Narrower limits are left to the property's kind.
            if (res.ec != std::errc() || res.ptr != last) Error("Integer " + t.Text + " out of range");
        }
    } else if (c == '\'' || c == '#') {
        t.Kind = Token::String;
        // Quoted parts and #codes that touch form one string: 'a'#39'b' gives a'b. A blank between
        // two parts ends the first string and starts another.
        while (FPos < FText.size() && (FText[FPos] == '\'' || FText[FPos] == '#')) {
            if (FText[FPos] == '#') {
                ++FPos;
                size_t start = FPos;
                unsigned code = 0;
                // Eight digits at most, so that code cannot overflow before the range check:
                // 99999999 still fits in 32 bits.
                while (FPos < FText.size() && IsDigit(FText[FPos]) && FPos - start < 8)
                    code = code * 10 + static_cast<unsigned>(FText[FPos++] - '0');
                if (FPos == start || code > 0x10FFFF) Error("Invalid character code in a string");
                // Codes below 256 are bytes, as the writer writes them.
                if (code < 256)
                    t.Text += static_cast<char>(code);
                else
                    AppendUtf8(t.Text, code);
                continue;
            }
            ++FPos;
            for (;;) {
                if (FPos >= FText.size()) Error("Unterminated string");
                char d = FText[FPos];
                if (d == '\n' || d == '\r') Error("Unterminated string");
                ++FPos;
                if (d == '\'') {
                    // Two quotes in a row inside a string stand for one quote; a single one closes
                    // it. Thus '' is the empty string and '''' is one quote.
                    if (FPos < FText.size() && FText[FPos] == '\'') {
                        t.Text += '\'';
                        ++FPos;
                        continue;
                    }
                    break;
                }
                t.Text += d;
            }
        }
    } else if (std::string_view("=:[](){}<>,").find(c) != std::string_view::npos) {
        t.Kind = Token::Symbol;
        t.Text = std::string(1, c);
        ++FPos;
    } else {
        InvalidCharacter();
    }
    return t;
}

// Names the character at FPos whole: a UTF-8 sequence as its character, a
// byte that starts none as its code, so the message stays valid UTF-8.
void TReader::InvalidCharacter() {
    auto lead = static_cast<unsigned char>(FText[FPos]);
    // The length comes from the high bits of the lead byte; 0 marks a byte that cannot start a
    // sequence. The bytes C3 A9 count as 2 and are shown as the character, while a lone A9 gives 0
    // and is reported as #169.
    size_t length = lead < 0x80 ? 1 : (lead & 0xE0) == 0xC0 ? 2 : (lead & 0xF0) == 0xE0 ? 3 : (lead & 0xF8) == 0xF0 ? 4 : 0;
    bool whole = length > 0 && FPos + length <= FText.size();
    for (size_t i = 1; whole && i < length; ++i)
        whole = (static_cast<unsigned char>(FText[FPos + i]) & 0xC0) == 0x80;
    // Control characters are given by code too, as they would be invisible in the message.
    if (!whole || lead < 32 || lead == 127) Error(Format("Invalid character #%d", {static_cast<int>(lead)}));
    Error(Format("Invalid character '%s'", {FText.substr(FPos, length)}));
}

// Moves the token out and empties FPeeked, so a reference obtained from Peek earlier must not be
// used after this call. The next token is not scanned yet, which ReadBinary depends on.
TReader::Token TReader::Next() {
    Peek();
    Token t = std::move(*FPeeked);
    FPeeked.reset();
    return t;
}

// Consumes the symbol or raises; What is the wording for the message, quotes included. End of text
// gets its own message instead of "found end of text".
void TReader::Expect(char Symbol, const char* What) {
    const Token& t = Peek();
    if (!t.IsSymbol(Symbol)) {
        if (t.Kind == Token::End) Error("Unexpected end of text");
        Error(Format("%s expected but %s found", {std::string(What), t.Describe()}));
    }
    Next();
}

std::string TReader::ExpectIdent(const char* What) {
    const Token& t = Peek();
    if (t.Kind != Token::Ident) {
        if (t.Kind == Token::End) Error("Unexpected end of text");
        Error(Format("%s expected but %s found", {std::string(What), t.Describe()}));
    }
    return Next().Text;
}

void TReader::Enter() {
    // One counter covers components and collections, both of which recurse, and so bounds the
    // stack a deeply nested text can use. Exactly MaxNesting levels pass; the next one raises.
    // Leave runs only on success, which is why ReadRootComponent starts again from 0.
    if (++FDepth > MaxNesting) Error(Format("Nesting too deep (more than %d levels)", {MaxNesting}));
}

// --- components

TComponent* TReader::ReadRootComponent(TComponent* Owner) {
    FLoaded.clear();
    // A read that failed may have left entries that point into its deleted tree.
    FFixups.clear();
    FDepth = 0;
    FRoot = nullptr;
    try {
        ReadComponent(nullptr);
        if (Peek().Kind != Token::End) Error("End of text expected but " + Peek().Describe() + " found");
        // Runs once the whole tree exists, so a reference may name a component that comes later in
        // the text. The root is not inserted yet, hence Owner is passed along for the search.
        ResolveFixups(FRoot, Owner);
        if (Owner) {
            const std::string& name = FRoot->Name();
            if (!name.empty() && Owner->FindComponent(name))
                ErrorAt(1, Format("A component named %s already exists", {name}));
            Owner->InsertComponent(FRoot);
        }
    } catch (...) {
        // ReadComponent sets FRoot as soon as the root is created, so a half-read tree is reached
        // from here; it is null when the creation itself failed.
        delete FRoot;
        FRoot = nullptr;
        FLoaded.clear();
        throw;
    }
    TComponent* root = FRoot;
    try {
        CallLoaded(root);
    } catch (...) {
        // By now Owner lists the root, so it has to be taken out before it is deleted.
        if (Owner) Owner->RemoveComponent(root);
        delete root;
        FRoot = nullptr;
        FLoaded.clear();
        throw;
    }
    FLoaded.clear();
    FRoot = nullptr;
    return root;
}

namespace {
// The component's path from the root, as a reader of the form knows it.
std::string LoadingPath(const TComponent* Component, const TComponent* Root) {
    std::string path;
    // Climbs through the owners and stops at Root, even if Root has an owner itself. An unnamed
    // component shows its class: an unnamed TTimer in Main reads as "Main.TTimer".
    for (const TComponent* c = Component; c; c = c == Root ? nullptr : c->Owner()) {
        std::string name = c->Name().empty() ? c->ClassName() : c->Name();
        path = path.empty() ? name : name + "." + path;
    }
    return path;
}
}  // namespace

// A component that fails to finish loading (a connection that cannot open)
// is named with the line of its "object".
void TReader::CallLoaded(TComponent* Root) {
    // Loops over a copy, so a change to FLoaded during a Loaded call cannot upset the iteration.
    // Entries are in text order, so a component is notified before the components nested in it.
    for (const LoadedEntry& e : std::vector<LoadedEntry>(FLoaded)) {
        try {
            e.Component->Loaded();
        } catch (const Exception& x) {
            ErrorAt(e.Line, Format("Error loading %s: %s", {LoadingPath(e.Component, Root), x.Message()}));
        }
    }
}

// Reads "object Name: Class" or "object Class", then properties, then nested objects, up to "end".
// Properties must come first: after a nested object only another "object" or "end" is accepted.
// Parent is null for the root only.
TComponent* TReader::ReadComponent(TComponent* Parent) {
    if (!Peek().IsIdent("object")) {
        if (Peek().Kind == Token::End) Error("Unexpected end of text");
        Error("'object' expected but " + Peek().Describe() + " found");
    }
    // Kept for the errors below, since the held token may be on a later line by the time they are
    // raised.
    int line = Next().Line;
    Enter();
    std::string name, className = ExpectIdent("A class name");
    if (Peek().IsSymbol(':')) {
        Next();
        // The first identifier is known to be a name only once the colon is seen; without one it
        // was the class.
        name = className;
        className = ExpectIdent("A class name");
    }
    TClass cls = GetClass(className);
    if (!cls) ErrorAt(line, Format("Class %s not found", {className}));
    if (!cls->Create) ErrorAt(line, Format("Class %s cannot be created", {className}));
    TComponent* c = nullptr;
    try {
        // A constructor's exception is turned into a read error that carries the line of the
        // "object".
        c = cls->Create(Parent);
    } catch (const Exception& e) {
        ErrorAt(line, e.Message());
    }
    // Recorded at once, so that the clean-up in ReadRootComponent can delete the tree whatever
    // fails next.
    if (!Parent) FRoot = c;
    FLoaded.push_back(LoadedEntry{c, line});
    // Both states are set before the name and the properties, so a setter that runs during the
    // read can tell that the component is still loading.
    c->IncludeState(csLoading);
    c->IncludeState(csReading);
    if (!name.empty()) {
        try {
            c->SetName(name);
        } catch (const Exception& e) {
            ErrorAt(line, e.Message());
        }
    }
    ReadProperties(c);
    while (Peek().IsIdent("object")) ReadComponent(c);
    if (!Peek().IsIdent("end")) {
        if (Peek().Kind == Token::End) Error("Unexpected end of text");
        Error("'end' expected but " + Peek().Describe() + " found");
    }
    Next();
    Leave();
    return c;
}

// Stops, without consuming it, at the first token that cannot start a property; the caller decides
// whether that token is right. "end" and "object" therefore cannot serve as property names.
void TReader::ReadProperties(TPersistent* Instance) {
    for (;;) {
        const Token& t = Peek();
        if (t.Kind != Token::Ident || t.IsIdent("end") || t.IsIdent("object")) return;
        ReadProperty(Instance);
    }
}

void TReader::ReadProperty(TPersistent* Instance) {
    Token nameTok = Next();
    Expect('=', "'='");
    // Published properties come first. Any other name is offered to DefineProperties, which calls
    // back DefineProperty or DefineBinaryProperty for what the instance defines; the one that
    // matches FPropName reads the value and sets FPropHandled.
    const TPropInfo* prop = GetPropInfo(Instance->ClassType(), nameTok.Text);
    try {
        if (prop) {
            ReadPropValue(Instance, *prop);
            return;
        }
        // Reading a defined property can lead back here, for instance through a collection whose
        // items define properties too. Without the saved pair the inner property would overwrite
        // the outer one's name and flag.
        std::string saved = FPropName;
        bool savedHandled = FPropHandled;
        FPropName = nameTok.Text;
        FPropHandled = false;
        Instance->DefineProperties(this);
        bool handled = FPropHandled;
        FPropName = saved;
        FPropHandled = savedHandled;
        if (!handled)
            ErrorAt(nameTok.Line,
                    Format("Property %s does not exist in %s", {nameTok.Text, Instance->ClassName()}));
    } catch (const EReadError&) {
        // Errors of the reader already name their line; the handler below would put a second one
        // around them.
        throw;
    } catch (const Exception& e) {
        // A setter refused the value.
        ErrorAt(nameTok.Line, Format("Invalid value for property %s: %s", {nameTok.Text, e.Message()}));
    }
}

// Checks the held token against the property's kind before assigning. Since t refers to that
// token, t and wrong() are usable only until the first Next in each case.
void TReader::ReadPropValue(TPersistent* Instance, const TPropInfo& Prop) {
    const Token& t = Peek();
    auto wrong = [&]() {
        if (t.Kind == Token::End) Error("Unexpected end of text");
        Error(Format("Invalid value for property %s: %s expected but %s found",
                     {Prop.Name, std::string(KindText(Prop.Kind)), t.Describe()}));
    };
    switch (Prop.Kind) {
        case tkInteger: {
            if (t.Kind != Token::Integer) wrong();
            // The lexer lets 64-bit values through, so 2147483648 is a valid token but is refused
            // for a 32-bit property.
            if (t.Int < std::numeric_limits<std::int32_t>::min() || t.Int > std::numeric_limits<std::int32_t>::max())
                Error(Format("Invalid value for property %s: %s out of range", {Prop.Name, t.Text}));
            Prop.Set(Instance, Variant(static_cast<std::int32_t>(Next().Int)));
            break;
        }
        case tkInt64:
            if (t.Kind != Token::Integer) wrong();
            Prop.Set(Instance, Variant(Next().Int));
            break;
        // ReadFloat also takes an integer token, so a float property may be written as 5.
        case tkFloat: Prop.Set(Instance, Variant(ReadFloat())); break;
        case tkString:
            if (t.Kind != Token::String) wrong();
            Prop.Set(Instance, Variant(Next().Text));
            break;
        case tkBoolean:
            if (!t.IsIdent("True") && !t.IsIdent("False")) wrong();
            Prop.Set(Instance, Variant(Next().IsIdent("True")));
            break;
        case tkEnumeration: {
            if (t.Kind != Token::Ident) wrong();
            int ordinal = Prop.EnumValue(t.Text);
            if (ordinal < 0) Error(Format("Invalid value for property %s: unknown name %s", {Prop.Name, t.Text}));
            Next();
            Prop.Set(Instance, Variant(ordinal));
            break;
        }
        case tkSet: {
            if (!t.IsSymbol('[')) wrong();
            Next();
            // Bit n stands for the member with ordinal n: members with ordinals 0 and 2 give 1 + 4
            // = 5. A nonzero mask also tells that a member was read, so a comma is due before the
            // next one. "[]" gives 0.
            std::uint64_t bits = 0;
            while (!Peek().IsSymbol(']')) {
                if (bits != 0 || Peek().IsSymbol(',')) Expect(',', "','");
                std::string member = ExpectIdent("A set member");
                int ordinal = Prop.EnumValue(member);
                // The mask has 64 bits, and shifting by 64 or more is undefined.
                if (ordinal < 0 || ordinal >= 64)
                    Error(Format("Invalid value for property %s: unknown name %s", {Prop.Name, member}));
                bits |= std::uint64_t{1} << ordinal;
            }
            Next();
            Prop.Set(Instance, Variant(static_cast<std::int64_t>(bits)));
            break;
        }
        case tkBytes:
            if (!t.IsSymbol('{')) wrong();
            // The brace is only looked at here, because ReadBinary expects to consume it itself.
            Prop.Set(Instance, Variant(ReadBinary()));
            break;
        case tkStrings:
            if (!t.IsSymbol('(')) wrong();
            // Consumes the opening parenthesis, which ReadStrings expects to be gone. The list is
            // the instance's own, filled in place rather than assigned; collections below work the
            // same way.
            ReadValue();
            ReadStrings(*static_cast<TStrings*>(Prop.GetObject(Instance)));
            break;
        case tkCollection:
            if (!t.IsSymbol('<')) wrong();
            ReadValue();
            ReadCollection(static_cast<TCollection*>(Prop.GetObject(Instance)));
            break;
        case tkComponent: {
            if (t.Kind != Token::Ident) wrong();
            // The named component may not exist yet, so only "nil" is assigned now. The entry
            // keeps the addresses of Instance and Prop, so both have to live until ResolveFixups.
            Token nameTok = Next();
            if (SameText(nameTok.Text, "nil"))
                Prop.SetComponent(Instance, nullptr);
            else
                FFixups.push_back(Fixup{Instance, &Prop, nameTok.Text, nameTok.Line});
            break;
        }
    }
}

namespace {
// Searches Top, then its components depth first, so the first match in that order wins when a name
// occurs twice.
TComponent* FindInTree(TComponent* Top, const std::string& Name) {
    if (SameText(Top->Name(), Name)) return Top;
    for (int i = 0; i < Top->ComponentCount(); ++i)
        if (TComponent* found = FindInTree(Top->Components(i), Name)) return found;
    return nullptr;
}

// A reference as the writer writes it: a name of the text, or a path whose
// first name is a module beside the root (or a global one).
TComponent* FindReference(TComponent* Root, TComponent* Owner, const std::string& Path) {
    // With "Data.Session", first is "Data" and the loop then asks that component for "Session".
    // When there is no dot, end is npos and the loop is skipped.
    size_t end = Path.find('.');
    std::string first = Path.substr(0, end);
    // Components of the text hide those of the same name beside the root, and these hide global
    // ones.
    TComponent* found = FindInTree(Root, first);
    if (!found && Owner) found = Owner->FindComponent(first);
    if (!found) found = FindGlobalComponent(first);
    // Each further part is looked up only among the components of the one before; a part that is
    // not found gives null and ends the walk.
    while (found && end != std::string::npos) {
        size_t start = end + 1;
        end = Path.find('.', start);
        found = found->FindComponent(Path.substr(start, end == std::string::npos ? end : end - start));
    }
    return found;
}

std::vector<TFindGlobalComponent>& GlobalComponentProcs() {
    // A static inside the function is built on first use, so a registration made during static
    // initialisation works in whatever order the modules start.
    static std::vector<TFindGlobalComponent> procs;
    return procs;
}
}  // namespace

// A null procedure and one already in the list are ignored, so a single unregister undoes repeated
// registrations.
void RegisterFindGlobalComponentProc(TFindGlobalComponent Proc) {
    auto& procs = GlobalComponentProcs();
    if (Proc && std::find(procs.begin(), procs.end(), Proc) == procs.end()) procs.push_back(Proc);
}

void UnregisterFindGlobalComponentProc(TFindGlobalComponent Proc) { std::erase(GlobalComponentProcs(), Proc); }

// Asks the procedures in the order they were registered and takes the first hit. A procedure must
// not register or unregister others while it is asked, as that would change the list being walked.
TComponent* FindGlobalComponent(const std::string& Name) {
    for (TFindGlobalComponent proc : GlobalComponentProcs())
        if (TComponent* found = proc(Name)) return found;
    return nullptr;
}

void TReader::ResolveFixups(TComponent* Root, TComponent* Owner) {
    for (const Fixup& f : FFixups) {
        TComponent* target = FindReference(Root, Owner, f.Name);
        if (!target) ErrorAt(f.Line, Format("Invalid value for property %s: component %s not found", {f.Prop->Name, f.Name}));
        try {
            // The setter may refuse the component it is given; the error then names the line of
            // the reference, not the end of the text.
            f.Prop->SetComponent(f.Instance, target);
        } catch (const Exception& e) {
            ErrorAt(f.Line, Format("Invalid value for property %s: %s", {f.Prop->Name, e.Message()}));
        }
    }
    FFixups.clear();
}

// --- defined properties

void TReader::DefineProperty(const std::string& Name, const TReaderProc& ReadData, const TWriterProc&, bool) {
    // Called once for every property the instance defines, whichever one the text holds; calls
    // with another name, or after one has matched, do nothing. ReadData must consume the whole
    // value, or ReadProperties goes on in the middle of it.
    if (FPropHandled || !ReadData || !SameText(Name, FPropName)) return;
    FPropHandled = true;
    ReadData(*this);
}

void TReader::DefineBinaryProperty(const std::string& Name, const TBinaryReadProc& ReadData, const TBinaryWriteProc&,
                                   bool) {
    if (FPropHandled || !ReadData || !SameText(Name, FPropName)) return;
    FPropHandled = true;
    // The braces and the hex digits are dealt with before ReadData is called, so it receives plain
    // bytes.
    ReadData(ReadBinary());
}

// --- values

TValueType TReader::NextValue() {
    const Token& t = Peek();
    switch (t.Kind) {
        case Token::Ident:
            if (t.IsIdent("True")) return vaTrue;
            if (t.IsIdent("False")) return vaFalse;
            if (t.IsIdent("Null")) return vaNull;
            if (t.IsIdent("nil")) return vaNil;
            return vaIdent;
        case Token::String: return vaString;
        case Token::Integer:
            return t.Int >= std::numeric_limits<std::int32_t>::min() && t.Int <= std::numeric_limits<std::int32_t>::max()
                       ? vaInt32
                       : vaInt64;
        case Token::Float: return vaDouble;
        case Token::Symbol:
            if (t.IsSymbol('(')) return vaList;
            if (t.IsSymbol('<')) return vaCollection;
            if (t.IsSymbol('[')) return vaSet;
            if (t.IsSymbol('{')) return vaBinary;
            break;
        case Token::End: Error("Unexpected end of text");
    }
    Error("A value expected but " + t.Describe() + " found");
}

TValueType TReader::ReadValue() {
    TValueType v = NextValue();
    // Only the openers of lists and collections are consumed, as ReadStrings and ReadCollection
    // start behind them. A '{' stays for ReadBinary, and simple values stay for their own Read
    // method.
    if (v == vaList || v == vaCollection) Next();
    return v;
}

std::int64_t TReader::ReadInteger() {
    if (Peek().Kind != Token::Integer) Error("An integer expected but " + Peek().Describe() + " found");
    return Next().Int;
}

double TReader::ReadFloat() {
    const Token& t = Peek();
    if (t.Kind == Token::Integer) return static_cast<double>(Next().Int);
    if (t.Kind != Token::Float) Error("A number expected but " + t.Describe() + " found");
    return Next().Real;
}

std::string TReader::ReadString() {
    if (Peek().Kind != Token::String) Error("A string expected but " + Peek().Describe() + " found");
    return Next().Text;
}

bool TReader::ReadBoolean() {
    const Token& t = Peek();
    if (!t.IsIdent("True") && !t.IsIdent("False")) Error("True or False expected but " + t.Describe() + " found");
    return Next().IsIdent("True");
}

std::string TReader::ReadIdent() { return ExpectIdent("A name"); }

// Takes pairs of hex digits up to '}', with blanks and line ends allowed anywhere, even inside a
// pair; "{}" gives no bytes.
TBytes TReader::ReadBinary() {
    Expect('{', "'{'");
    // The hex digits are read straight from the text: they are no tokens.
    TBytes data;
    int high = -1;
    // FPos stands right behind the brace because Expect ended with Next and nothing was peeked
    // since. A Peek before this loop would already have swallowed the first digits as a number or
    // a name.
    for (;;) {
        if (FPos >= FText.size()) Error("Unexpected end of text");
        char c = FText[FPos++];
        // The lexer does not see these line ends, so they are counted here to keep later messages
        // on the right line.
        if (c == '\n') ++FLine;
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') continue;
        if (c == '}') break;
        int v = HexValue(c);
        if (v < 0) Error(Format("Invalid character '%s' in binary data", {std::string(1, c)}));
        if (high < 0) {
            high = v;
        } else {
            // high holds the first digit of a pair, or -1 between pairs: "4F" gives 4 * 16 + 15 =
            // 79.
            data.push_back(static_cast<std::uint8_t>(high * 16 + v));
            high = -1;
        }
    }
    if (high >= 0) Error("Binary data with an odd number of hex digits");
    return data;
}

Variant TReader::ReadVariant() {
    switch (NextValue()) {
        case vaNull: Next(); return Variant::Null();
        case vaTrue:
        case vaFalse: return Variant(ReadBoolean());
        // NextValue has checked the range, so the cast loses nothing and the variant keeps the
        // narrower type.
        case vaInt32: return Variant(static_cast<std::int32_t>(ReadInteger()));
        case vaInt64: return Variant(ReadInteger());
        case vaDouble: return Variant(ReadFloat());
        case vaString: return Variant(ReadString());
        case vaBinary: return Variant(ReadBinary());
        // Names, nil, sets, lists and collections are no variant values; the token is left
        // unconsumed for the message.
        default: Error("A value expected but " + Peek().Describe() + " found");
    }
}

// Expects the '(' to be consumed already and replaces what the list held. Strings are separated by
// blanks, not commas: 'a' 'b' are two entries, 'a''b' is one. At the end of the text ReadString
// raises, so the loop cannot run on.
void TReader::ReadStrings(TStrings& Value) {
    TStringsUpdate update(Value);
    Value.Clear();
    while (!Peek().IsSymbol(')')) Value.Add(ReadString());
    Next();
}

// Expects the '<' to be consumed already. The items in the text replace existing ones, and each is
// filled right after it is added, so a failure leaves the collection partly read.
void TReader::ReadCollection(TCollection* Value) {
    Enter();
    Value->Clear();
    while (Peek().IsIdent("item")) {
        Next();
        TCollectionItem* item = Value->AddItem();
        ReadProperties(item);
        if (!Peek().IsIdent("end")) {
            if (Peek().Kind == Token::End) Error("Unexpected end of text");
            Error("'end' expected but " + Peek().Describe() + " found");
        }
        Next();
    }
    Expect('>', "'item' or '>'");
    Leave();
}

// When Owner is null the caller has to delete the result; on failure nothing is returned and the
// exception passes through.
TComponent* ReadComponentText(const std::string& Text, TComponent* Owner) {
    TReader reader(Text);
    return reader.ReadRootComponent(Owner);
}

}  // namespace Zavolant::Rtl
