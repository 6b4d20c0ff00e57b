// The library's field classes: what each derives from, the class the
// library's datasets create for each field type, reading and writing a value
// through each class, and the internal date-time class's own behaviour.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "ZAVODbTables.h"
#include "datasnap/DBClient.h"
#include "rtl/Bcd.h"
#include "rtl/DateTime.h"

using namespace Zavolant;
using namespace Zavolant::Db;
using Rtl::TClass;
using Rtl::Variant;

namespace {

// A client dataset that takes its field classes from the library's table,
// as the library's datasets do.
class LibraryRows : public DataSnap::TClientDataSet {
public:
    // The null owner leaves the lifetime to the scope that declares the dataset, so a test can
    // build one on the stack for every case.
    LibraryRows() : DataSnap::TClientDataSet(nullptr) {}
    // The dataset asks this for the class of a field it is about to create. The field type serves
    // directly as the index, so the table's order has to follow the order of the TFieldType
    // values.
    TFieldClass GetFieldClass(TFieldType FieldType) const override {
        // The table is read on each call and not copied, so an entry swapped before the fields are
        // created takes effect.
        return ZAVODefaultFieldClasses[static_cast<std::size_t>(FieldType)];
    }
};

struct ClassCase {
    TClass Class;
    TClass Base;
};

// Parents are compared by identity, so only the direct base passes: slipping a class in between
// would fail here although the derivation still held.
TEST(FieldClassesTest, EachClassDerivesFromItsPlatformBase) {
    const ClassCase cases[] = {
        {TZAVOStringField::StaticClass(), TStringField::StaticClass()},
        {TZAVOWideStringField::StaticClass(), TWideStringField::StaticClass()},
        {TZAVOSmallintField::StaticClass(), TSmallintField::StaticClass()},
        {TZAVOIntegerField::StaticClass(), TIntegerField::StaticClass()},
        {TZAVOWordField::StaticClass(), TWordField::StaticClass()},
        {TZAVOBooleanField::StaticClass(), TBooleanField::StaticClass()},
        {TZAVOFloatField::StaticClass(), TFloatField::StaticClass()},
        {TZAVOSingleField::StaticClass(), TSingleField::StaticClass()},
        {TZAVOCurrencyField::StaticClass(), TCurrencyField::StaticClass()},
        {TZAVOBCDField::StaticClass(), TFMTBCDField::StaticClass()},
        {TZAVODateField::StaticClass(), TDateField::StaticClass()},
        {TZAVOTimeField::StaticClass(), TTimeField::StaticClass()},
        {TZAVOInternalDateTimeField::StaticClass(), TSQLTimeStampField::StaticClass()},
        {TZAVODateTimeField::StaticClass(), TDateTimeField::StaticClass()},
        {TZAVOTimeStampField::StaticClass(), TSQLTimeStampField::StaticClass()},
        {TZAVOBytesField::StaticClass(), TBytesField::StaticClass()},
        {TZAVOVarBytesField::StaticClass(), TVarBytesField::StaticClass()},
        {TZAVOAutoIncField::StaticClass(), TAutoIncField::StaticClass()},
        {TZAVOBlobField::StaticClass(), TBlobField::StaticClass()},
        {TZAVOMemoField::StaticClass(), TMemoField::StaticClass()},
        {TZAVOGraphicField::StaticClass(), TGraphicField::StaticClass()},
        {TZAVOFMTBCDField::StaticClass(), TFMTBCDField::StaticClass()},
    };
    for (const ClassCase& c : cases) {
        EXPECT_EQ(c.Class->Parent, c.Base) << c.Class->Name;
        // Every class can be made by name, as streaming does.
        ASSERT_TRUE(c.Class->Create) << c.Class->Name;
        // Created without an owner, so the unique_ptr alone frees the component. Its ClassType
        // must be the class itself, which fails if a class hands out its base's creator or reports
        // its base's identity.
        std::unique_ptr<Rtl::TComponent> made(c.Class->Create(nullptr));
        EXPECT_EQ(made->ClassType(), c.Class);
    }
}

// A null class marks a type for which the table offers no field. Some pairings are easy to get
// wrong: ftBCD keeps the platform's TBCDField while ftFMTBcd gets TZAVOBCDField, ftGuid is served
// by the bytes class and ftOraInterval by the string class. TZAVOFMTBCDField and
// TZAVOInternalDateTimeField are the default of no type.
TEST(FieldClassesTest, DefaultClassPerFieldType) {
    const std::pair<TFieldType, TClass> cases[] = {
        {ftUnknown, nullptr},
        {ftString, TZAVOStringField::StaticClass()},
        {ftSmallint, TZAVOSmallintField::StaticClass()},
        {ftInteger, TZAVOIntegerField::StaticClass()},
        {ftWord, TZAVOWordField::StaticClass()},
        {ftBoolean, TZAVOBooleanField::StaticClass()},
        {ftFloat, TZAVOFloatField::StaticClass()},
        {ftCurrency, TZAVOCurrencyField::StaticClass()},
        {ftBCD, TBCDField::StaticClass()},
        {ftDate, TZAVODateField::StaticClass()},
        {ftTime, TZAVOTimeField::StaticClass()},
        {ftDateTime, TZAVODateTimeField::StaticClass()},
        {ftBytes, TZAVOBytesField::StaticClass()},
        {ftVarBytes, TZAVOVarBytesField::StaticClass()},
        {ftAutoInc, TZAVOAutoIncField::StaticClass()},
        {ftBlob, TZAVOBlobField::StaticClass()},
        {ftMemo, TZAVOMemoField::StaticClass()},
        {ftGraphic, TZAVOGraphicField::StaticClass()},
        {ftFmtMemo, TZAVOBlobField::StaticClass()},
        {ftParadoxOle, TZAVOBlobField::StaticClass()},
        {ftDBaseOle, TZAVOBlobField::StaticClass()},
        {ftTypedBinary, TZAVOBlobField::StaticClass()},
        {ftCursor, nullptr},
        {ftFixedChar, TZAVOStringField::StaticClass()},
        {ftWideString, TZAVOWideStringField::StaticClass()},
        {ftLargeint, TLargeintField::StaticClass()},
        {ftADT, TADTField::StaticClass()},
        {ftArray, TArrayField::StaticClass()},
        {ftReference, TReferenceField::StaticClass()},
        {ftDataSet, TDataSetField::StaticClass()},
        {ftOraBlob, TBlobField::StaticClass()},
        {ftOraClob, TMemoField::StaticClass()},
        {ftVariant, TVariantField::StaticClass()},
        {ftInterface, TInterfaceField::StaticClass()},
        {ftIDispatch, TIDispatchField::StaticClass()},
        {ftGuid, TZAVOBytesField::StaticClass()},
        {ftTimeStamp, TZAVOTimeStampField::StaticClass()},
        {ftFMTBcd, TZAVOBCDField::StaticClass()},
        {ftFixedWideChar, TWideStringField::StaticClass()},
        {ftWideMemo, TWideMemoField::StaticClass()},
        {ftOraTimeStamp, TZAVOTimeStampField::StaticClass()},
        {ftOraInterval, TZAVOStringField::StaticClass()},
        {ftLongWord, TLongWordField::StaticClass()},
        {ftShortint, TShortintField::StaticClass()},
        {ftByte, TByteField::StaticClass()},
        {ftExtended, TExtendedField::StaticClass()},
        {ftConnection, nullptr},
        {ftParams, nullptr},
        {ftStream, nullptr},
        {ftTimeStampOffset, TZAVOTimeStampField::StaticClass()},
        {ftObject, nullptr},
        {ftSingle, TZAVOSingleField::StaticClass()},
    };
    // A field type added to the enumeration stops the build until it has a row above. Only the
    // number of rows is compared, so each type must be listed once.
    static_assert(std::size(cases) == FieldTypeCount);
    for (const auto& [type, cls] : cases)
        EXPECT_EQ(ZAVODefaultFieldClasses[static_cast<std::size_t>(type)], cls) << FieldTypeName(type);
    EXPECT_EQ(ZAVODefaultPacketRecords, 100);
}

// One field of each type in a dataset of the library: the class it gets, a
// value written and read back.
struct ValueCase {
    TFieldType Type;
    // Zero where the type needs no size. For the two BCD cases it is the number of decimals: 4 for
    // 12345678901234.5678, 2 for -12.34.
    int Size;
    TClass Class;
    // A Variant, so that one SetValue call serves every type in the list.
    Variant Written;
    std::string Read;  // AsString of what comes back
};

TEST(FieldClassesTest, EachClassReadsBackWhatWasWritten) {
    // A leap day with milliseconds, shared by the date and time cases: the date field must keep
    // only 2024-02-29, the time field only 13:14:15.678.
    const Rtl::TDateTime when = Rtl::EncodeDateTime(2024, 2, 29, 13, 14, 15, 678);
    // Several values sit at a limit: 65535 would come back as -1 from a signed 16-bit store, and
    // the 18 digits of the ftFMTBcd value are more than a double holds reliably. The blob starts
    // with a zero byte, so its expected string is built with an explicit length of 3; without it
    // the text would end at once.
    const ValueCase cases[] = {
        {ftString, 10, TZAVOStringField::StaticClass(), "abc", "abc"},
        {ftWideString, 10, TZAVOWideStringField::StaticClass(), "\xC3\xA4\xC3\xB6", "\xC3\xA4\xC3\xB6"},
        {ftSmallint, 0, TZAVOSmallintField::StaticClass(), -32768, "-32768"},
        {ftInteger, 0, TZAVOIntegerField::StaticClass(), 2147483647, "2147483647"},
        {ftWord, 0, TZAVOWordField::StaticClass(), 65535, "65535"},
        {ftBoolean, 0, TZAVOBooleanField::StaticClass(), true, "True"},
        // A float definition with a size, as servers report one.
        {ftFloat, 8, TZAVOFloatField::StaticClass(), 2.5, "2.5"},
        {ftSingle, 0, TZAVOSingleField::StaticClass(), 0.25, "0.25"},
        {ftCurrency, 0, TZAVOCurrencyField::StaticClass(), 12.5, "12.5"},
        {ftFMTBcd, 4, TZAVOBCDField::StaticClass(), Rtl::TBcd::FromString("12345678901234.5678"), "12345678901234.5678"},
        {ftBCD, 2, TBCDField::StaticClass(), Rtl::TBcd::FromString("-12.34"), "-12.34"},
        {ftDate, 0, TZAVODateField::StaticClass(), when, "2024-02-29"},
        {ftTime, 0, TZAVOTimeField::StaticClass(), when, "13:14:15.678"},
        {ftDateTime, 0, TZAVODateTimeField::StaticClass(), when, "2024-02-29 13:14:15.678"},
        {ftTimeStamp, 0, TZAVOTimeStampField::StaticClass(), when, "2024-02-29 13:14:15.678"},
        {ftBytes, 3, TZAVOBytesField::StaticClass(), Rtl::TBytes{'x', 'y', 'z'}, "xyz"},
        {ftVarBytes, 5, TZAVOVarBytesField::StaticClass(), Rtl::TBytes{'u', 'v'}, "uv"},
        {ftAutoInc, 0, TZAVOAutoIncField::StaticClass(), 42, "42"},
        {ftBlob, 0, TZAVOBlobField::StaticClass(), Rtl::TBytes{0, 1, 'b'}, std::string("\0\1b", 3)},
        {ftMemo, 0, TZAVOMemoField::StaticClass(), "long text", "long text"},
        {ftGraphic, 0, TZAVOGraphicField::StaticClass(), Rtl::TBytes{'G', 'I', 'F'}, "GIF"},
    };
    for (const ValueCase& c : cases) {
        SCOPED_TRACE(FieldTypeName(c.Type));
        LibraryRows rows;
        rows.FieldDefs()->Add("F", c.Type, c.Size);
        // The fields are made here, from the definition. For the float case with size 8 this
        // relies on the library's class accepting a size that the platform's class refuses.
        ASSERT_NO_THROW(rows.CreateDataSet());
        // The dataset owns the field, so the pointer is good only while rows lives, and it can be
        // fetched only once the dataset is created.
        TField* f = rows.Fields()->Fields(0);
        EXPECT_EQ(f->ClassType(), c.Class);
        rows.Append();
        f->SetValue(c.Written);
        rows.Post();
        // Moves to the stored record, so the value is read from the posted row and not from the
        // edit buffer.
        rows.First();
        EXPECT_EQ(f->AsString(), c.Read);
        EXPECT_FALSE(f->IsNull());
        // Second round: the value was just seen to be not null, so a null after this post can come
        // only from Clear.
        rows.Edit();
        f->Clear();
        rows.Post();
        EXPECT_TRUE(f->IsNull());
    }
}

TEST(FieldClassesTest, FloatFieldTakesAnySize) {
    TZAVOFloatField f(nullptr);
    for (int size : {0, 4, 8, 15}) EXPECT_NO_THROW(f.SetSize(size)) << size;
    TFloatField platform(nullptr);
    // The contrast shows that the acceptance above comes from the library's class and is not
    // inherited.
    EXPECT_THROW(platform.SetSize(8), EDatabaseError) << "the platform's class checks the size";
}

// The class derives from the SQL time stamp field, yet must report ftDateTime. The width of 18 is
// only a default, which an explicitly set width replaces.
TEST(FieldClassesTest, InternalDateTimeFieldPresentsItselfAsDateTime) {
    TZAVOInternalDateTimeField f(nullptr);
    EXPECT_EQ(f.DataType(), ftDateTime);
    EXPECT_EQ(f.DisplayWidth(), 18);
    f.SetDisplayWidth(30);
    EXPECT_EQ(f.DisplayWidth(), 30);
}

// An application may put the internal date-time class in the table; a text
// with blanks and control characters around it then stores the same value
// as the bare text, and Value gives it as a date-time.
TEST(FieldClassesTest, InternalDateTimeFieldTrimsTextAndGivesDateTimeValue) {
    // A copy by value: a reference would follow the change below and leave nothing to restore.
    const auto saved = ZAVODefaultFieldClasses;
    // Has to come before CreateDataSet, as LibraryRows looks the class up when the fields are
    // made. The table is global, so the change reaches every dataset that reads it.
    ZAVODefaultFieldClasses[ftDateTime] = TZAVOInternalDateTimeField::StaticClass();
    // Restoring in a destructor also covers a failed ASSERT, which returns early. Otherwise
    // DefaultClassPerFieldType, run later in the same process, would find the wrong class for
    // ftDateTime.
    struct Restore {
        // Refers to the local copy, which is declared first and therefore outlives this object.
        const Db::TFieldClassTable& Saved;
        ~Restore() { ZAVODefaultFieldClasses = Saved; }
    } restore{saved};

    LibraryRows rows;
    rows.FieldDefs()->Add("BARE", ftDateTime);
    rows.FieldDefs()->Add("PADDED", ftDateTime);
    rows.CreateDataSet();
    // The cast gives null if the swapped entry was not used, and the assertion below then stops
    // the test before either pointer is touched.
    auto* bare = dynamic_cast<TZAVOInternalDateTimeField*>(rows.FieldByName("BARE"));
    auto* padded = dynamic_cast<TZAVOInternalDateTimeField*>(rows.FieldByName("PADDED"));
    ASSERT_TRUE(bare && padded);
    rows.Append();
    bare->SetAsString("2024-02-29 13:14:15.678");
    padded->SetAsString(" \t 2024-02-29 13:14:15.678 \r\n");
    rows.Post();
    EXPECT_EQ(padded->AsDateTime(), bare->AsDateTime());
    // Compared for equality, so the trimmed text must convert to the very same date-time, its 678
    // milliseconds included.
    EXPECT_EQ(padded->Value(), Rtl::EncodeDateTime(2024, 2, 29, 13, 14, 15, 678));
    rows.Edit();
    // Now the value goes in as a date-time and comes out as text; 6 milliseconds must read .006,
    // with the zeros kept.
    padded->SetValue(Rtl::EncodeDateTime(2001, 1, 2, 3, 4, 5, 6));
    rows.Post();
    EXPECT_EQ(padded->AsString(), "2001-01-02 03:04:05.006");
}

}  // namespace
