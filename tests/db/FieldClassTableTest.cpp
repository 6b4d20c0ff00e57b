// The field class of every type ordinal, the class family, and the field
// list's name lookup.
#include <gtest/gtest.h>

#include "MemDataSet.h"

using namespace Zavolant;
using namespace Zavolant::Db;
using Testing::TMemDataSet;

// The expected names are written out by hand instead of being taken from the code, so a reordered
// type or a swapped class shows up as a mismatch at its own ordinal.
TEST(FieldClassTable, OneEntryPerTypeOrdinal) {
    // Index = ordinal; nullptr = no class.
    const char* const expected[] = {
        nullptr,              "TStringField",       "TSmallintField",     "TIntegerField",    "TWordField",
        "TBooleanField",      "TFloatField",        "TCurrencyField",     "TBCDField",        "TDateField",
        "TTimeField",         "TDateTimeField",     "TBytesField",        "TVarBytesField",   "TAutoIncField",
        "TBlobField",         "TMemoField",         "TGraphicField",      "TBlobField",       "TBlobField",
        "TBlobField",         "TBlobField",         nullptr,              "TStringField",     "TWideStringField",
        "TLargeintField",     "TADTField",          "TArrayField",        "TReferenceField",  "TDataSetField",
        "TBlobField",         "TMemoField",         "TVariantField",      "TInterfaceField",  "TIDispatchField",
        "TGuidField",         "TSQLTimeStampField", "TFMTBCDField",       "TWideStringField", "TWideMemoField",
        "TSQLTimeStampField", "TStringField",       "TLongWordField",     "TShortintField",   "TByteField",
        "TExtendedField",     nullptr,              nullptr,              "TBlobField",       "TSQLTimeStampField",
        nullptr,              "TSingleField",
    };
    // A type added to the enumeration without a row in this list stops the build here. The
    // run-time check below then compares the table itself, with ASSERT because the loop would
    // otherwise index past the end of a shorter table.
    static_assert(std::size(expected) == FieldTypeCount);
    ASSERT_EQ(DefaultFieldClasses.size(), std::size(expected));
    for (int t = 0; t < FieldTypeCount; ++t) {
        SCOPED_TRACE(FieldTypeName(static_cast<TFieldType>(t)));
        TFieldClass cls = DefaultFieldClasses[static_cast<size_t>(t)];
        // Ordinals 0, 22, 46, 47 and 50 have no class. They leave the loop body here because the
        // checks below read through cls.
        if (!expected[t]) {
            EXPECT_EQ(cls, nullptr);
            continue;
        }
        // ASSERT ends the test at a missing class, since the next line dereferences it.
        ASSERT_NE(cls, nullptr);
        EXPECT_STREQ(cls->Name, expected[t]);
        EXPECT_TRUE(cls->InheritsFrom(TField::StaticClass()));
    }
}

// A new dataset for each type keeps its field list to one entry, so Fields(0) is the field made
// from the column under test.
TEST(FieldClassTable, EveryTypeWithAClassBecomesAFieldOfThatType) {
    for (int t = 0; t < FieldTypeCount; ++t) {
        auto type = static_cast<TFieldType>(t);
        TFieldClass cls = DefaultFieldClasses[static_cast<size_t>(t)];
        // Opening a dataset with such a column throws, so these types cannot take part here.
        if (!cls) continue;
        SCOPED_TRACE(FieldTypeName(type));
        TMemDataSet ds;
        int size = 0;
        // The string and binary families get a size of 8. The rest stay at 0, because a class may
        // refuse a size it has no use for: a float column with size 8 makes Open throw.
        if (cls->InheritsFrom(TStringField::StaticClass()) || cls->InheritsFrom(TBinaryField::StaticClass())) size = 8;
        ds.AddColumn("F", type, size);
        ds.Open();
        TField* f = ds.Fields()->Fields(0);
        EXPECT_EQ(f->ClassType(), cls);
        // Classes that stand for several types report the column's own.
        bool oneOfAFamily = type == ftFixedWideChar || type == ftOraInterval || type == ftOraTimeStamp ||
                            type == ftTimeStampOffset;
        if (!oneOfAFamily) { EXPECT_EQ(f->DataType(), type); }
        EXPECT_EQ(f->IsBlob(), cls->InheritsFrom(TBlobField::StaticClass()));
    }
    TMemDataSet ds;
    ds.AddColumn("FIXED", ftFixedChar, 4);
    ds.AddColumn("WIDE", ftFixedWideChar, 4);
    ds.Open();
    // The casts are unchecked and hold only while both types map to TStringField or a descendant
    // of it.
    EXPECT_TRUE(static_cast<TStringField*>(ds.FieldByName("FIXED"))->FixedChar());
    EXPECT_TRUE(static_cast<TStringField*>(ds.FieldByName("WIDE"))->FixedChar());
}

