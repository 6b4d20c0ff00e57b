// The client dataset with its own provider: the provider it starts with,
// which source it opens from (provider or file), loading data packet files
// good and bad, and that the file is never written behind the caller's back.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "DbTablesFixture.h"
#include "ZAVODBLocal.h"
#include "datasnap/ClientDataSet.h"
#include "db/DBConsts.h"
#include "dbx/SqlExpr.h"
#include "fixtures/TempDir.h"

using namespace Zavolant;
using namespace Zavolant::Testing;

namespace {

// A descendant, as the library's own: it hands the provider a source.
class TTestCachedDataSet : public TZAVOCustomCachedDataSet {
public:
    TTestCachedDataSet() : TZAVOCustomCachedDataSet(nullptr) {}
    ~TTestCachedDataSet() override {
        // The close has to happen in this destructor body, while the object is still a whole
        // TTestCachedDataSet. Once the body ends the base class part is torn down, and the
        // provider held by FProvider goes with it.
        Destroying();
        SetActive(false);
    }
    // Hands out a plain pointer while FProvider keeps ownership. The tests compare it with
    // Provider() to tell whether the dataset is attached to its own provider or, as with an open
    // file, to none.
    DataSnap::TDataSetProvider* OwnProvider() const { return FProvider.get(); }
};

class CachedDataSetTest : public ::testing::Test {
protected:
    // A data packet file of two rows (ID, NAME).
    std::string WritePacket(const std::string& Name) {
        // A separate local dataset builds the packet, so Data is still untouched when a test
        // starts with it. The field definitions must be in place before CreateDataSet.
        DataSnap::TClientDataSet cds;
        cds.FieldDefs()->Add("ID", Db::ftInteger, 0, true);
        cds.FieldDefs()->Add("NAME", Db::ftString, 20);
        cds.CreateDataSet();
        cds.AppendRecord({Rtl::Variant(1), Rtl::Variant("one")});
        cds.AppendRecord({Rtl::Variant(2), Rtl::Variant("two")});
        std::string file = Dir.File(Name);
        cds.SaveToFile(file);
        return file;
    }

