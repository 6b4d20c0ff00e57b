#pragma once
// Component streaming in a text form:
//
//   object Query1: TMyQuery
//     Caption = 'It''s here'#13#10     strings: quotes doubled, control
//     Count = 12                       characters as #n, parts adjoining
//     Ratio = 0.25                     floats always carry '.' or 'e'
//     Enabled = False                  booleans, enumerations by name
//     Options = [opFirst, opLast]      sets
//     SQL = (                          string lists
//       'select *'
//       'from t')
//     Items = <                        collections
//       item
//         Name = 'a'
//       end>
//     Icon = {0A0B0C}                  byte strings in hex
//     Source = DataSource1             references to other components
//     Lookup = Module1.Codes           ... and to those of another module
//     object DataSource1: TMySource    owned components, nested
//     end
//   end
//
// A reference names a component of the text by its name. A component outside
// it (on another form or data module) is named by the path from its module:
// the module is the outermost owner below the one the root has (so a module
// and the root are owned alike, typically both by the application, or both
// by nobody), and the path its name, then each owner's below it, then the
// component's. A reader finds the module among the components of the owner
// it reads into, else through FindGlobalComponent, so the other module must
// exist when the text is read. A reference to a component without a name
// (or one whose module path has a gap) is not written: it could not be read
// back.
//
// What a component writes: its published properties (rtl/TypInfo.h) that
// are stored and not at their default, then the properties its
// DefineProperties defines whose has-data predicate holds, then its children
// (GetChildren). Reading is all-or-nothing: the root and everything in it are
// made without an owner, with csLoading and csReading set; references are
// resolved once the whole text is read; only then is the root given to its
// owner and Loaded called on every component read, in the order they were
// read (the root first). Any fault (a class not registered, an unknown
// property, a value of the wrong kind or out of the property's range,
// truncated text, nesting deeper than MaxNesting, a setter that refuses the
// value) raises EReadError whose text starts with "Line N: " and leaves
// nothing behind: no component is left over and the owner is untouched. A
// component whose Loaded fails (a connection that cannot open, say) raises
// EReadError too, naming the line of its "object", the component and the
// root, with the failure's own text after them; what was read is freed.
#include <functional>
#include <string>
#include <vector>

#include "rtl/TypInfo.h"

namespace Zavolant::Rtl {

class TReader;
class TWriter;

using TReaderProc = std::function<void(TReader& Reader)>;
using TWriterProc = std::function<void(TWriter& Writer)>;
// Binary properties hand over their bytes whole.
using TBinaryReadProc = std::function<void(const TBytes& Data)>;
using TBinaryWriteProc = std::function<void(TBytes& Data)>;

// What a DefineProperties override talks to: the reader or the writer.
class TFiler {
public:
    virtual ~TFiler() = default;
    // HasData: whether the writer writes the property (ignored by a reader).
    virtual void DefineProperty(const std::string& Name, const TReaderProc& ReadData, const TWriterProc& WriteData,
                                bool HasData) = 0;
    virtual void DefineBinaryProperty(const std::string& Name, const TBinaryReadProc& ReadData,
                                      const TBinaryWriteProc& WriteData, bool HasData) = 0;
    // While writing a component as a difference from another one (a form
    // inherited from another form): the matching object of that other one,
    // against which values count as changed. nullptr otherwise, and always
    // when reading.
    TPersistent* Ancestor() const { return FAncestor; }
    // The component at the top of what is being read or written.
    TComponent* Root() const { return FRoot; }

protected:
    TPersistent* FAncestor = nullptr;
    TComponent* FRoot = nullptr;
};

// The kind of the next value in the text.
enum TValueType {
    vaNull, vaList, vaInt8, vaInt16, vaInt32, vaExtended, vaString, vaIdent, vaFalse, vaTrue, vaBinary, vaSet,
    vaLString, vaNil, vaCollection, vaSingle, vaCurrency, vaDate, vaWString, vaInt64, vaUTF8String, vaDouble
};

class TWriter : public TFiler {
public:
    TWriter() = default;

    // Writes Root and everything in it. With an Ancestor, only what differs
    // from it (children are matched by name).
    void WriteDescendent(const TComponent* Root, const TComponent* Ancestor);
    void WriteRootComponent(const TComponent* Root) { WriteDescendent(Root, nullptr); }
    const std::string& Text() const { return FOut; }

    void DefineProperty(const std::string& Name, const TReaderProc& ReadData, const TWriterProc& WriteData,
                        bool HasData) override;
    void DefineBinaryProperty(const std::string& Name, const TBinaryReadProc& ReadData,
                              const TBinaryWriteProc& WriteData, bool HasData) override;

