// Rows whose time stamps hold digits finer than a millisecond (Firebird keeps
// tenths of a millisecond, MariaDB's DATETIME(6) microseconds, and a SQLite
// text written by another program as many as it likes). The datasets keep
// the millisecond, so a generated where clause must still find such a row:
// live edits and deletes, and cached updates applied through the provider,
// on every server; and a row one millisecond later is never met.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "EditFixture.h"

using namespace Zavolant;
using namespace Zavolant::Testing;
using Rtl::Variant;

namespace {

// The server's time stamp type and texts of instants with finer digits.
struct Stamps {
    std::string Type;
    std::string Fine1, Fine2, Fine3;  // each with digits past the millisecond
    std::string NextMs;               // Fine1's millisecond plus one, exactly
};

Stamps StampsOf(const Backend& B) {
    const auto digits = static_cast<std::size_t>(B.FineTimeStampDigits);
    const std::string zeros(digits - 3, '0');
    return {B.FineTimeStampType, "2024-05-06 07:08:09." + std::string("123456").substr(0, digits),
            "2023-12-31 23:59:59." + std::string(digits, '9'),
            "2024-05-06 07:08:10." + std::string(digits - 1, '0') + "1",
            // Text compares as written: the millisecond as the statements write it.
            "2024-05-06 07:08:09.124" + (B.TextTimeStamps ? "" : zeros)};
}

class FineTimeStampsTest : public EditServerTest {
protected:
    void SetUp() override {
        EditServerTest::SetUp();
        S = StampsOf(GetParam());
        // A key that holds a time stamp, and one more time stamp beside it.
        CreateTable("ZV_STAMP", "ID INTEGER NOT NULL, STAMP " + S.Type + " NOT NULL, SEEN " + S.Type +
                                    ", NAME VARCHAR(20), PRIMARY KEY (ID, STAMP)");
        // No key: rows found by their values, two of them a millisecond apart.
        CreateTable("ZV_STAMPS", "STAMP " + S.Type + ", NAME VARCHAR(20)");
    }
    void Fill() {
        Exec(*Db, "DELETE FROM ZV_STAMP");
        Exec(*Db, "INSERT INTO ZV_STAMP VALUES (1, '" + S.Fine1 + "', '" + S.Fine2 + "', 'one')");
        Exec(*Db, "INSERT INTO ZV_STAMP VALUES (2, '" + S.Fine3 + "', NULL, 'two')");
        Exec(*Db, "DELETE FROM ZV_STAMPS");
        Exec(*Db, "INSERT INTO ZV_STAMPS VALUES ('" + S.Fine1 + "', 'a')");
        Exec(*Db, "INSERT INTO ZV_STAMPS VALUES ('" + S.NextMs + "', 'b')");
    }
    // "ID,NAME" of the keyed table, then "|", then the names of the other.
    std::string Server() {
        return Dump(*Db, "select ID, NAME from ZV_STAMP order by ID") + " / " +
               Dump(*Db, "select NAME from ZV_STAMPS order by NAME");
    }
    // How many rows still hold the finer digits they were written with.
    int FineRowsKept() {
        return CountOf(*Db, "select count(*) from ZV_STAMP where STAMP = '" + S.Fine1 + "' and SEEN = '" + S.Fine2 +
                                "'") +
               CountOf(*Db, "select count(*) from ZV_STAMPS where STAMP = '" + S.Fine1 + "'");
    }
    std::unique_ptr<TEditDataSet> Open(const std::string& Table, bool Cached, Db::TUpdateMode Mode,
                                       bool AutoRefresh = false) {
        auto ds = MakeEditDataSet("Srv", Table, Cached);
        if (Table == "ZV_STAMPS") ds->SQL()->SetText("select * from ZV_STAMPS order by NAME");
        ds->SetUpdateMode(Mode);
        ds->SetAutoRefresh(AutoRefresh);
        ds->Open();
        return ds;
    }
    static void Rename(TEditDataSet& Ds, const std::string& From, const std::string& To) {
        ASSERT_TRUE(Ds.Locate("NAME", Variant(From), {}));
        Ds.Edit();
        Ds.FieldByName("NAME")->SetAsString(To);
        Ds.Post();
    }
    static void Remove(TEditDataSet& Ds, const std::string& Name) {
        ASSERT_TRUE(Ds.Locate("NAME", Variant(Name), {}));
        Ds.Delete();
    }

