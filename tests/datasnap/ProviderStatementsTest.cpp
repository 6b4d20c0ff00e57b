// Generated statements are made once per shape of record (which columns it
// writes, which old values it compares or finds null) and rebound for every
// record of that shape. These cases mix shapes within one delta, so that a
// reused statement meets records of another shape in between, on each driver.
#include "ProviderFixture.h"

namespace Zavolant::DataSnap {
namespace {

using namespace Db;
using Dbx::Testing::Backends;
using Dbx::Testing::BackendName;
using Rtl::Variant;

class ProviderStatementsTest : public Testing::ProviderFixture<Dbx::TSQLDataSet> {
protected:
    void SetUp() override {
        SqlTest::SetUp();
        SetUpChain("CDS_SHAPES");
        Source->SetCommandText("select ID, NAME, AMOUNT from CDS_SHAPES order by ID");
    }

    // The table as "id:name:amount" items in key order, "-" for null.
    std::string ServerValues() {
        auto q = Query("select ID, NAME, AMOUNT from CDS_SHAPES order by ID");
        q->Open();
        std::string out;
        for (; !q->Eof(); q->Next()) {
            if (!out.empty()) out += ",";
            for (int i = 0; i < 3; ++i) {
                TField* f = q->Fields()->Fields(i);
                out += (i ? ":" : "") + (f->IsNull() ? std::string("-") : f->AsString());
            }
        }
        return out;
    }

