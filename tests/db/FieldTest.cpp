// Field classes: conversions, nulls, ranges, sizes and the class table.
#include <gtest/gtest.h>

#include <functional>

#include "MemDataSet.h"

using namespace Zavolant;
using namespace Zavolant::Db;
using Rtl::Variant;
using Testing::TMemDataSet;

namespace {

// One column of the given type in an open dataset, its one record in edit mode.
struct OneField {
    // The order matters: AddRow cuts its values to the columns defined so far, and Edit needs an
    // open dataset standing on a record. The record starts as null, so whatever a test reads back
    // comes from its own write.
    explicit OneField(TFieldType Type, int Size = 0) {
        ds.AddColumn("F", Type, Size);
        ds.AddRow({Variant::Null()});
        ds.Open();
        ds.Edit();
    }
    TField* F() { return ds.Fields()->Fields(0); }
    TMemDataSet ds;
};

// Convert stands for Rtl::EConvertError, raised for text that cannot be parsed, and Database for
// EDatabaseError, which covers range and access errors.
enum class Err { None, Convert, Database };

// Write and Read are kept apart so that a case can store a value through one accessor and fetch it
// through another.
struct ConvCase {
    const char* Name;
    TFieldType Type;
    int Size;
    std::function<void(TField*)> Write;
    std::function<std::string(TField*)> Read;
    // When an error is expected, an empty text means that only the kind of exception is checked,
    // not its message.
    std::string Expected;  // result of Read, or the message when the write or read fails
    Err Error = Err::None;
};

// A plain function, so that rows which read the value as text can name it instead of repeating a
// lambda.
std::string Str(TField* f) { return f->AsString(); }

}  // namespace

