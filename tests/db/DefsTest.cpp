// Field and index definitions.
#include <gtest/gtest.h>

#include "MemDataSet.h"

using namespace Zavolant;
using namespace Zavolant::Db;

TEST(FieldDefs, AddFindAndErrors) {
    Testing::TMemDataSet ds;
    ds.SetName("T");
    TFieldDefs& defs = *ds.FieldDefs();
    TFieldDef* id = defs.Add("ID", ftInteger, 0, true);
    defs.Add("Name", ftString, 30);
    EXPECT_EQ(defs.Count(), 2);
    // Field numbers count from 1 while IndexOf counts from 0, so "ID" is field 1 at index 0.
    EXPECT_EQ(id->FieldNo(), 1);
    EXPECT_TRUE(id->Required());
    EXPECT_EQ(defs.IndexOf("name"), 1);
    EXPECT_EQ(defs.IndexOf("none"), -1);
    EXPECT_EQ(defs.Find("NAME")->Size(), 30);
    try {
        // IndexOf reports a missing name as -1, but Find throws, with the owning dataset's name in
        // the message.
        defs.Find("none");
        ADD_FAILURE();
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message(), "T: Field 'none' not found");
    }
    // Names are compared without regard to case, so "id" collides with "ID".
    EXPECT_THROW(defs.Add("id", ftString), EDatabaseError);
    id->SetDataType(ftLargeint);
    id->SetRequired(false);
    EXPECT_FALSE(id->Required());

    // The copy belongs to no dataset. It is taken after the type change, so it holds ftLargeint
    // and not the first ftInteger.
    TFieldDefs copy(nullptr);
    copy.Assign(defs);
    EXPECT_EQ(copy.Items(0)->DataType(), ftLargeint);
    EXPECT_EQ(copy.Items(1)->Name(), "Name");

    ds.Open();
    // The field class is chosen from the definition as it stands at Open, so the changed type
    // gives a TLargeintField.
    EXPECT_TRUE(ds.FieldByName("ID")->InheritsFrom(TLargeintField::StaticClass()));
    EXPECT_EQ(ds.FieldByName("Name")->Size(), 30);
    EXPECT_THROW(ds.SetFieldDefs(copy), EDatabaseError);  // only when closed
}

TEST(FieldDefs, UpdateAsksAClosedCursor) {
    Testing::TMemDataSet ds;
    ds.AddColumn("A", ftInteger);
    EXPECT_FALSE(ds.FieldDefs()->Updated());
    ds.FieldDefs()->Update();
    EXPECT_TRUE(ds.FieldDefs()->Updated());
    // The cursor is opened only to learn the fields: InternalOpen is absent from the log and the
    // dataset never becomes active.
    EXPECT_EQ(ds.Log, (std::vector<std::string>{"OpenCursor", "CloseCursor", "InternalClose"}));
    EXPECT_FALSE(ds.Active());
    ds.Log.clear();
    ds.FieldDefs()->Update();  // up to date: nothing happens
    EXPECT_TRUE(ds.Log.empty());
}

TEST(IndexDefs, FindAndFields) {
    Testing::TMemDataSet ds;
    ds.SetName("T");
    TIndexDefs defs(&ds);
    TIndexDef* pk = defs.Add("PK_T", "ID", {ixPrimary, ixUnique});
    TIndexDef* byName = defs.Add("BY_NAME", "LAST;FIRST", {ixDescending});
    byName->SetDescFields("LAST");
    TIndexDef* ci = defs.Add("CI", "LAST", {ixCaseInsensitive});
    EXPECT_EQ(defs.Count(), 3);
    EXPECT_EQ(defs.Find("pk_t"), pk);
    EXPECT_EQ(defs.FindIndex("none"), nullptr);
    EXPECT_EQ(defs.IndexOf("by_name"), 1);
    try {
        defs.Find("none");
        ADD_FAILURE();
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message(), "T: Index 'none' not found");
    }
    // Both BY_NAME and CI start with LAST; the one added first wins. Asking for case-insensitive
    // below skips BY_NAME and gives CI.
    EXPECT_EQ(defs.GetIndexForFields("last", false), byName);
    EXPECT_EQ(defs.GetIndexForFields("LAST;FIRST", false), byName);
    EXPECT_EQ(defs.GetIndexForFields("LAST", true), ci);
    // FIRST is in BY_NAME but does not lead it, so that index does not serve. FindIndexForFields
    // throws in the same case.
    EXPECT_EQ(defs.GetIndexForFields("FIRST", false), nullptr);
    EXPECT_EQ(defs.FindIndexForFields("ID"), pk);
    EXPECT_THROW(defs.FindIndexForFields("FIRST"), EDatabaseError);
    EXPECT_TRUE(pk->Options().Contains(ixPrimary));

    std::vector<std::string> order;
    for (const auto& d : defs) order.push_back(d->Name());
    EXPECT_EQ(order, (std::vector<std::string>{"PK_T", "BY_NAME", "CI"}));
    defs.SetUpdated(true);
    defs.Clear();
    EXPECT_EQ(defs.Count(), 0);
    // Clear removes the items but leaves the updated flag as it was.
    EXPECT_TRUE(defs.Updated());
}
