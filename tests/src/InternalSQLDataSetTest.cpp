// The internal SQL dataset on each driver (SQLite, Firebird, MariaDB), under
// a provider and a client dataset as the library's datasets use it: time
// stamps arrive as date-time fields to the millisecond, statements report
// their affected rows, and the refresh right after an insert finds the row
// by the key the server generated (and no other refresh is given that key).
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <tuple>

#include "ZAVODbTables.h"
#include "datasnap/ProviderFixture.h"
#include "rtl/DateTime.h"

using namespace Zavolant;
using namespace Zavolant::Db;
using Dbx::Testing::BackendName;
using Dbx::Testing::Backends;
using Rtl::Variant;

namespace {

class InternalSQLDataSetTest : public DataSnap::Testing::ProviderFixture<TZAVOInternalSQLDataSet> {
protected:
    // The server's key of the row with this name.
    std::int64_t KeyOf(const std::string& Name) {
        auto q = Query("select ID from " + FTable + " where NAME = '" + Name + "'");
        q->Open();
        EXPECT_FALSE(q->Eof()) << Name;
        return q->Eof() ? 0 : q->Fields()->Fields(0)->AsLargeInt();
    }
    // A table whose key the server generates; the client reads it through the source.
    void OpenAutoKeyChain(const std::string& KeyColumn) {
        SetUpChain("ZV_ISD_AUTO", KeyColumn + ", NAME VARCHAR(20)");
        Source->SetCommandText("select ID, NAME from ZV_ISD_AUTO");
        Source->AfterOpen = MarkIdAsKey;
        Source->SetAutoIncFieldName("ID");
    }
    // Posts a new row and applies it; the server makes its key.
    void InsertThroughClient(const std::string& Name) {
        Client->Append();
        Client->FieldByName("NAME")->SetAsString(Name);
        Client->Post();
        ASSERT_EQ(0, Client->ApplyUpdates(0)) << Name;
    }
    // RefreshRecord as the owning dataset runs it after a post.
    void RefreshAfterPost() {
        Source->SetFetchingAutoIncAfterPost(true);
        struct Reset {
            TZAVOInternalSQLDataSet* S;
            ~Reset() { S->SetFetchingAutoIncAfterPost(false); }
        } reset{Source.get()};
        Client->RefreshRecord();
    }
};

TEST_P(InternalSQLDataSetTest, AsksTheServerForNoKeyMetadata) {
    SetUpChain("ZV_ISD_META");
    EXPECT_FALSE(Source->GetMetadata());
    Source->SetCommandText("select ID, NAME from ZV_ISD_META");
    Source->Open();
    EXPECT_EQ(Source->PSGetKeyFields(), "") << "the table's primary key is not looked up";
}

// Each time stamp as a date-time field with the same parts, to the
// millisecond, in the source and in the client dataset it feeds; a null stays null.
TEST_P(InternalSQLDataSetTest, TimeStampsArriveAsDateTimesToTheMillisecond) {
    struct Case {
        int Id;
        std::optional<Rtl::TDateTimeParts> Value;
        double ExtraMSec = 0;  // a fraction of a millisecond written beyond Value
    };
    const Case cases[] = {
        {1, Rtl::TDateTimeParts{2024, 2, 29, 23, 59, 59, 999}},
        {2, Rtl::TDateTimeParts{1999, 12, 31, 0, 0, 0, 1}},
        {3, Rtl::TDateTimeParts{2000, 1, 1, 12, 0, 0, 500}},
        {4, Rtl::TDateTimeParts{1900, 3, 1, 6, 7, 8, 9}},
        {5, Rtl::TDateTimeParts{2038, 1, 19, 3, 14, 8, 123}},
        // A fraction finer than a millisecond is not handed on.
        {6, Rtl::TDateTimeParts{2024, 1, 2, 3, 4, 5, 123}, 0.4},
        {7, std::nullopt},
    };
    SetUpChain("ZV_ISD_TS", "ID INTEGER NOT NULL PRIMARY KEY, TS " + GetParam().TimeStampType);
    for (const Case& c : cases) {
        auto q = Query("insert into ZV_ISD_TS (ID, TS) values (:ID, :TS)");
        q->ParamByName("ID")->SetAsInteger(c.Id);
        TParam* ts = q->ParamByName("TS");
        ts->SetDataType(ftTimeStamp);
        ts->SetValue(c.Value ? Variant(Rtl::TDateTime(Rtl::PartsToDateTime(*c.Value).Value +
                                                      c.ExtraMSec / Rtl::MSecsPerDay))
                            : Variant::Null());
        q->ExecSQL();
    }
    Source->SetCommandText("select ID, TS from ZV_ISD_TS order by ID");
    Source->Open();
    TField* sourceTs = Source->FieldByName("TS");
    EXPECT_EQ(sourceTs->DataType(), ftDateTime);
    EXPECT_EQ(Source->FieldDefs()->Find("TS")->DataType(), ftDateTime);
    EXPECT_EQ(sourceTs->ClassType(), TDateTimeField::StaticClass());
    // A field made for a time-stamp type keeps the time-stamp storage but
    // presents itself as a date-time; every other type gets the platform's class.
    EXPECT_EQ(Source->GetFieldClass(ftTimeStamp), TZAVOInternalDateTimeField::StaticClass());
    EXPECT_EQ(Source->GetFieldClass(ftInteger), TIntegerField::StaticClass());
    EXPECT_EQ(Source->GetFieldClass(ftString), TStringField::StaticClass());
    Source->Close();
    Client->Open();
    EXPECT_EQ(Client->FieldByName("TS")->DataType(), ftDateTime);

    const auto check = [](TDataSet& Rows, const Case& c, const char* Where) {
        SCOPED_TRACE(std::string(Where) + " row " + std::to_string(c.Id));
        TField* f = Rows.FieldByName("TS");
        ASSERT_EQ(Rows.FieldByName("ID")->AsInteger(), c.Id);
        if (!c.Value) {
            EXPECT_TRUE(f->IsNull());
            EXPECT_TRUE(f->Value().IsNull());
            return;
        }
        ASSERT_FALSE(f->IsNull());
        const Rtl::TDateTimeParts got = Rtl::DateTimeToParts(f->AsDateTime());
        const Rtl::TDateTimeParts& want = *c.Value;
        EXPECT_EQ(std::tie(got.Year, got.Month, got.Day, got.Hour, got.Minute, got.Second, got.MSec),
                  std::tie(want.Year, want.Month, want.Day, want.Hour, want.Minute, want.Second, want.MSec));
        // Exactly the date-time of those parts, so comparisons find it.
        EXPECT_EQ(f->AsDateTime(), Rtl::PartsToDateTime(want));
        EXPECT_EQ(f->Value().AsDateTime(), Rtl::PartsToDateTime(want));
    };
    Client->First();
    for (const Case& c : cases) {
        check(*Client, c, "client");
        Client->Next();
    }
    EXPECT_TRUE(Client->Eof());
    Source->Close();  // the provider read it to the end
    Source->Open();
    for (const Case& c : cases) {
        check(*Source, c, "source");
        Source->Next();
    }
}

TEST_P(InternalSQLDataSetTest, ReportsTheRowsAStatementAffected) {
    SetUpChain("ZV_ISD_ROWS");
    for (int id = 1; id <= 4; ++id) Insert(id, "n" + std::to_string(id));
    Source->SetCommandText("update ZV_ISD_ROWS set NAME = 'x' where ID <= 3");
    EXPECT_EQ(Source->ExecSQL(), 3);
    EXPECT_EQ(Source->RowsAffected(), 3);
    Source->SetCommandText("delete from ZV_ISD_ROWS where ID > 10");
    Source->ExecSQL();
    EXPECT_EQ(Source->RowsAffected(), 0);
}

// The new row has no key on the client: only the key the server generated
// lets the refresh find it. A second refresh, or one after an edit, gets no
// key of an earlier insert.
TEST_P(InternalSQLDataSetTest, RefreshAfterInsertFindsTheRowByItsGeneratedKey) {
    OpenAutoKeyChain(GetParam().AutoKey);
    Conn->ExecuteDirect("insert into ZV_ISD_AUTO (ID, NAME) values (100, 'old')");
    Client->Open();
    Client->FieldByName("ID")->SetRequired(false);

    InsertThroughClient("first");
    const std::int64_t first = KeyOf("first");
    EXPECT_EQ(Source->LastAutoIncValue(), first);
    ASSERT_TRUE(Client->FieldByName("ID")->IsNull());
    RefreshAfterPost();
    EXPECT_EQ(Client->FieldByName("ID")->AsLargeInt(), first);
    EXPECT_EQ(Client->FieldByName("NAME")->AsString(), "first");
    EXPECT_EQ(Source->LastAutoIncValue(), 0) << "the refresh consumed the key";

    // A later insert's key is not given to the refresh of an edited row.
    InsertThroughClient("second");
    EXPECT_EQ(Source->LastAutoIncValue(), KeyOf("second"));
    ASSERT_TRUE(Client->Locate("ID", 100, {}));
    Client->Edit();
    Client->FieldByName("NAME")->SetAsString("old2");
    Client->Post();
    ASSERT_EQ(0, Client->ApplyUpdates(0));
    EXPECT_EQ(Source->LastAutoIncValue(), 0) << "an update leaves no key";
    RefreshAfterPost();
    EXPECT_EQ(Client->FieldByName("ID")->AsInteger(), 100);
    EXPECT_EQ(Client->FieldByName("NAME")->AsString(), "old2");

    // Without a generated key the new row cannot be found again.
    InsertThroughClient("third");
    Client->Locate("NAME", "third", {});
    ASSERT_TRUE(Client->FieldByName("ID")->IsNull());
    Source->SetLastAutoIncValue(0);
    EXPECT_THROW(RefreshAfterPost(), EDatabaseError);
}

// A key past 32 bits reaches the refresh whole.
TEST_P(InternalSQLDataSetTest, GeneratedKeyIsKeptAs64Bits) {
    // A 64-bit generated key column, and where the server's next key is
    // past 32 bits after a row with key 5000000000.
    const std::map<std::string, std::string> bigKey{
        {"Sqlite", "ID INTEGER PRIMARY KEY"},
        {"Firebird", "ID BIGINT GENERATED BY DEFAULT AS IDENTITY (START WITH 6000000000) PRIMARY KEY"},
        {"MySQL", "ID BIGINT AUTO_INCREMENT PRIMARY KEY"},
    };
    OpenAutoKeyChain(bigKey.at(GetParam().Driver));
    Conn->ExecuteDirect("insert into ZV_ISD_AUTO (ID, NAME) values (5000000000, 'seed')");
    Client->Open();
    Client->FieldByName("ID")->SetRequired(false);
    InsertThroughClient("big");
    const std::int64_t key = KeyOf("big");
    ASSERT_GT(key, 5000000000);
    EXPECT_EQ(Source->LastAutoIncValue(), key);
    RefreshAfterPost();
    EXPECT_EQ(Client->FieldByName("ID")->AsLargeInt(), key);
    EXPECT_EQ(Client->FieldByName("NAME")->AsString(), "big");
}

// The key goes into the parameter named as the auto-increment field, and
// only into a refresh that asks for rows while the owner marks it; the next
// statement consumes it in every case.
TEST_P(InternalSQLDataSetTest, KeyGoesOnlyToTheAutoIncParameterOfARefresh) {
    struct Case {
        const char* What;
        bool Fetching;
        bool Rows;
        std::int64_t Key;
        const char* AutoIncField;
        bool Fed;
    };
    const Case cases[] = {
        {"refresh after post", true, true, 7, "ID", true},
        {"name compared without case", true, true, 7, "id", true},
        {"not after a post", false, true, 7, "ID", false},
        {"no rows asked for", true, false, 7, "ID", false},
        {"no key", true, true, 0, "ID", false},
        {"another field", true, true, 7, "OTHER", false},
    };
    SetUpChain("ZV_ISD_FEED");
    Insert(7, "seven");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        TParams params;
        // An integer parameter before the key's, which must keep its value.
        TParam* grp = params.AddParameter();
        grp->SetName("GRP");
        grp->SetParamType(ptInput);
        grp->SetAsInteger(1);
        TParam* id = params.AddParameter();
        id->SetName("ID");
        id->SetParamType(ptInput);
        id->SetDataType(ftInteger);
        Source->SetAutoIncFieldName(c.AutoIncField);
        Source->SetLastAutoIncValue(c.Key);
        Source->SetFetchingAutoIncAfterPost(c.Fetching);
        std::unique_ptr<TDataSet> rows;
        if (c.Rows)
            Source->PSExecuteStatement("select NAME from ZV_ISD_FEED where 1 = ? and ID = ?", &params, &rows);
        else
            Source->PSExecuteStatement("update ZV_ISD_FEED set NAME = NAME where 1 = ? and ID = ?", &params);
        Source->SetFetchingAutoIncAfterPost(false);
        EXPECT_EQ(grp->AsInteger(), 1);
        EXPECT_EQ(grp->DataType(), ftInteger);
        EXPECT_EQ(Source->LastAutoIncValue(), 0);
        if (c.Fed) {
            EXPECT_EQ(id->AsLargeInt(), 7);
            EXPECT_EQ(id->DataType(), ftLargeint);
            ASSERT_TRUE(rows && !rows->Eof());
            EXPECT_EQ(rows->Fields()->Fields(0)->AsString(), "seven");
        } else {
            EXPECT_TRUE(id->IsNull());
            if (rows) {
                EXPECT_TRUE(rows->Eof());
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Drivers, InternalSQLDataSetTest, ::testing::ValuesIn(Backends()), BackendName);

}  // namespace
