// Live editing: the statement each post and delete sends at once, as texts
// (field flags x update mode x old and new values), then real edits on every
// server — the rows on the server after each post and delete, and after each
// failure nothing changed but what the error says.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "EditFixture.h"
#include "db/FieldClasses.h"

using namespace Zavolant;
using namespace Zavolant::Testing;
using Rtl::Variant;

namespace {

// --- names

TEST(LiveEditNames, FieldAndParameterNames) {
    struct Case {
        std::string Field, Identifier, Param;
    };
    const std::vector<Case> cases{
        {"NAME", "NAME", "NAME"},
        {"Name", "Name", "Name"},
        {"Order", "\"Order\"", "Order"},
        {"order", "\"order\"", "order"},
        {"User", "\"User\"", "User"},
        {"First Name", "\"First Name\"", "First_Name"},
        {"a.b", "\"a.b\"", "a_b"},
        {"Admin", "\"Admin\"", "@Admin"},
        {"ADMIN", "\"ADMIN\"", "@ADMIN"},
        {"ad min", "\"ad min\"", "ad_min"},
        {"Desc", "\"Desc\"", "Desc"},
        {"WHERE", "\"WHERE\"", "WHERE"},
        {"Insert", "\"Insert\"", "Insert"},
        {"update", "\"update\"", "update"},
        {"Delete", "\"Delete\"", "Delete"},
        {"Orders", "Orders", "Orders"},
        // An embedded quote character is doubled; a parameter marker holds
        // only plain characters.
        {"x \"y", "\"x \"\"y\"", "x__y"},
        {"s;c", "\"s;c\"", "s_c"},
    };
    TEditDataSet ds;  // unbound: the double quotation mark
    for (const auto& c : cases) {
        EXPECT_EQ(ds.QualifiedFieldName(c.Field), c.Identifier) << c.Field;
        EXPECT_EQ(ds.QualifiedParamName(c.Field), c.Param) << c.Field;
    }
}

// --- statement texts, on SQLite

class LiveEditTextTest : public DatabaseATest {
protected:
    void SetUp() override {
        DatabaseATest::SetUp();
        Db->Open();
        Exec(*Db,
             "CREATE TABLE TXT (ID INT NOT NULL PRIMARY KEY, \"Order\" VARCHAR(10), \"User\" VARCHAR(10), "
             "\"First Name\" VARCHAR(10), NAME VARCHAR(10), MEMO TEXT, DATA BLOB, PIC BLOB)");
        Exec(*Db, "INSERT INTO TXT VALUES (1, 'o', 'u', 'f', NULL, 'm', x'01', x'02')");
        Ds = MakeEditDataSet("A", "TXT");
        // Persistent fields: the picture column as a graphic, and a calculated field.
        Add<Db::TIntegerField>("ID");
        for (const char* name : {"Order", "User", "First Name", "NAME"}) Add<Db::TStringField>(name)->SetSize(10);
        Add<Db::TMemoField>("MEMO");
        Add<Db::TBlobField>("DATA");
        Add<Db::TGraphicField>("PIC");
        Add<Db::TIntegerField>("CALC")->SetFieldKind(Db::fkCalculated);
        Ds->Open();
    }
    void TearDown() override {
        Ds.reset();
        DatabaseATest::TearDown();
    }
    template <typename F>
    F* Add(const std::string& Name) {
        auto* f = new F(Ds.get());
        f->SetFieldName(Name);
        f->SetDataSet(Ds.get());
        return f;
    }
    Db::TField* F(const std::string& Name) { return Ds->FieldByName(Name); }
    void Without(const std::string& Name, Db::TProviderFlag Flag) {
        auto flags = F(Name)->ProviderFlags();
        F(Name)->SetProviderFlags(flags.Exclude(Flag));
    }
    void With(const std::string& Name, Db::TProviderFlag Flag) {
        auto flags = F(Name)->ProviderFlags();
        F(Name)->SetProviderFlags(flags.Include(Flag));
    }