// Halves round away from zero: 2.5 reads as 3 and -2.5 as -3. A value can be fine for its own
// field and still fail on reading: 1LL << 40 is 1099511627776, which fits a largeint but not the
// Integer range. In the single case, 0.1 has different nearest values as float and as double, so
// equality with 0.1f proves that the value was narrowed.
TEST(Field, ConversionsAndErrors) {
    // Some expected texts need working out. The BCD value 1.23456 becomes the currency 1.2346,
    // which scaled by 10000 is 12346. "366" is the blob's length 3 followed by its last byte 66,
    // so the zero byte in the middle did not cut it short. A wide string of size 2 counts
    // characters, not bytes: the first letter takes two bytes in UTF-8, so three bytes remain.
    const ConvCase cases[] = {
        {"int from text", ftInteger, 0, [](TField* f) { f->SetAsString(" 42 "); }, Str, "42"},
        {"int bad text", ftInteger, 0, [](TField* f) { f->SetAsString("4x"); }, Str, "'4x' is not a valid integer value",
         Err::Convert},
        {"int from float rounds", ftInteger, 0, [](TField* f) { f->SetAsFloat(2.5); }, Str, "3"},
        {"int as float", ftInteger, 0, [](TField* f) { f->SetAsInteger(7); },
         [](TField* f) { return Rtl::FloatToStr(f->AsFloat()); }, "7"},
        {"int overflow", ftInteger, 0, [](TField* f) { f->SetAsLargeInt(3000000000LL); }, Str,
         "3000000000 is not a valid value for field 'F'. The allowed range is -2147483648 to 2147483647",
         Err::Database},
        {"smallint range", ftSmallint, 0, [](TField* f) { f->SetAsInteger(40000); }, Str,
         "40000 is not a valid value for field 'F'. The allowed range is -32768 to 32767", Err::Database},
        {"word range", ftWord, 0, [](TField* f) { f->SetAsInteger(-1); }, Str,
         "-1 is not a valid value for field 'F'. The allowed range is 0 to 65535", Err::Database},
        {"byte ok", ftByte, 0, [](TField* f) { f->SetValue(255); }, Str, "255"},
        {"int as boolean refused", ftInteger, 0, [](TField* f) { f->SetAsInteger(1); },
         [](TField* f) { return std::string(f->AsBoolean() ? "T" : "F"); }, "Cannot access field 'F' as type Boolean",
         Err::Database},
        {"largeint", ftLargeint, 0, [](TField* f) { f->SetAsString("9223372036854775807"); }, Str,
         "9223372036854775807"},
        {"largeint as integer overflows", ftLargeint, 0, [](TField* f) { f->SetAsLargeInt(1LL << 40); },
         [](TField* f) { return std::to_string(f->AsInteger()); },
         "1099511627776 is not a valid value for field 'F'. The allowed range is -2147483648 to 2147483647",
         Err::Database},
        {"float text", ftFloat, 0, [](TField* f) { f->SetAsString("1.25"); }, Str, "1.25"},
        {"float bad text", ftFloat, 0, [](TField* f) { f->SetAsString("abc"); }, Str,
         "'abc' is not a valid floating point value", Err::Convert},
        {"float as integer", ftFloat, 0, [](TField* f) { f->SetAsFloat(-2.5); },
         [](TField* f) { return std::to_string(f->AsInteger()); }, "-3"},
        {"single rounds to float", ftSingle, 0, [](TField* f) { f->SetAsFloat(0.1); },
         [](TField* f) { return std::string(f->AsFloat() == static_cast<double>(0.1f) ? "float" : "double"); },
         "float"},
        {"fmtbcd exact", ftFMTBcd, 4, [](TField* f) { f->SetAsString("12345678901234567890.1234"); }, Str,
         "12345678901234567890.1234"},
        {"bcd as currency", ftBCD, 4, [](TField* f) { f->SetAsString("1.23456"); },
         [](TField* f) { return std::to_string(f->AsCurrency().Scaled); }, "12346"},
        {"bcd bad text", ftBCD, 4, [](TField* f) { f->SetAsString("1,5"); }, Str, "", Err::Convert},
        {"boolean text", ftBoolean, 0, [](TField* f) { f->SetAsString("true"); }, Str, "True"},
        {"boolean as integer", ftBoolean, 0, [](TField* f) { f->SetAsBoolean(true); },
         [](TField* f) { return std::to_string(f->AsInteger()); }, "1"},
        {"boolean false as integer", ftBoolean, 0, [](TField* f) { f->SetAsString("F"); },
         [](TField* f) { return std::to_string(f->AsInteger()); }, "0"},
        {"boolean bad text", ftBoolean, 0, [](TField* f) { f->SetAsString("maybe"); }, Str,
         "'maybe' is not a valid boolean value for field 'F'", Err::Database},
        {"date keeps the day", ftDate, 0, [](TField* f) { f->SetAsDateTime(Rtl::EncodeDateTime(2024, 2, 29, 13, 5, 0, 0)); },
         Str, "2024-02-29"},
        {"time keeps the time", ftTime, 0, [](TField* f) { f->SetAsString("2024-02-29 13:05:07.250"); }, Str,
         "13:05:07.250"},
        {"datetime text", ftDateTime, 0, [](TField* f) { f->SetAsString("2001-02-03 04:05:06"); }, Str,
         "2001-02-03 04:05:06"},
        {"datetime bad text", ftDateTime, 0, [](TField* f) { f->SetAsString("yesterday"); }, Str, "", Err::Convert},
        {"timestamp parts", ftTimeStamp, 0,
         [](TField* f) {
             // The last part is in milliseconds: 123 comes back unchanged as Fractions and as
             // ".123" in the text.
             Rtl::TSQLTimeStamp ts{2020, 5, 6, 7, 8, 9, 123};
             f->SetAsSQLTimeStamp(ts);
         },
         [](TField* f) { return std::to_string(f->AsSQLTimeStamp().Fractions) + " " + f->AsString(); },
         "123 2020-05-06 07:08:09.123"},
        {"string truncates", ftString, 3, [](TField* f) { f->SetAsString("abcdef"); }, Str, "abc"},
        {"string truncates characters", ftWideString, 2, [](TField* f) { f->SetAsString("\xC3\xA9t\xC3\xA9"); }, Str,
         "\xC3\xA9t"},
        {"string as integer", ftString, 10, [](TField* f) { f->SetAsString("12"); },
         [](TField* f) { return std::to_string(f->AsInteger() + 1); }, "13"},
        {"string bad integer", ftString, 10, [](TField* f) { f->SetAsString("x1"); },
         [](TField* f) { return std::to_string(f->AsInteger()); }, "'x1' is not a valid integer value", Err::Convert},
        {"string from float", ftString, 10, [](TField* f) { f->SetAsFloat(0.5); }, Str, "0.5"},
        {"memo", ftMemo, 0, [](TField* f) { f->SetAsString("long text"); }, Str, "long text"},
        {"blob bytes", ftBlob, 0, [](TField* f) { f->SetAsBytes({65, 0, 66}); },
         [](TField* f) { return std::to_string(f->AsBytes().size()) + std::to_string(f->AsBytes()[2]); }, "366"},
        {"bytes from text", ftVarBytes, 0, [](TField* f) { f->SetAsString("xy"); }, Str, "xy"},
        {"variant keeps the kind", ftVariant, 0, [](TField* f) { f->SetValue(2.5); },
         [](TField* f) { return f->Value().TypeName(); }, "Double"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // A new dataset for each case, so that a refused write leaves nothing behind for the next
        // one.
        OneField one(c.Type, c.Size);
        try {
            c.Write(one.F());
            std::string got = c.Read(one.F());
            // Reaching this line means that nothing was thrown. If an error was expected, the
            // check fails and prints the value that was read instead.
            EXPECT_EQ(c.Error, Err::None) << "no error; read " << got;
            // For an error case Expected holds a message, so comparing it with the value would
            // only add a second, misleading failure.
            if (c.Error == Err::None) { EXPECT_EQ(got, c.Expected); }
        } catch (const EDatabaseError& e) {
            // The kind is compared first, so an exception of the wrong family fails even when the
            // case gives no message.
            EXPECT_EQ(c.Error, Err::Database) << e.Message();
            if (!c.Expected.empty()) { EXPECT_EQ(e.Message(), c.Expected); }
        } catch (const Rtl::EConvertError& e) {
            EXPECT_EQ(c.Error, Err::Convert) << e.Message();
            if (!c.Expected.empty()) { EXPECT_EQ(e.Message(), c.Expected); }
        }
    }
}

TEST(Field, NullsReadAsEmptyValues) {
    for (TFieldType t : {ftString, ftInteger, ftLargeint, ftFloat, ftBCD, ftFMTBcd, ftBoolean, ftDateTime, ftTimeStamp,
                         ftMemo, ftBlob, ftBytes, ftVariant}) {
        SCOPED_TRACE(FieldTypeName(t));
        // Strings get 10 characters and bytes a length of 4; the other types take no size.
        OneField one(t, t == ftString ? 10 : t == ftBytes ? 4 : 0);
        TField* f = one.F();
        EXPECT_TRUE(f->IsNull());
        EXPECT_TRUE(f->Value().IsNull());
        EXPECT_EQ(f->AsString(), "");
        // The exclusions here and below differ on purpose: boolean is read as an integer but not
        // as a float, and the date types the other way round.
        if (t != ftBlob && t != ftMemo && t != ftBytes && t != ftBoolean) { EXPECT_EQ(f->AsFloat(), 0.0); }
        if (t != ftBlob && t != ftMemo && t != ftBytes && t != ftDateTime && t != ftTimeStamp) {
            EXPECT_EQ(f->AsInteger(), 0);
        }
        // Setting a value and clearing it again, also through an empty text.
        f->SetValue(t == ftBlob || t == ftBytes ? Variant(Rtl::TBytes{1}) : Variant(1));
        EXPECT_FALSE(f->IsNull());
        f->Clear();
        EXPECT_TRUE(f->IsNull());
        f->SetValue(Variant());
        EXPECT_TRUE(f->IsNull());
    }
    OneField num(ftInteger);
    // A value is stored first, so that the null at the end can only come from the empty text. For
    // a number field, empty text means null and is not a conversion error as "4x" is.
    num.F()->SetAsInteger(3);
    num.F()->SetAsString("");
    EXPECT_TRUE(num.F()->IsNull());
}

TEST(Field, ValueThroughTheVariant) {
    OneField one(ftInteger);
    // The text is converted on writing: the field hands back an Integer variant, not the string it
    // was given.
    one.F()->SetValue("17");
    EXPECT_EQ(one.F()->Value().Type(), Rtl::TVarType::Integer);
    EXPECT_EQ(one.F()->AsInteger(), 17);
    EXPECT_EQ(one.F()->DisplayText(), "17");
    // The handler receives Display as true from DisplayText and false from Text. It can call
    // AsString without calling itself again, because AsString does not go through OnGetText.
    one.F()->OnGetText = [](TField* f, std::string& Text, bool Display) { Text = Display ? "#" + f->AsString() : "e"; };
    EXPECT_EQ(one.F()->DisplayText(), "#17");
    EXPECT_EQ(one.F()->Text(), "e");
    int changes = 0;
    // The handler is attached after the earlier write, so the count covers the single SetAsInteger
    // below.
    one.F()->OnChange = [&](TField*) { ++changes; };
    one.F()->SetAsInteger(5);
    EXPECT_EQ(changes, 1);
}

// An object field (an array, say) has no text of its own: grids show its
// kind, while reading the value as a string still refuses.
TEST(Field, ObjectFieldsShowTheirKind) {
    const std::pair<TFieldType, std::string> cases[] = {
        {ftArray, "(Array)"}, {ftADT, "(ADT)"}, {ftDataSet, "(DataSet)"}, {ftReference, "(Reference)"}};
    for (const auto& [type, text] : cases) {
        SCOPED_TRACE(text);
        TMemDataSet ds;
        ds.AddColumn("F", type);
        // The bytes only make the value non-null; the text shown depends on the kind of field and
        // not on them.
        ds.AddRow({Variant(Rtl::TBytes{1, 2, 3, 4})});
        ds.AddRow({Variant::Null()});
        ds.Open();
        TField* f = ds.Fields()->Fields(0);
        EXPECT_EQ(f->DisplayText(), text);
        EXPECT_EQ(f->Text(), text);
        EXPECT_THROW(f->AsString(), EDatabaseError);
        // The second row is null. The same field object now reads from it, as fields follow the
        // current record.
        ds.Next();
        EXPECT_EQ(f->DisplayText(), "") << "a null shows nothing";
        // The handler has the last word: the current row is still the null one, and "own" is shown
        // all the same.
        f->OnGetText = [](TField*, std::string& Text, bool) { Text = "own"; };
        EXPECT_EQ(f->DisplayText(), "own");
    }
}

TEST(Field, SizesDefaultsAndClassTable) {
    TMemDataSet ds;
    ds.AddColumn("A", ftFloat, 8);  // a float column reporting a byte size
    // AddColumn accepts the size; it is refused only when Open builds the field.
    EXPECT_THROW(ds.Open(), EDatabaseError);
    EXPECT_FALSE(ds.Active());

    // Fields can live without owner or dataset, which lets the defaults set by the constructors be
    // checked on their own.
    TStringField s(nullptr);
    EXPECT_EQ(s.Size(), 20);
    EXPECT_EQ(s.DataType(), ftString);
    EXPECT_THROW(s.SetSize(-1), EDatabaseError);
    TFloatField fl(nullptr);
    try {
        // A float field has no size to set, so 8 is refused, whereas the blob field below accepts
        // 200.
        fl.SetSize(8);
        ADD_FAILURE();
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message(), "Invalid field size");
    }
    TBlobField b(nullptr);
    EXPECT_NO_THROW(b.SetSize(200));
    EXPECT_TRUE(b.IsBlob());
    EXPECT_TRUE(TMemoField(nullptr).IsBlob());
    EXPECT_FALSE(s.IsBlob());
    EXPECT_TRUE(TAutoIncField(nullptr).InheritsFrom(TIntegerField::StaticClass()));
    EXPECT_TRUE(TCurrencyField(nullptr).InheritsFrom(TFloatField::StaticClass()));
    EXPECT_EQ(TSmallintField(nullptr).DataType(), ftSmallint);
    // The key flag is not among the defaults; a field has to be marked as part of the key
    // explicitly.
    EXPECT_EQ(s.ProviderFlags(), (TProviderFlags{pfInUpdate, pfInWhere}));
    // With no label set, the label falls back to the field name, which is still empty at this
    // point.
    EXPECT_EQ(s.DisplayLabel(), "");
    s.SetFieldName("CODE");
    EXPECT_EQ(s.DisplayLabel(), "CODE");
    // The display width of 20 matches the default size checked above.
    EXPECT_EQ(s.DisplayWidth(), 20);

    // The class table is indexed by these ordinals, so they are pinned as numbers. 51 is the last
    // slot of the 52 entries.
    EXPECT_EQ(static_cast<int>(ftSingle), 51);
    EXPECT_EQ(static_cast<int>(ftTimeStamp), 36);
    EXPECT_EQ(static_cast<int>(ftFMTBcd), 37);
    EXPECT_EQ(DefaultFieldClasses.size(), 52u);
    struct { TFieldType Type; const char* Class; } table[] = {
        {ftString, "TStringField"}, {ftBCD, "TBCDField"}, {ftFMTBcd, "TFMTBCDField"},
        {ftTimeStamp, "TSQLTimeStampField"}, {ftGuid, "TGuidField"}, {ftWideMemo, "TWideMemoField"},
        {ftLongWord, "TLongWordField"}, {ftSingle, "TSingleField"}, {ftAutoInc, "TAutoIncField"},
    };
    for (const auto& t : table) EXPECT_STREQ(DefaultFieldClasses[t.Type]->Name, t.Class);
    EXPECT_EQ(DefaultFieldClasses[ftUnknown], nullptr);
    EXPECT_EQ(DefaultFieldClasses[ftCursor], nullptr);

    // A type without a class cannot become a field.
    TMemDataSet cursor;
    cursor.SetName("Cur");
    cursor.AddColumn("C", ftCursor);
    try {
        cursor.Open();
        ADD_FAILURE();
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message(), "Cur: Field 'C' is of an unknown type");
    }
}