    // Members are destroyed in reverse order, so Data closes before the directory holding its
    // files is removed. Keep Dir declared first.
    TempDir Dir;
    TTestCachedDataSet Data;
};

TEST_F(CachedDataSetTest, StartsAttachedToItsOwnProvider) {
    // An ASSERT, because the lines below dereference this pointer and must not run if it is null.
    ASSERT_NE(Data.OwnProvider(), nullptr);
    EXPECT_EQ(Data.Provider(), Data.OwnProvider());
    EXPECT_EQ(Data.OwnProvider()->Name(), "Provider1");
    EXPECT_EQ(Data.Options(), DataSnap::TProviderOptions{DataSnap::poAllowCommandText});
    EXPECT_EQ(Data.UpdateMode(), Db::upWhereAll);
    EXPECT_EQ(Data.GetCommandText(), "");
    // The provider's name does not follow the component's.
    Data.SetName("Cached");
    EXPECT_EQ(Data.OwnProvider()->Name(), "Provider1");
    // The provider's settings and events are the dataset's.
    Data.SetUpdateMode(Db::upWhereKeyOnly);
    EXPECT_EQ(Data.OwnProvider()->UpdateMode(), Db::upWhereKeyOnly);
    Data.SetOptions({});
    EXPECT_TRUE(Data.OwnProvider()->Options().Empty());
    EXPECT_FALSE(Data.IsOptionsStored());
    // The assignment goes through what OnGetTableName() returns and must land in the provider's
    // own event, which the next line reads directly.
    Data.OnGetTableName() = [](Rtl::TObject*, Db::TDataSet*, std::string&) {};
    EXPECT_TRUE(static_cast<bool>(Data.OwnProvider()->OnGetTableName));
}

TEST_F(CachedDataSetTest, OpensThroughItsProviderWithoutFileName) {
    // Declared before the connection and so destroyed after it, which means the database file is
    // no longer in use when its directory goes. The source dataset comes after the connection for
    // the same reason.
    TempDir db;
    Dbx::Drivers::RegisterSqliteDriver();
    Dbx::TSQLConnection connection(nullptr);
    connection.SetDriverName("Sqlite");
    connection.Params()->Add("Database=" + db.File("c.db"));
    connection.Params()->Add("CreateDatabase=True");
    connection.SetLoginPrompt(false);
    connection.Open();
    connection.ExecuteDirect("CREATE TABLE t (ID INTEGER PRIMARY KEY, NAME VARCHAR(20))");
    connection.ExecuteDirect("INSERT INTO t VALUES (7, 'seven')");
    Dbx::TSQLDataSet source(nullptr);
    source.SetSQLConnection(&connection);
    source.SetCommandText("SELECT * FROM t");
    Data.OwnProvider()->SetDataSet(&source);

    Data.SetProvider(nullptr);  // whatever it was, opening attaches its own
    DataSnap::TDataSetProvider* atOpen = nullptr;
    // Records the provider at the moment of the event, which shows that it is attached before
    // BeforeOpen fires and not just by the end of Open. The handler captures a local by reference,
    // so Data must not be opened again after this test body.
    Data.BeforeOpen = [&](Db::TDataSet*) { atOpen = Data.Provider(); };
    Data.Open();
    EXPECT_EQ(atOpen, Data.OwnProvider());
    EXPECT_EQ(Data.FieldByName("NAME")->AsString(), "seven");
    Data.Close();
    EXPECT_EQ(Data.Provider(), Data.OwnProvider());
    // The source is a local and dies with this body, while Data and its provider live until the
    // fixture is destroyed. Detaching it keeps the provider from holding a dangling pointer.
    Data.OwnProvider()->SetDataSet(nullptr);
}

TEST_F(CachedDataSetTest, OpensFromFileNameWithoutProviderAndAttachesItAgainOnClose) {
    const std::string file = WritePacket("rows.xml");
    Data.SetFileName(file);
    Data.Open();
    EXPECT_EQ(Data.Provider(), nullptr);
    EXPECT_EQ(Data.RecordCount(), 2);
    Data.Close();
    EXPECT_EQ(Data.Provider(), Data.OwnProvider());
}

TEST_F(CachedDataSetTest, LoadFromFileOpensOnTheRowsAndRestoresFileName) {
    const std::string file = WritePacket("rows.xml");
    // On the second pass FileName is other.xml while the rows come from rows.xml, so the argument
    // must decide what is read and the earlier name must come back afterwards.
    for (const std::string before : {"", "other.xml"}) {
        Data.SetFileName(before);
        Data.LoadFromFile(file);
        ASSERT_TRUE(Data.Active());
        EXPECT_EQ(Data.FileName(), before);
        EXPECT_EQ(Data.Provider(), nullptr);
        EXPECT_EQ(Data.RecordCount(), 2);
        Data.First();
        EXPECT_EQ(Data.FieldByName("ID")->AsInteger(), 1);
        EXPECT_EQ(Data.FieldByName("NAME")->AsString(), "one");
        Data.Close();
        EXPECT_EQ(Data.Provider(), Data.OwnProvider());
    }
}

TEST_F(CachedDataSetTest, BadFilesRaiseAndLeaveTheDatasetClosedWithFileNameRestored) {
    const std::string good = WritePacket("rows.xml");
    const std::string whole = ReadWholeFile(good);
    const struct {
        std::string Name;
        std::string Content;  // not written for "missing"
        std::string Message;  // the start of the error
    } cases[] = {
        {"missing", "", "Cannot open data packet file \"" + Dir.File("missing") + "\": "},
        {"empty", "", "File \"" + Dir.File("empty") + "\" is not a valid data packet: "},
        {"text", "ID;NAME\n1;one\n", "File \"" + Dir.File("text") + "\" is not a valid data packet: "},
        {"other.xml", "<?xml version=\"1.0\"?><config><item/></config>",
         "File \"" + Dir.File("other.xml") + "\" is not a valid data packet: "},
        {"truncated", whole.substr(0, whole.size() / 2),
         "File \"" + Dir.File("truncated") + "\" is not a valid data packet: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        if (c.Name != "missing") WriteWholeFile(Dir.File(c.Name), c.Content);
        // The first pass starts closed, the second with two good rows loaded, so a failed load
        // must also close a dataset that was open. Each failure leaves Data closed, which gives
        // the next case its starting state.
        for (bool openBefore : {false, true}) {
            if (openBefore) Data.LoadFromFile(good);
            Data.SetFileName("kept.xml");
            const std::string message = ErrorOf([&] { Data.LoadFromFile(Dir.File(c.Name)); });
            // Only the start is compared, since the text after the colon is the underlying reason
            // and is not fixed here. The full message is printed on a mismatch.
            EXPECT_EQ(message.substr(0, c.Message.size()), c.Message) << message;
            EXPECT_FALSE(Data.Active());
            EXPECT_EQ(Data.FileName(), "kept.xml");
            EXPECT_EQ(Data.Provider(), Data.OwnProvider());
        }
    }
}

TEST_F(CachedDataSetTest, ClosingNeverWritesTheFile) {
    const std::string file = WritePacket("rows.xml");
    const std::string before = ReadWholeFile(file);
    Data.SetFileName(file);
    Data.Open();
    Data.First();
    Data.Edit();
    Data.FieldByName("NAME")->SetAsString("changed");
    Data.Post();
    Data.Append();
    Data.FieldByName("ID")->SetAsInteger(3);
    Data.Post();
    Data.Close();
    // Compares the whole content, after both a posted edit and a posted new row.
    EXPECT_EQ(ReadWholeFile(file), before);
    // Saving is asked for explicitly.
    Data.Open();
    Data.FieldByName("NAME")->AsString();
    Data.Edit();
    Data.FieldByName("NAME")->SetAsString("saved");
    Data.Post();
    // Takes no path, so it relies on the FileName set above.
    Data.SaveToFile();
    Data.Close();
    EXPECT_NE(ReadWholeFile(file), before);
}

TEST_F(CachedDataSetTest, AggregatesAreRefusedOnAnOpenDataset) {
    const DataSnap::TAggregates first{{"Total", "SUM(ID)", "", true}};
    Data.SetAggregates(first);
    Data.SetFileName(WritePacket("rows.xml"));
    Data.Open();
    EXPECT_EQ(ErrorOf([&] { Data.SetAggregates({}); }), Db::SDataSetOpen);
    // The refused call must leave the earlier list as it was, not half replaced. The same call
    // succeeds below once the dataset is closed.
    EXPECT_EQ(Data.Aggregates(), first);
    Data.Close();
    Data.SetAggregates({});
    EXPECT_TRUE(Data.Aggregates().empty());
}

}  // namespace