    std::unique_ptr<TEditDataSet> Ds;
};

constexpr const char* NoKey = "Cannot update or delete record - no key specified";

TEST_F(LiveEditTextTest, TheKeyFieldCarriesTheKeyFlag) {
    EXPECT_TRUE(F("ID")->ProviderFlags().Contains(Db::pfInKey));
    EXPECT_FALSE(F("NAME")->ProviderFlags().Contains(Db::pfInKey));
}

TEST_F(LiveEditTextTest, ModifyStatements) {
    const std::string whereAll =
        " where ID = :OLD_ID and \"Order\" = :OLD_Order and \"User\" = :OLD_User and "
        "\"First Name\" = :OLD_First_Name and NAME is null";
    struct Case {
        const char* Name;
        Db::TUpdateMode Mode;
        std::function<void()> Flags, Edit;
        std::string Expected;  // or the error's text
    };
    const std::vector<Case> cases{
        {"a changed field and the graphic, where all", Db::upWhereAll, [] {}, [&] { F("NAME")->SetAsString("n"); },
         "update TXT set NAME = :NAME, PIC = :PIC" + whereAll},
        {"key only", Db::upWhereKeyOnly, [] {}, [&] { F("Order")->SetAsString("p"); },
         "update TXT set \"Order\" = :Order, PIC = :PIC where ID = :OLD_ID"},
        {"where changed: the key and the changed comparable fields", Db::upWhereChanged, [] {},
         [&] {
             F("First Name")->SetAsString("g");
             F("MEMO")->SetAsString("mm");
         },
         "update TXT set \"First Name\" = :First_Name, MEMO = :MEMO, PIC = :PIC where ID = :OLD_ID and "
         "\"First Name\" = :OLD_First_Name"},
        {"a changed blob is set, never compared", Db::upWhereChanged, [] {},
         [&] { F("DATA")->SetValue(Variant(Rtl::TBytes{9})); },
         "update TXT set DATA = :DATA, PIC = :PIC where ID = :OLD_ID"},
        {"a read-only field is compared, never set", Db::upWhereAll, [&] { F("NAME")->SetReadOnly(true); },
         [&] { F("User")->SetAsString("v"); }, "update TXT set \"User\" = :User, PIC = :PIC" + whereAll},
        {"a field without pfInWhere is not compared", Db::upWhereAll, [&] { Without("User", Db::pfInWhere); },
         [&] { F("Order")->SetAsString("p"); },
         "update TXT set \"Order\" = :Order, PIC = :PIC where ID = :OLD_ID and \"Order\" = :OLD_Order and "
         "\"First Name\" = :OLD_First_Name and NAME is null"},
        {"nothing to set: no statement", Db::upWhereAll,
         [&] {
             Without("NAME", Db::pfInUpdate);
             With("PIC", Db::pfHidden);
         },
         [&] { F("NAME")->SetAsString("n"); }, ""},
        {"nothing changed: no statement, even without a key", Db::upWhereKeyOnly,
         [&] {
             Without("ID", Db::pfInKey);
             With("PIC", Db::pfHidden);
         },
         [] {}, ""},
        {"no key, key only", Db::upWhereKeyOnly, [&] { Without("ID", Db::pfInKey); },
         [&] { F("NAME")->SetAsString("n"); }, NoKey},
        {"no key, where all compares every comparable field", Db::upWhereAll, [&] { Without("ID", Db::pfInKey); },
         [&] { F("NAME")->SetAsString("n"); }, "update TXT set NAME = :NAME, PIC = :PIC" + whereAll},
        {"null to value and value to null", Db::upWhereChanged, [] {},
         [&] {
             F("Order")->Clear();
             F("NAME")->SetAsString("x");
         },
         "update TXT set \"Order\" = :Order, NAME = :NAME, PIC = :PIC where ID = :OLD_ID and "
         "\"Order\" = :OLD_Order and NAME is null"},
    };
    std::vector<Db::TProviderFlags> opened;
    for (Db::TField* f : *Ds->Fields()) opened.push_back(f->ProviderFlags());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // Every case starts from the flags the dataset opened with.
        for (int i = 0; i < Ds->Fields()->Count(); ++i) {
            Ds->Fields()->Fields(i)->SetReadOnly(false);
            Ds->Fields()->Fields(i)->SetProviderFlags(opened[static_cast<std::size_t>(i)]);
        }
        Ds->SetUpdateMode(c.Mode);
        c.Flags();
        Ds->Edit();
        c.Edit();
        std::string text;
        const std::string error = ErrorOf([&] { text = Ds->GetLiveModifySQL(); });
        if (c.Expected == NoKey)
            EXPECT_EQ(error, NoKey);
        else
            EXPECT_EQ(text, c.Expected) << error;
        Ds->Cancel();
    }
}