TEST(Field, RegisterFieldsNeedsAHost) {
    const TFieldClass classes[] = {TStringField::StaticClass(), TIntegerField::StaticClass()};
    // This relies on no host being installed, which is why the test clears RegisterFieldsProc
    // again once it is done.
    EXPECT_THROW(RegisterFields(classes), Rtl::EComponentError);
    std::vector<std::string> registered;
    // The lambda holds a reference to the local vector, so it must not stay installed after this
    // test returns.
    RegisterFieldsProc = [&](std::span<const TFieldClass> list) {
        for (TFieldClass c : list) registered.push_back(c->Name);
    };
    RegisterFields(classes);
    RegisterFieldsProc = nullptr;
    // The classes reach the host in the order of the list.
    EXPECT_EQ(registered, (std::vector<std::string>{"TStringField", "TIntegerField"}));
}

TEST(Field, ProviderFlagsAndOldValues) {
    OneField one(ftInteger);
    TField* f = one.F();
    // Adding to the current set keeps the default flags, where passing pfInKey alone would replace
    // them.
    f->SetProviderFlags(f->ProviderFlags() + TProviderFlags{pfInKey});
    EXPECT_TRUE(f->ProviderFlags().Contains(pfInKey));
    // OneField leaves the record in edit mode. Cancelling and editing again starts from the stored
    // record, which is still null.
    one.ds.Cancel();
    one.ds.Edit();
    f->SetAsInteger(4);
    // The base reads the record's stored value as the old one.
    EXPECT_TRUE(f->OldValue().IsNull());
    // While editing, two values exist side by side: OldValue is the stored null, and AsInteger
    // reads the pending 4.
    EXPECT_EQ(f->AsInteger(), 4);
    one.ds.Cancel();
    EXPECT_THROW(f->SetNewValue(5), EDatabaseError);  // browsing: nothing to write to
}