TEST(FieldClassTable, FamilyTree) {
    // Base may be a direct or a more distant ancestor. InheritsFrom accepts both, so a class
    // slipped in between the two would not fail the test.
    struct Case {
        TFieldClass Class;
        TFieldClass Base;
    } cases[] = {
        {TWideStringField::StaticClass(), TStringField::StaticClass()},
        {TGuidField::StaticClass(), TStringField::StaticClass()},
        {TSmallintField::StaticClass(), TIntegerField::StaticClass()},
        {TShortintField::StaticClass(), TIntegerField::StaticClass()},
        {TWordField::StaticClass(), TIntegerField::StaticClass()},
        {TByteField::StaticClass(), TIntegerField::StaticClass()},
        {TAutoIncField::StaticClass(), TIntegerField::StaticClass()},
        {TIntegerField::StaticClass(), TNumericField::StaticClass()},
        {TLongWordField::StaticClass(), TLargeintField::StaticClass()},
        {TLargeintField::StaticClass(), TNumericField::StaticClass()},
        {TCurrencyField::StaticClass(), TFloatField::StaticClass()},
        {TSingleField::StaticClass(), TFloatField::StaticClass()},
        {TExtendedField::StaticClass(), TFloatField::StaticClass()},
        {TBCDField::StaticClass(), TCustomBcdField::StaticClass()},
        {TFMTBCDField::StaticClass(), TCustomBcdField::StaticClass()},
        {TDateField::StaticClass(), TDateTimeField::StaticClass()},
        {TTimeField::StaticClass(), TDateTimeField::StaticClass()},
        {TVarBytesField::StaticClass(), TBytesField::StaticClass()},
        {TBytesField::StaticClass(), TBinaryField::StaticClass()},
        {TWideMemoField::StaticClass(), TMemoField::StaticClass()},
        {TMemoField::StaticClass(), TBlobField::StaticClass()},
        {TGraphicField::StaticClass(), TBlobField::StaticClass()},
        {TIDispatchField::StaticClass(), TInterfaceField::StaticClass()},
        {TReferenceField::StaticClass(), TDataSetField::StaticClass()},
        {TADTField::StaticClass(), TObjectField::StaticClass()},
        {TArrayField::StaticClass(), TObjectField::StaticClass()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Class->Name);
        EXPECT_TRUE(c.Class->InheritsFrom(c.Base));
        // The reverse check catches a pair that names the same class twice and an InheritsFrom
        // that says yes to everything.
        EXPECT_FALSE(c.Base->InheritsFrom(c.Class));
    }
    // Unrelated kinds stay apart.
    EXPECT_FALSE(TSQLTimeStampField::StaticClass()->InheritsFrom(TDateTimeField::StaticClass()));
    // Code that looks for TFloatField to find fractional numbers therefore does not pick up BCD
    // fields.
    EXPECT_FALSE(TBCDField::StaticClass()->InheritsFrom(TFloatField::StaticClass()));
    EXPECT_FALSE(TBooleanField::StaticClass()->InheritsFrom(TNumericField::StaticClass()));
}

TEST(FieldClassTable, ReplacedEntryIsUsedAndNilRefused) {
    // The table may be changed before datasets create their fields.
    TFieldClass saved = DefaultFieldClasses[ftFloat];
    DefaultFieldClasses[ftFloat] = TExtendedField::StaticClass();
    {
        // The inner block destroys the dataset, and its field with it, before the table changes
        // again.
        TMemDataSet ds;
        ds.AddColumn("F", ftFloat);
        ds.Open();
        EXPECT_EQ(ds.Fields()->Fields(0)->ClassType(), TExtendedField::StaticClass());
    }
    DefaultFieldClasses[ftFloat] = nullptr;
    {
        TMemDataSet ds;
        ds.SetName("T");
        ds.AddColumn("F", ftFloat);
        try {
            ds.Open();
            ADD_FAILURE() << "no error";
        } catch (const EDatabaseError& e) {
            // The prefix "T: " is the dataset's name, which is why this block sets one.
            EXPECT_EQ(e.Message(), "T: Field 'F' is of an unknown type");
        }
        // A failed open must leave the dataset closed, not half open.
        EXPECT_FALSE(ds.Active());
    }
    DefaultFieldClasses[ftFloat] = saved;
}