TEST_F(LiveEditTextTest, InsertStatementLeavesOutNullsAndCalculatedFields) {
    Ds->Insert();
    F("ID")->SetAsInteger(5);
    F("Order")->SetAsString("o2");
    F("User")->SetAsString("u2");
    F("User")->SetReadOnly(true);  // read-only, yet holding a value: it is inserted
    F("MEMO")->SetAsString("mm");
    EXPECT_EQ(Ds->GetLiveInsertSQL(),
              "insert into TXT (ID, \"Order\", \"User\", MEMO) values (:ID, :Order, :User, :MEMO)");
    Ds->Cancel();
}

TEST_F(LiveEditTextTest, DeleteStatementUsesTheKeyWhateverTheMode) {
    // The values stored when an edit (or delete) begins decide "is null".
    Ds->Edit();
    Ds->Cancel();
    for (Db::TUpdateMode mode : {Db::upWhereAll, Db::upWhereChanged, Db::upWhereKeyOnly}) {
        Ds->SetUpdateMode(mode);
        EXPECT_EQ(Ds->GetLiveDeleteSQL(), "delete from TXT where ID = :ID");
    }
    Without("ID", Db::pfInKey);
    EXPECT_EQ(ErrorOf([&] { Ds->GetLiveDeleteSQL(); }), NoKey);
    EXPECT_EQ(ErrorOf([&] { Ds->Delete(); }), NoKey);
    EXPECT_EQ(Dump(*Db, "select count(*) from TXT"), "1") << "nothing was sent";
    EXPECT_EQ(Ds->RecordCount(), 1);
    EXPECT_FALSE(Ds->UpdatesPending());
}

// Fields whose parameter names differ from their own names (a blank, a
// point, ADMIN, or two names that give the same parameter name) are bound
// through the map each statement keeps, in all three statements.
TEST_F(LiveEditTextTest, FieldsWithChangedParameterNamesAreBound) {
    Exec(*Db,
         "CREATE TABLE NMS (ID INT NOT NULL PRIMARY KEY, \"Admin\" VARCHAR(10), \"First Name\" VARCHAR(10), "
         "\"First_Name\" VARCHAR(10), \"a.b\" VARCHAR(10), OLD_ID INT)");
    auto ds = MakeEditDataSet("A", "NMS");
    ds->Open();
    ds->Insert();
    ds->FieldByName("ID")->SetAsInteger(1);
    ds->FieldByName("Admin")->SetAsString("adm");
    ds->FieldByName("First Name")->SetAsString("blank");
    ds->FieldByName("First_Name")->SetAsString("under");
    ds->FieldByName("a.b")->SetAsString("dot");
    ds->FieldByName("OLD_ID")->SetAsInteger(77);
    ds->Post();
    EXPECT_EQ(Dump(*Db, "select * from NMS"), "1,adm,blank,under,dot,77");
    ds->Edit();
    ds->FieldByName("Admin")->SetAsString("adm2");
    ds->FieldByName("First Name")->SetAsString("blank2");
    ds->FieldByName("First_Name")->SetAsString("under2");
    ds->FieldByName("a.b")->SetAsString("dot2");
    ds->FieldByName("OLD_ID")->SetAsInteger(78);
    ds->Post();
    EXPECT_EQ(Dump(*Db, "select * from NMS"), "1,adm2,blank2,under2,dot2,78");
    ds->Delete();
    EXPECT_EQ(Dump(*Db, "select count(*) from NMS"), "0");
    EXPECT_FALSE(ds->UpdatesPending());
}