    void Edit(int Id, const char* Field, const Variant& Value) {
        ASSERT_TRUE(Client->Locate("ID", Id, {})) << Id;
        Client->Edit();
        Client->FieldByName(Field)->SetValue(Value);
        Client->Post();
    }
};

INSTANTIATE_TEST_SUITE_P(Drivers, ProviderStatementsTest, ::testing::ValuesIn(Backends()), BackendName);

TEST_P(ProviderStatementsTest, RecordsOfMixedShapesInOneDelta) {
    const Variant null = Variant::Null();
    for (TUpdateMode mode : {upWhereAll, upWhereChanged, upWhereKeyOnly}) {
        SCOPED_TRACE(mode);
        Conn->ExecuteDirect("delete from CDS_SHAPES");
        Provider->SetUpdateMode(mode);
        Client->Open();
        // Inserts whose null columns differ, the first shape coming back after others.
        Client->AppendRecord({1, "a", 1.5});
        Client->AppendRecord({2, null, 2.5});
        Client->AppendRecord({3, "c", null});
        Client->AppendRecord({4, "d", 4.5});
        Client->AppendRecord({5, null, null});
        ASSERT_EQ(0, Client->ApplyUpdates(0));
        EXPECT_EQ("1:a:1.5,2:-:2.5,3:c:-,4:d:4.5,5:-:-", ServerValues());

        // Updates writing different columns, finding rows whose old values
        // are null, and deletes of rows with and without null values.
        Edit(1, "NAME", "a2");
        Edit(2, "AMOUNT", 20.5);
        Edit(3, "NAME", null);
        Edit(4, "NAME", "d2");
        Edit(4, "AMOUNT", 40.5);
        Edit(2, "NAME", "b");
        ASSERT_TRUE(Client->Locate("ID", 5, {}));
        Client->Delete();
        ASSERT_EQ(0, Client->ApplyUpdates(0));
        EXPECT_EQ(0, Client->ChangeCount());
        EXPECT_EQ("1:a2:1.5,2:b:20.5,3:-:-,4:d2:40.5", ServerValues());

        ASSERT_TRUE(Client->Locate("ID", 3, {}));
        Client->Delete();
        Edit(1, "AMOUNT", null);
        ASSERT_EQ(0, Client->ApplyUpdates(0));
        EXPECT_EQ("1:a2:-,2:b:20.5,4:d2:40.5", ServerValues());
        Client->Close();
    }
}

// A record that fails leaves the next records of the same shape applied, and
// the failed one's values do not leak into them.
TEST_P(ProviderStatementsTest, FailureInTheMiddleOfOneShape) {
    Conn->ExecuteDirect("insert into CDS_SHAPES (ID, NAME) values (2, 'server')");
    Client->Open();
    Client->AppendRecord({1, "a", 1.0});
    Client->AppendRecord({3, "c", 3.0});
    Client->AppendRecord({4, "d", 4.0});
    // Applied apart from the client's view of the table, so that the key of 2 clashes.
    Client->AppendRecord({2, "clash", 2.0});
    Client->AppendRecord({5, "e", 5.0});
    EXPECT_EQ(1, Client->ApplyUpdates(-1));
    EXPECT_EQ("1:a:1,2:server:-,3:c:3,4:d:4,5:e:5", ServerValues());
    EXPECT_EQ(1, Client->ChangeCount());
}

// Events see each record and may change its values; the statement shape
// follows what the record holds after the event.
TEST_P(ProviderStatementsTest, EventsRunPerRecordAndChangeTheShape) {
    int before = 0, after = 0;
    Provider->BeforeUpdateRecord = [&](Rtl::TObject*, TDataSet*, TCustomClientDataSet* Delta, TUpdateKind Kind,
                                       bool&) {
        ++before;
        EXPECT_EQ(ukInsert, Kind);
        TField* amount = Delta->FieldByName("AMOUNT");
        if (Delta->FieldByName("ID")->AsInteger() % 2 == 0) amount->SetNewValue(Variant::Null());
    };
    Provider->AfterUpdateRecord = [&](Rtl::TObject*, TDataSet*, TCustomClientDataSet*, TUpdateKind) { ++after; };
    Client->Open();
    for (int i = 1; i <= 6; ++i) Client->AppendRecord({i, "n" + std::to_string(i), i * 1.0});
    EXPECT_EQ(0, Client->ApplyUpdates(0));
    EXPECT_EQ(6, before);
    EXPECT_EQ(6, after);
    EXPECT_EQ("1:n1:1,2:n2:-,3:n3:3,4:n4:-,5:n5:5,6:n6:-", ServerValues());
}

// Where-key-only finds the row by the source's key even when no field was
// flagged: the provider asks the source (here the server's primary key), so a
// change another user made to another column does not stop the update. With
// no key to be had it refuses rather than compare every column.
TEST_P(ProviderStatementsTest, KeyOnlyUpdatesAskTheSourceForItsKey) {
    CreateTable("CDS_NOKEY", "ID INTEGER NOT NULL, NAME VARCHAR(20), AMOUNT " + GetParam().DoubleType);
    Conn->ExecuteDirect("insert into CDS_SHAPES (ID, NAME, AMOUNT) values (1, 'a', 1.5)");
    Conn->ExecuteDirect("insert into CDS_NOKEY (ID, NAME, AMOUNT) values (1, 'a', 1.5)");
    struct Case {
        const char* What;
        const char* Table;
        bool GetMetadata;
        TUpdateMode Mode;
        int Errors;  // of one edit of NAME after another user changed AMOUNT
    } cases[] = {
        {"key from the server's primary key", "CDS_SHAPES", true, upWhereKeyOnly, 0},
        {"where-all sees the other change", "CDS_SHAPES", true, upWhereAll, 1},
        {"no key asked for", "CDS_SHAPES", false, upWhereKeyOnly, 1},
        {"table without a key", "CDS_NOKEY", true, upWhereKeyOnly, 1},
    };
    int round = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        Source->Close();
        Source->SetGetMetadata(c.GetMetadata);
        Source->SetCommandText(std::string("select ID, NAME, AMOUNT from ") + c.Table);
        Provider->SetUpdateMode(c.Mode);
        Client->Open();
        ++round;
        Conn->ExecuteDirect(std::string("update ") + c.Table + " set AMOUNT = " + std::to_string(round * 10));
        Edit(1, "NAME", "edited" + std::to_string(round));
        EXPECT_EQ(c.Errors, Client->ApplyUpdates(-1));
        if (c.Errors == 0) {
            auto q = Query(std::string("select NAME from ") + c.Table);
            q->Open();
            EXPECT_EQ(q->Fields()->Fields(0)->AsString(), "edited" + std::to_string(round));
        } else {
            EXPECT_EQ(1, Client->ChangeCount());
            ASSERT_TRUE(Client->Locate("ID", 1, {}));
            if (c.Mode == upWhereKeyOnly) {
                EXPECT_NE(Client->UpdateErrorMessage().find("no key specified"), std::string::npos)
                    << Client->UpdateErrorMessage();
            }
        }
        Client->Close();
    }
}

}  // namespace
}  // namespace Zavolant::DataSnap