TEST(FieldList, HashedNameLookupFollowsChanges) {
    TMemDataSet ds;
    ds.SetName("T");
    const char* names[] = {"Id", "first_name", "LAST_NAME", "a$b", "X1"};
    // Only the names matter here, so the columns share one type. The order of adding gives the
    // index that the cases expect.
    for (const char* n : names) ds.AddColumn(n, ftInteger);
    ds.Open();
    // Lookup ignores case but needs the whole name: "I" is no match for "Id", a space does not
    // stand for the underscore, and a trailing space is not trimmed.
    struct Case {
        const char* Asked;
        int Index;  // -1: not found
    } cases[] = {
        {"id", 0}, {"ID", 0}, {"First_Name", 1}, {"last_name", 2}, {"A$B", 3}, {"x1", 4},
        {"", -1},  {"I", -1}, {"first name", -1}, {"LAST_NAME ", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Asked);
        TField* f = ds.FindField(c.Asked);
        // A miss is a null pointer from FindField but an exception from FieldByName.
        if (c.Index < 0) {
            EXPECT_EQ(f, nullptr);
            EXPECT_THROW(ds.FieldByName(c.Asked), EDatabaseError);
        } else {
            EXPECT_EQ(f, ds.Fields()->Fields(c.Index));
            EXPECT_EQ(ds.FieldByName(c.Asked), f);
            EXPECT_EQ(f->Index(), c.Index);
        }
    }
    // Closing drops the five fields made by Open, which frees their names for the fields below.
    // The count of 1 at the end depends on this.
    ds.Close();

    // Persistent fields: renaming and moving keep the lookup right.
    auto* a = new TIntegerField(&ds);
    a->SetFieldName("Id");
    // The name is set before the field joins the dataset, so the lookup has to pick up a name that
    // is already there. The rename further down tests a field that is already in the list.
    a->SetDataSet(&ds);
    auto* b = new TIntegerField(&ds);
    b->SetFieldName("X1");
    b->SetDataSet(&ds);
    b->SetFieldName("renamed");
    // A rename must remove the old name from the lookup as well as add the new one.
    EXPECT_EQ(ds.FindField("x1"), nullptr);
    EXPECT_EQ(ds.FindField("RENAMED"), b);
    try {
        // The duplicate check ignores case too: 'ID' collides with the field named "Id". The
        // message quotes the name as it was asked for.
        b->SetFieldName("ID");
        ADD_FAILURE() << "no error";
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message(), "T: Duplicate field name 'ID'");
    }
    // Moving b from 1 to 0 pushes a to 1. A lookup that still held the old positions would now
    // return b for "id".
    b->SetIndex(0);
    EXPECT_EQ(ds.Fields()->Fields(0), b);
    EXPECT_EQ(ds.FindField("id"), a);
    EXPECT_EQ(a->Index(), 1);
    // A deleted field takes itself out of the list, so the lookup returns null and not a dangling
    // pointer.
    delete a;
    EXPECT_EQ(ds.FindField("id"), nullptr);
    EXPECT_EQ(ds.FieldCount(), 1);
}

TEST(IndexDefs, AddByNameAndOptionsThenFields) {
    TIndexDefs defs(nullptr);
    TIndexDef* pk = defs.Add("PK", {ixPrimary, ixUnique});
    pk->SetFields("A");
    // The field list is one string separated by semicolons, so appending ";B" turns "A" into
    // "A;B".
    pk->SetFields(pk->Fields() + ";B");
    EXPECT_EQ(defs.FindIndexForFields("a;b"), pk);
    // The leading part of an index is enough for a match: "A" finds the index on "A;B", while "B"
    // alone does not, as it is not the first field.
    EXPECT_EQ(defs.GetIndexForFields("A", false), pk);
    EXPECT_EQ(defs.GetIndexForFields("B", false), nullptr);
    try {
        defs.Find("none");
        ADD_FAILURE() << "no error";
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message(), "Index 'none' not found");  // no dataset: no prefix
    }
}