// --- real edits on every server

class LiveEditTest : public EditServerTest {
protected:
    void SetUp() override {
        EditServerTest::SetUp();
        CreateTable("ZV_LIVE", "ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(20), " + Q("Order") +
                                   " VARCHAR(20), " + Q("First Name") + " VARCHAR(20), AMOUNT INTEGER");
        Fill();
        Ds = MakeEditDataSet("Srv", "ZV_LIVE");
        Ds->Open();
    }
    void TearDown() override {
        Ds.reset();
        EditServerTest::TearDown();
    }
    void Fill() {
        Exec(*Db, "DELETE FROM ZV_LIVE");
        Exec(*Db, "INSERT INTO ZV_LIVE VALUES (1, 'one', 'o1', 'f1', 10)");
        Exec(*Db, "INSERT INTO ZV_LIVE VALUES (2, 'two', NULL, 'f2', 20)");
        Exec(*Db, "INSERT INTO ZV_LIVE VALUES (3, 'three', 'o3', NULL, NULL)");
    }
    std::string Server() { return Dump(*Db, "select * from ZV_LIVE order by ID"); }
    std::string Client() { return DumpFields(*Ds, {"ID", "NAME", "Order", "First Name", "AMOUNT"}); }
    bool Go(int Id) { return Ds->Locate("ID", Variant(Id), {}); }

    std::unique_ptr<TEditDataSet> Ds;
};

const char* const Start = "1,one,o1,f1,10|2,two,-,f2,20|3,three,o3,-,-";

TEST_P(LiveEditTest, PostsAndDeletesReachTheServerAtOnce) {
    for (Db::TUpdateMode mode : {Db::upWhereAll, Db::upWhereChanged, Db::upWhereKeyOnly}) {
        SCOPED_TRACE(static_cast<int>(mode));
        Ds->Close();
        Fill();
        Ds->SetUpdateMode(mode);
        Ds->Open();
        // Two edits in a row, one field each; the second row has null old values.
        ASSERT_TRUE(Go(2));
        Ds->Edit();
        Ds->FieldByName("Order")->SetAsString("o2");
        Ds->Post();
        EXPECT_EQ(Server(), "1,one,o1,f1,10|2,two,o2,f2,20|3,three,o3,-,-");
        Ds->Edit();
        Ds->FieldByName("First Name")->SetAsString("g2");
        Ds->FieldByName("AMOUNT")->Clear();
        Ds->Post();
        EXPECT_EQ(Server(), "1,one,o1,f1,10|2,two,o2,g2,-|3,three,o3,-,-");
        EXPECT_FALSE(Ds->UpdatesPending());
        // An edit that changes nothing sends nothing.
        Ds->Edit();
        Ds->Post();
        ASSERT_TRUE(Go(3));
        Ds->Delete();
        EXPECT_EQ(Server(), "1,one,o1,f1,10|2,two,o2,g2,-");
        Ds->Append();
        Ds->FieldByName("ID")->SetAsInteger(4);
        Ds->FieldByName("NAME")->SetAsString("four");
        Ds->FieldByName("Order")->SetAsString("o4");
        Ds->Post();
        EXPECT_EQ(Server(), "1,one,o1,f1,10|2,two,o2,g2,-|4,four,o4,-,-");
        EXPECT_EQ(Client(), Server());
        EXPECT_FALSE(Ds->UpdatesPending());
        EXPECT_FALSE(Db->InTransaction());
    }
}