    // Values, for the write procedures of defined properties: each writes
    // one value.
    void WriteInteger(std::int64_t Value);
    void WriteFloat(double Value);
    void WriteString(const std::string& Value);
    void WriteBoolean(bool Value);
    void WriteIdent(const std::string& Ident);
    void WriteBinary(const TBytes& Value);
    // Null, booleans, numbers, texts and byte strings; dates as their float.
    void WriteVariant(const Variant& Value);
    void WriteStrings(const TStrings& Value);
    // "<", each item with its properties, ">".
    void WriteCollection(const TCollection* Value);

private:
    void WriteComponent(const TComponent* Component, const TComponent* Ancestor);
    void WriteProperties(const TPersistent* Instance, const TPersistent* Ancestor);
    void WriteProperty(const TPersistent* Instance, const TPropInfo& Prop);
    // How the text names Target (see the top of this header); empty when it
    // cannot be named.
    std::string ReferenceText(const TComponent* Target) const;
    void BeginProperty(const std::string& Name);
    void NewLine();

    std::string FOut;
    int FIndent = 0;
};

class TReader : public TFiler {
public:
    explicit TReader(std::string Text);
    ~TReader() override;

    // Reads one component with everything in it; on success it belongs to
    // Owner (or to the caller when Owner is nullptr).
    TComponent* ReadRootComponent(TComponent* Owner);

    void DefineProperty(const std::string& Name, const TReaderProc& ReadData, const TWriterProc& WriteData,
                        bool HasData) override;
    void DefineBinaryProperty(const std::string& Name, const TBinaryReadProc& ReadData,
                              const TBinaryWriteProc& WriteData, bool HasData) override;

    // The kind of the next value, without taking it.
    TValueType NextValue();
    // Takes the opening marker of a list ("(") or a collection ("<") and
    // returns vaList or vaCollection; any other value is left in place and
    // its kind returned.
    TValueType ReadValue();
    std::int64_t ReadInteger();
    double ReadFloat();  // an integer is accepted too
    std::string ReadString();
    bool ReadBoolean();
    std::string ReadIdent();
    TBytes ReadBinary();
    // What WriteVariant writes: Null, True/False, numbers, texts, bytes.
    Variant ReadVariant();
    // The items of a list, after ReadValue took the "(".
    void ReadStrings(TStrings& Value);
    // The items of a collection, after ReadValue took the "<": the
    // collection is cleared, then one item is added per "item ... end".
    void ReadCollection(TCollection* Value);

    // Raises EReadError "Line N: Message" for the current line.
    [[noreturn]] void Error(const std::string& Message) const;

    static constexpr int MaxNesting = 64;

private:
    struct Token;
    struct Fixup {
        TObject* Instance;
        const TPropInfo* Prop;
        std::string Name;
        int Line;
    };
    // A component read, with the line of its "object".
    struct LoadedEntry {
        TComponent* Component;
        int Line;
    };

    const Token& Peek();
    Token Next();
    void Expect(char Symbol, const char* What);
    std::string ExpectIdent(const char* What);
    TComponent* ReadComponent(TComponent* Parent);
    void ReadProperties(TPersistent* Instance);
    void ReadProperty(TPersistent* Instance);
    void ReadPropValue(TPersistent* Instance, const TPropInfo& Prop);
    void ResolveFixups(TComponent* Root, TComponent* Owner);
    void CallLoaded(TComponent* Root);
    [[noreturn]] void InvalidCharacter();
    void Enter();
    void Leave() { --FDepth; }

    std::string FText;
    size_t FPos = 0;
    int FLine = 1;
    std::unique_ptr<Token> FPeeked;
    int FDepth = 0;
    std::vector<LoadedEntry> FLoaded;
    std::vector<Fixup> FFixups;
    // The property that DefineProperties is asked about, and whether one of
    // its definitions took it.
    std::string FPropName;
    bool FPropHandled = false;
};

// Finds a module (a form or data module kept outside any owner) by name for
// a reader that meets a reference to one; nullptr when it knows none.
using TFindGlobalComponent = TComponent* (*)(const std::string& Name);
// The lookups are asked in the order they were registered; registering one
// twice is harmless.
void RegisterFindGlobalComponentProc(TFindGlobalComponent Proc);
void UnregisterFindGlobalComponentProc(TFindGlobalComponent Proc);
// The first component a registered lookup finds; nullptr when none does.
TComponent* FindGlobalComponent(const std::string& Name);

// The text form of Root (see the top of this header).
std::string WriteComponentText(const TComponent* Root);
// Reads a component from its text form; see TReader::ReadRootComponent.
TComponent* ReadComponentText(const std::string& Text, TComponent* Owner);

}  // namespace Zavolant::Rtl