    Stamps S;
};

TEST_P(FineTimeStampsTest, EditsAndDeletesFindRowsWithFinerDigits) {
    struct Case {
        const char* Name;
        std::string Table;
        std::function<void(TEditDataSet&)> Change;
        std::string Expected;
        int FineKept;  // rows left that hold Fine1 (and Fine2)
    };
    const std::vector<Case> cases{
        {"edit compares both stamps (where all) or the key's", "ZV_STAMP",
         [](TEditDataSet& Ds) { Rename(Ds, "one", "uno"); }, "1,uno|2,two / a|b", 2},
        {"edit of a stamp: its old value compared (where changed)", "ZV_STAMP",
         [](TEditDataSet& Ds) {
             ASSERT_TRUE(Ds.Locate("NAME", Variant("one"), {}));
             Ds.Edit();
             Ds.FieldByName("SEEN")->SetAsDateTime(Rtl::EncodeDateTime(2020, 1, 2, 3, 4, 5, 6));
             Ds.Post();
         },
         "1,one|2,two / a|b", 1},
        {"delete by a key that holds a stamp", "ZV_STAMP", [](TEditDataSet& Ds) { Remove(Ds, "one"); },
         "2,two / a|b", 1},
        {"no key: the row a millisecond later is not met", "ZV_STAMPS",
         [](TEditDataSet& Ds) { Rename(Ds, "a", "c"); }, "1,one|2,two / b|c", 2},
        {"no key: the later row alone is met", "ZV_STAMPS", [](TEditDataSet& Ds) { Rename(Ds, "b", "d"); },
         "1,one|2,two / a|d", 2},
    };
    for (const bool cached : {false, true})
        for (const Db::TUpdateMode mode : {Db::upWhereAll, Db::upWhereChanged, Db::upWhereKeyOnly})
            for (const Case& c : cases) {
                // Live deletes go by the key alone: a table without one has none.
                const bool keyless = c.Table == "ZV_STAMPS";
                if (keyless && mode == Db::upWhereKeyOnly) continue;
                SCOPED_TRACE(std::string(c.Name) + (cached ? ", cached" : ", live") + ", mode " +
                             std::to_string(static_cast<int>(mode)));
                Fill();
                auto ds = Open(c.Table, cached, mode);
                EXPECT_EQ(ErrorOf([&] {
                              c.Change(*ds);
                              if (!cached) return;
                              ds->ApplyUpdates();
                              ds->CommitUpdates();
                          }),
                          "");
                EXPECT_EQ(Server(), c.Expected);
                EXPECT_EQ(FineRowsKept(), c.FineKept) << "the finer digits stay on the server";
                EXPECT_FALSE(ds->UpdatesPending());
            }
}

// The live statements bind both ends of each time stamp's millisecond.
TEST_P(FineTimeStampsTest, LiveStatementsNameBothEnds) {
    Fill();
    auto ds = Open("ZV_STAMP", false, Db::upWhereAll);
    ds->Edit();
    ds->FieldByName("NAME")->SetAsString("uno");
    EXPECT_EQ(ds->GetLiveModifySQL(),
              "update ZV_STAMP set NAME = :NAME where ID = :OLD_ID and STAMP >= :OLD_STAMP and "
              "STAMP < :OLD_STAMP_NEXT and SEEN >= :OLD_SEEN and SEEN < :OLD_SEEN_NEXT and NAME = :OLD_NAME");
    ds->Cancel();
    EXPECT_EQ(ds->GetLiveDeleteSQL(), "delete from ZV_STAMP where ID = :ID and STAMP >= :STAMP and STAMP < :STAMP_NEXT");
}

// A cached delete of a row without key is found by all its values.
TEST_P(FineTimeStampsTest, CachedDeleteWithoutKeyMeetsOnlyItsRow) {
    for (const char* name : {"a", "b"}) {
        SCOPED_TRACE(name);
        Fill();
        auto ds = Open("ZV_STAMPS", true, Db::upWhereAll);
        Remove(*ds, name);
        EXPECT_EQ(ErrorOf([&] { ds->ApplyUpdates(); }), "");
        ds->CommitUpdates();
        EXPECT_EQ(Server(), std::string("1,one|2,two / ") + (name[0] == 'a' ? "b" : "a"));
    }
}

// Reading the record again after a post (AutoRefresh) finds it by its key,
// or without a key by all its values: a time stamp among them is matched to
// the millisecond.
TEST_P(FineTimeStampsTest, TheRefreshAfterAPostFindsTheRow) {
    Fill();
    auto keyed = Open("ZV_STAMP", false, Db::upWhereKeyOnly, true);
    Exec(*Other, "UPDATE ZV_STAMP SET SEEN = NULL WHERE ID = 1");
    EXPECT_EQ(ErrorOf([&] { Rename(*keyed, "one", "uno"); }), "");
    EXPECT_TRUE(keyed->FieldByName("SEEN")->IsNull()) << "the row as the server holds it now";
    auto keyless = Open("ZV_STAMPS", false, Db::upWhereAll, true);
    EXPECT_EQ(ErrorOf([&] { Rename(*keyless, "a", "c"); }), "");
    EXPECT_EQ(Server(), "1,uno|2,two / b|c");
}

INSTANTIATE_TEST_SUITE_P(Drivers, FineTimeStampsTest, ::testing::ValuesIn(Backends()), BackendName);

}  // namespace