TEST_P(LiveEditTest, ARowChangedElsewhereFailsThePostAndNothingChanges) {
    ASSERT_TRUE(Go(1));
    Ds->Edit();
    Ds->FieldByName("AMOUNT")->SetAsInteger(11);
    Exec(*Other, "UPDATE ZV_LIVE SET NAME = 'changed' WHERE ID = 1");
    EXPECT_EQ(ErrorOf([&] { Ds->Post(); }),
              "EditZV_LIVE: Update failed. Record changed or deleted by another user.");
    EXPECT_EQ(Server(), "1,changed,o1,f1,10|2,two,-,f2,20|3,three,o3,-,-");
    EXPECT_EQ(Ds->State(), Db::dsEdit) << "the application's values stay for another try";
    EXPECT_EQ(Ds->FieldByName("AMOUNT")->AsInteger(), 11);
    Ds->Cancel();
    EXPECT_FALSE(Ds->UpdatesPending());
    EXPECT_EQ(Client(), Start) << "the client holds what the server held when it read";
    // Retried after the row was read again, the change is made once.
    Ds->Close();
    Ds->Open();
    ASSERT_TRUE(Go(1));
    Ds->Edit();
    Ds->FieldByName("AMOUNT")->SetAsInteger(11);
    Ds->Post();
    EXPECT_EQ(Server(), "1,changed,o1,f1,11|2,two,-,f2,20|3,three,o3,-,-");
}

TEST_P(LiveEditTest, KeyOnlyOverwritesAChangeElsewhereButNotADeletion) {
    Ds->SetUpdateMode(Db::upWhereKeyOnly);
    ASSERT_TRUE(Go(1));
    Ds->Edit();
    Ds->FieldByName("AMOUNT")->SetAsInteger(11);
    Exec(*Other, "UPDATE ZV_LIVE SET NAME = 'changed' WHERE ID = 1");
    Ds->Post();
    EXPECT_EQ(Server(), "1,changed,o1,f1,11|2,two,-,f2,20|3,three,o3,-,-");
    ASSERT_TRUE(Go(2));
    Ds->Edit();
    Ds->FieldByName("AMOUNT")->SetAsInteger(21);
    Exec(*Other, "DELETE FROM ZV_LIVE WHERE ID = 2");
    EXPECT_EQ(ErrorOf([&] { Ds->Post(); }),
              "EditZV_LIVE: Update failed. Record changed or deleted by another user.");
    EXPECT_EQ(Server(), "1,changed,o1,f1,11|3,three,o3,-,-");
    Ds->Cancel();
}

TEST_P(LiveEditTest, ADeleteOfARowGoneElsewhereFailsAndNothingChanges) {
    ASSERT_TRUE(Go(2));
    Exec(*Other, "DELETE FROM ZV_LIVE WHERE ID = 2");
    EXPECT_EQ(ErrorOf([&] { Ds->Delete(); }), "EditZV_LIVE: Delete failed. Record deleted by another user.");
    EXPECT_EQ(Server(), "1,one,o1,f1,10|3,three,o3,-,-");
    EXPECT_EQ(Client(), Start) << "the client still shows the row";
    EXPECT_FALSE(Ds->UpdatesPending());
}

TEST_P(LiveEditTest, AnInsertTheServerRefusesLeavesNothingBehind) {
    Ds->Append();
    Ds->FieldByName("ID")->SetAsInteger(1);  // taken
    Ds->FieldByName("NAME")->SetAsString("dup");
    EXPECT_NE(ErrorOf([&] { Ds->Post(); }), "");
    EXPECT_EQ(Ds->State(), Db::dsInsert);
    EXPECT_EQ(Server(), Start);
    // Corrected and posted again: one row, on the server and in the client.
    Ds->FieldByName("ID")->SetAsInteger(9);
    Ds->Post();
    EXPECT_EQ(Server(), std::string(Start) + "|9,dup,-,-,-");
    EXPECT_EQ(Client(), Server());
    EXPECT_FALSE(Ds->UpdatesPending());
}

