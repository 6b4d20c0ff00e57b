// The writing half of component streaming (rtl/Streaming.h).
#include <charconv>
#include <cmath>

#include "rtl/Streaming.h"
#include "rtl/SysUtils.h"

namespace Zavolant::Rtl {

namespace {
constexpr size_t BytesPerLine = 32;

// The high half comes first: the byte 47 has halves 2 and 15 and comes out as 2F.
void AppendHex(std::string& out, const std::uint8_t* data, size_t count) {
    static const char digits[] = "0123456789ABCDEF";
    for (size_t i = 0; i < count; ++i) {
        out += digits[data[i] >> 4];
        out += digits[data[i] & 15];
    }
}

// Decides whether WriteProperties may leave a property out because the ancestor has the same
// value. Both objects must be of the class Prop belongs to, which WriteProperties ensures by
// dropping an ancestor of another class.
bool SameValue(const TPersistent* A, const TPersistent* B, const TPropInfo& Prop) {
    switch (Prop.Kind) {
        case tkStrings: {
            auto* a = static_cast<const TStrings*>(Prop.GetObject(A));
            auto* b = static_cast<const TStrings*>(Prop.GetObject(B));
            return a && b && a->Equals(*b);
        }
        case tkCollection: {
            // Two collections are the same when they write the same text.
            TWriter wa, wb;
            wa.WriteCollection(static_cast<const TCollection*>(Prop.GetObject(A)));
            wb.WriteCollection(static_cast<const TCollection*>(Prop.GetObject(B)));
            return wa.Text() == wb.Text();
        }
        case tkComponent: {
            auto* a = static_cast<const TComponent*>(Prop.GetObject(A));
            auto* b = static_cast<const TComponent*>(Prop.GetObject(B));
            return (!a && !b) || (a && b && SameText(a->Name(), b->Name()));
        }
        default: return Prop.Get(A) == Prop.Get(B);
    }
}
}  // namespace

void TWriter::WriteDescendent(const TComponent* Root, const TComponent* Ancestor) {
    FRoot = const_cast<TComponent*>(Root);
    WriteComponent(Root, Ancestor);
}

// Writes one object block and, through GetChildren, the blocks of its children inside it, two
// blanks deeper. An ancestor of another class may have other properties, so it is dropped and the
// component is written against its defaults.
void TWriter::WriteComponent(const TComponent* Component, const TComponent* Ancestor) {
    if (Ancestor && Ancestor->ClassType() != Component->ClassType()) Ancestor = nullptr;
    FOut.append(static_cast<size_t>(FIndent), ' ');
    FOut += "object ";
    if (!Component->Name().empty()) FOut += Component->Name() + ": ";
    FOut += Component->ClassName();
    FOut += '\n';
    FIndent += 2;
    WriteProperties(Component, Ancestor);
    Component->GetChildren([&](TComponent* Child) {
        // A child is compared with the component of the same name that this level's ancestor
        // finds. Without a match it gets null and is written against its class defaults, as are
        // the children below it.
        const TComponent* childAncestor = Ancestor ? Ancestor->FindComponent(Child->Name()) : nullptr;
        WriteComponent(Child, childAncestor);
    });
    FIndent -= 2;
    FOut.append(static_cast<size_t>(FIndent), ' ');
    FOut += "end\n";
}

void TWriter::WriteProperties(const TPersistent* Instance, const TPersistent* Ancestor) {
    if (Ancestor && Ancestor->ClassType() != Instance->ClassType()) Ancestor = nullptr;
    for (const TPropInfo* prop : GetPropList(Instance->ClassType())) {
        if (!prop->IsStored(Instance)) continue;
        // With an ancestor its value decides, not the default: if the ancestor has 100 and both
        // the default and the instance have 75, the property is written, or a reader starting from
        // the ancestor would keep 100.
        if (Ancestor ? SameValue(Instance, Ancestor, *prop) : prop->IsDefault(Instance)) continue;
        // A reference without text would leave a line with nothing after the equals sign, so it is
        // left out.
        if (prop->Kind == tkComponent &&
            ReferenceText(static_cast<const TComponent*>(prop->GetObject(Instance))).empty())
            continue;
        WriteProperty(Instance, *prop);
    }
    // DefineProperties works with this ancestor in FAncestor. Nested calls, such as those for
    // collection items, set the field too, so the outer value is put back on return and on an
    // exception.
    TPersistent* savedAncestor = FAncestor;
    FAncestor = const_cast<TPersistent*>(Ancestor);
    try {
        const_cast<TPersistent*>(Instance)->DefineProperties(this);
    } catch (...) {
        FAncestor = savedAncestor;
        throw;
    }
    FAncestor = savedAncestor;
}

void TWriter::WriteProperty(const TPersistent* Instance, const TPropInfo& Prop) {
    BeginProperty(Prop.Name);
    switch (Prop.Kind) {
        case tkInteger:
        case tkInt64: WriteInteger(Prop.Get(Instance).AsInt64()); break;
        case tkFloat: WriteFloat(Prop.Get(Instance).AsDouble()); break;
        case tkString: WriteString(Prop.Get(Instance).AsString()); break;
        case tkBoolean: WriteBoolean(Prop.Get(Instance).AsBoolean()); break;
        case tkEnumeration: WriteIdent(Prop.EnumName(Prop.Get(Instance).AsInteger())); break;
        case tkSet: {
            auto bits = static_cast<std::uint64_t>(Prop.Get(Instance).AsInt64());
            FOut += '[';
            bool first = true;
            // Bit i stands for the enumeration value i, listed from low to high: bits = 5 gives
            // the names of 0 and 2, and zero gives [].
            for (int i = 0; i < 64; ++i) {
                if (!(bits & (std::uint64_t{1} << i))) continue;
                if (!first) FOut += ", ";
                first = false;
                FOut += Prop.EnumName(i);
            }
            FOut += ']';
            break;
        }
        case tkBytes: WriteBinary(Prop.Get(Instance).AsBytes()); break;
        case tkStrings: WriteStrings(*static_cast<const TStrings*>(Prop.GetObject(Instance))); break;
        case tkCollection: WriteCollection(static_cast<const TCollection*>(Prop.GetObject(Instance))); break;
        case tkComponent: WriteIdent(ReferenceText(static_cast<const TComponent*>(Prop.GetObject(Instance)))); break;
    }
    FOut += '\n';
}

// Builds a dotted name by climbing the owners. Query1 owned by Data1, where Data1 has the same
// owner as the root, gives Data1.Query1. The result is empty, and WriteProperties then drops the
// property, when the target is null or when it or an owner on the way has no name.
std::string TWriter::ReferenceText(const TComponent* Target) const {
    if (!Target || Target->Name().empty()) return {};
    const TComponent* rootOwner = FRoot ? FRoot->Owner() : nullptr;
    std::string path = Target->Name();
    for (const TComponent* c = Target;; c = c->Owner()) {
        // Inside the text the name alone finds it.
        if (c == FRoot) return Target->Name();
        const TComponent* owner = c->Owner();
        // The climb stops before the owner's name is added, so the owner shared with the root does
        // not appear in the path.
        if (!owner || owner == rootOwner) return path;  // c is the module
        if (owner->Name().empty()) return {};
        path = owner->Name() + "." + path;
    }
}

void TWriter::BeginProperty(const std::string& Name) {
    FOut.append(static_cast<size_t>(FIndent), ' ');
    FOut += Name;
    FOut += " = ";
}

void TWriter::NewLine() {
    FOut += '\n';
    FOut.append(static_cast<size_t>(FIndent + 2), ' ');
}

void TWriter::DefineProperty(const std::string& Name, const TReaderProc&, const TWriterProc& WriteData, bool HasData) {
    if (!HasData || !WriteData) return;
    BeginProperty(Name);
    WriteData(*this);
    FOut += '\n';
}

void TWriter::DefineBinaryProperty(const std::string& Name, const TBinaryReadProc&, const TBinaryWriteProc& WriteData,
                                   bool HasData) {
    if (!HasData || !WriteData) return;
    TBytes data;
    // The bytes are collected before the name is written, so a callback that throws leaves no half
    // property in the output.
    WriteData(data);
    BeginProperty(Name);
    WriteBinary(data);
    FOut += '\n';
}

void TWriter::WriteInteger(std::int64_t Value) { FOut += std::to_string(Value); }

void TWriter::WriteFloat(double Value) {
    if (!std::isfinite(Value)) throw EFilerError("A float that is not finite cannot be written");
    char buf[64];
    // Without a format or precision to_chars gives the shortest text that reads back as the same
    // double, at most 24 characters, so it fits the buffer. 3.0 comes out as 3 and gets its .0
    // below; 1e+30 stays as it is.
    auto res = std::to_chars(buf, buf + sizeof buf, Value);
    std::string text(buf, res.ptr);
    // The reader tells floats from integers by the point or the exponent.
    if (text.find_first_of(".e") == std::string::npos) text += ".0";
    FOut += text;
}

// Runs of ordinary characters stand in quotes with inner quotes doubled; control characters stand
// outside as # and their code. It's, a line feed and ok become 'It''s'#10'ok'.
void TWriter::WriteString(const std::string& Value) {
    if (Value.empty()) {
        FOut += "''";
        return;
    }
    bool quoted = false;
    for (char ch : Value) {
        // As a signed char, a UTF-8 byte of 128 or more would be negative, count as below 32 and
        // be escaped; unsigned, it is copied unchanged.
        auto c = static_cast<unsigned char>(ch);
        if (c < 32 || c == 127) {
            if (quoted) FOut += '\'';
            quoted = false;
            FOut += '#';
            FOut += std::to_string(c);
            continue;
        }
        if (!quoted) FOut += '\'';
        quoted = true;
        if (ch == '\'') FOut += '\'';
        FOut += ch;
    }
    if (quoted) FOut += '\'';
}

void TWriter::WriteBoolean(bool Value) { FOut += Value ? "True" : "False"; }

void TWriter::WriteIdent(const std::string& Ident) { FOut += Ident; }

// Up to 32 bytes stay on the property's line. 40 bytes take a new line for 32 and another for the
// remaining 8, with the brace right after the last digit.
void TWriter::WriteBinary(const TBytes& Value) {
    FOut += '{';
    if (Value.size() <= BytesPerLine) {
        AppendHex(FOut, Value.data(), Value.size());
    } else {
        for (size_t i = 0; i < Value.size(); i += BytesPerLine) {
            NewLine();
            AppendHex(FOut, Value.data() + i, std::min(BytesPerLine, Value.size() - i));
        }
    }
    FOut += '}';
}

// The type is not fully kept: Empty and Null share one word, a date becomes a plain float and
// exact decimals become strings.
void TWriter::WriteVariant(const Variant& Value) {
    switch (Value.Type()) {
        case TVarType::Empty:
        case TVarType::Null: FOut += "Null"; break;
        case TVarType::Boolean: WriteBoolean(Value.AsBoolean()); break;
        case TVarType::Integer:
        case TVarType::Int64: WriteInteger(Value.AsInt64()); break;
        case TVarType::Double: WriteFloat(Value.AsDouble()); break;
        case TVarType::Date: WriteFloat(Value.AsDateTime().Value); break;
        // Exact decimals keep every digit as text.
        case TVarType::Currency:
        case TVarType::Bcd:
        case TVarType::String: WriteString(Value.AsString()); break;
        case TVarType::Bytes: WriteBinary(Value.AsBytes()); break;
        case TVarType::Array: throw EFilerError("An array value cannot be written");
    }
}

void TWriter::WriteStrings(const TStrings& Value) {
    FOut += '(';
    for (int i = 0; i < Value.Count(); ++i) {
        NewLine();
        WriteString(Value.Get(i));
    }
    FOut += ')';
}

// Items are written against their defaults even when the owner has an ancestor, so a collection
// that differs is written in full. The last end has no line break: the bracket follows it
// directly, and the caller ends the line.
void TWriter::WriteCollection(const TCollection* Value) {
    FOut += '<';
    if (Value && Value->Count() > 0) {
        FOut += '\n';
        FIndent += 2;
        for (int i = 0; i < Value->Count(); ++i) {
            if (i > 0) FOut += '\n';
            FOut.append(static_cast<size_t>(FIndent), ' ');
            FOut += "item\n";
            FIndent += 2;
            WriteProperties(Value->GetItem(i), nullptr);
            FIndent -= 2;
            FOut.append(static_cast<size_t>(FIndent), ' ');
            FOut += "end";
        }
        FIndent -= 2;
    }
    FOut += '>';
}

std::string WriteComponentText(const TComponent* Root) {
    TWriter writer;
    writer.WriteRootComponent(Root);
    return writer.Text();
}

}  // namespace Zavolant::Rtl