// Without a key, where-all finds rows by their values: two equal rows make
// an update meet two rows, which fails and leaves both as they were.
TEST_P(LiveEditTest, AStatementMeetingTwoRowsFailsAndChangesNothing) {
    CreateTable("ZV_NOKEY", "NAME VARCHAR(20), AMOUNT INTEGER, NUM INTEGER");
    Exec(*Db, "INSERT INTO ZV_NOKEY VALUES ('same', 1, 1)");
    Exec(*Db, "INSERT INTO ZV_NOKEY VALUES ('same', 1, 1)");
    auto ds = MakeEditDataSet("Srv", "ZV_NOKEY");
    ds->SQL()->SetText("select * from ZV_NOKEY");
    ds->Open();
    ds->Edit();
    ds->FieldByName("AMOUNT")->SetAsInteger(2);
    EXPECT_EQ(ErrorOf([&] { ds->Post(); }),
              "EditZV_NOKEY: Update failed. Record changed or deleted by another user.");
    ds->Cancel();
    EXPECT_EQ(Dump(*Db, "select * from ZV_NOKEY"), "same,1,1|same,1,1");
    EXPECT_EQ(ErrorOf([&] { ds->Delete(); }), NoKey) << "a delete needs a key";
    ds->SetUpdateMode(Db::upWhereKeyOnly);
    ds->Edit();
    ds->FieldByName("AMOUNT")->SetAsInteger(2);
    EXPECT_EQ(ErrorOf([&] { ds->Post(); }), NoKey);
    ds->Cancel();
    EXPECT_EQ(Dump(*Db, "select * from ZV_NOKEY"), "same,1,1|same,1,1");
    EXPECT_FALSE(ds->UpdatesPending());
}

// Inside the database component's transaction the statements wait for its
// end: rolled back, the server holds the rows as before.
TEST_P(LiveEditTest, StatementsRunInTheComponentsTransaction) {
    Db->StartTransaction();
    ASSERT_TRUE(Go(1));
    Ds->Edit();
    Ds->FieldByName("NAME")->SetAsString("uno");
    Ds->Post();
    ASSERT_TRUE(Go(3));
    Ds->Delete();
    EXPECT_EQ(Server(), "1,uno,o1,f1,10|2,two,-,f2,20");
    Db->Rollback();
    EXPECT_EQ(Server(), Start);
    Db->StartTransaction();
    ASSERT_TRUE(Go(2));
    Ds->Edit();
    Ds->FieldByName("NAME")->SetAsString("due");
    Ds->Post();
    Db->Commit();
    EXPECT_EQ(Dump(*Other, "select NAME from ZV_LIVE where ID = 2"), "due");
}

// The key the server generates reaches the record at once, also with
// AutoRefresh; a later edit of the record finds its row by that key.
TEST_P(LiveEditTest, GeneratedKeysAfterLiveInserts) {
    CreateTable("ZV_AUTO", AutoKey() + ", NAME VARCHAR(20)");
    Exec(*Db, "INSERT INTO ZV_AUTO (NAME) VALUES ('seed')");
    for (bool refresh : {false, true}) {
        SCOPED_TRACE(refresh);
        auto ds = MakeEditDataSet("Srv", "ZV_AUTO");
        ds->SetAutoRefresh(refresh);
        ds->Open();
        for (const char* name : {"a", "b"}) {
            ds->Append();
            ds->FieldByName("NAME")->SetAsString(std::string(name) + (refresh ? "r" : ""));
            ds->Post();
            ASSERT_FALSE(ds->FieldByName("ID")->IsNull());
            const std::string key = ds->FieldByName("ID")->AsString();
            EXPECT_EQ(Dump(*Db, "select NAME from ZV_AUTO where ID = " + key), ds->FieldByName("NAME")->AsString());
        }
        ds->Edit();
        ds->FieldByName("NAME")->SetAsString(refresh ? "br2" : "b2");
        ds->Post();
        EXPECT_EQ(DumpFields(*ds, {"ID", "NAME"}), Dump(*Db, "select ID, NAME from ZV_AUTO order by ID"));
        EXPECT_FALSE(ds->UpdatesPending());
    }
    EXPECT_EQ(Dump(*Db, "select NAME from ZV_AUTO order by ID"), "seed|a|b2|ar|br2");
}

// An edit refreshed after its post is not given the key of an earlier insert.
TEST_P(LiveEditTest, ARefreshAfterAnEditFindsItsOwnRow) {
    CreateTable("ZV_AUTO", AutoKey() + ", NAME VARCHAR(20)");
    Exec(*Db, "INSERT INTO ZV_AUTO (NAME) VALUES ('first')");
    auto ds = MakeEditDataSet("Srv", "ZV_AUTO");
    ds->SetAutoRefresh(true);
    ds->Open();
    ds->Append();
    ds->FieldByName("NAME")->SetAsString("new");
    ds->Post();
    ds->First();
    ds->Edit();
    ds->FieldByName("NAME")->SetAsString("first2");
    ds->Post();
    EXPECT_EQ(ds->FieldByName("NAME")->AsString(), "first2");
    EXPECT_EQ(DumpFields(*ds, {"ID", "NAME"}), Dump(*Db, "select ID, NAME from ZV_AUTO order by ID"));
}

// The prepared statements are kept per record shape: each post below has
// another shape than the one before (a field null or not, another field
// changed, an old value null, the update mode switched while open) and
// must run the statement of its own shape, or the server would show it: an
// insert that names a null column loses the column's default, an update
// whose old null is matched with "=" meets no row, one that writes a field
// it did not change overwrites a change made elsewhere, and one that kept
// the key-only condition after the switch overwrites a row changed elsewhere.
TEST_P(LiveEditTest, EachPostRunsTheStatementOfItsOwnShape) {
    CreateTable("ZV_SHAPE", "ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(20) DEFAULT 'dflt', AMOUNT INTEGER");
    auto ds = MakeEditDataSet("Srv", "ZV_SHAPE");
    ds->SetUpdateMode(Db::upWhereChanged);
    ds->Open();
    auto append = [&](int Id, const char* Name, const char* Amount) {
        ds->Append();
        ds->FieldByName("ID")->SetAsInteger(Id);
        if (Name) ds->FieldByName("NAME")->SetAsString(Name);
        if (Amount) ds->FieldByName("AMOUNT")->SetAsString(Amount);
        ds->Post();
    };
    auto edit = [&](int Id, const char* Field, const char* Value) {
        ASSERT_TRUE(ds->Locate("ID", Variant(Id), {}));
        ds->Edit();
        if (Value)
            ds->FieldByName(Field)->SetAsString(Value);
        else
            ds->FieldByName(Field)->Clear();
        ds->Post();
    };
    auto server = [&] { return Dump(*Db, "select * from ZV_SHAPE order by ID"); };
    append(1, "one", "10");
    append(2, nullptr, "20");
    append(3, "three", nullptr);
    append(4, "four", "40");
    EXPECT_EQ(server(), "1,one,10|2,dflt,20|3,three,-|4,four,40");
    edit(1, "AMOUNT", "11");
    edit(3, "AMOUNT", "31");  // its old AMOUNT is null
    edit(4, "AMOUNT", "41");
    // A change elsewhere to a field this post does not change stays.
    Exec(*Other, "UPDATE ZV_SHAPE SET AMOUNT = 99 WHERE ID = 1");
    edit(1, "NAME", "uno");
    EXPECT_EQ(server(), "1,uno,99|2,dflt,20|3,three,31|4,four,41");
    // Key only, then all fields: a row changed elsewhere then fails the post.
    ds->SetUpdateMode(Db::upWhereKeyOnly);
    edit(2, "NAME", "two");
    ds->SetUpdateMode(Db::upWhereAll);
    Exec(*Other, "UPDATE ZV_SHAPE SET AMOUNT = 21 WHERE ID = 2");
    ASSERT_TRUE(ds->Locate("ID", Variant(2), {}));
    ds->Edit();
    ds->FieldByName("NAME")->SetAsString("deux");
    EXPECT_THROW(ds->Post(), Db::EDatabaseError);
    ds->Cancel();
    EXPECT_EQ(server(), "1,uno,99|2,two,21|3,three,31|4,four,41");
    // Deletes by key: a record whose key was just written is found.
    ASSERT_TRUE(ds->Locate("ID", Variant(3), {}));
    ds->Delete();
    EXPECT_EQ(server(), "1,uno,99|2,two,21|4,four,41");
    EXPECT_FALSE(Db->InTransaction());
}

INSTANTIATE_TEST_SUITE_P(Drivers, LiveEditTest, ::testing::ValuesIn(Backends()), BackendName);

}  // namespace
