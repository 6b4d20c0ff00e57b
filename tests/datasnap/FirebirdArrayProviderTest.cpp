// A client dataset over a provider on a Firebird table with array columns:
// the rows arrive with the arrays as read-only fields, editing an array
// raises, and edits of the other columns apply without touching the arrays.
#include "ProviderFixture.h"
#include "dbx/FirebirdArrays.h"

namespace Zavolant::DataSnap {
namespace {

using namespace Db;
using Dbx::Testing::BackendName;
using Dbx::Testing::FirebirdArrays;
using Rtl::TBytes;
using Rtl::Variant;

class FirebirdArrayProviderTest : public Testing::ProviderFixture<Dbx::TSQLDataSet> {
protected:
    void SetUp() override {
        SqlTest::SetUp();
        SetUpChain("FBARR", FirebirdArrays::Columns);
        Conn->ExecuteDirect("INSERT INTO FBARR (ID, NAME) VALUES (1, 'one')");
        Conn->ExecuteDirect("INSERT INTO FBARR (ID, NAME) VALUES (2, 'two')");
        FirebirdArrays::Put(*Conn, 1, "NUMS", Nums);
        FirebirdArrays::Put(*Conn, 1, "GRID", Grid);
        Source->SetCommandText("SELECT * FROM FBARR ORDER BY ID");
        Source->AfterOpen = MarkIdAsKey;
    }

    // The server's rows as "id name nums-bytes grid-bytes" with "-" for null.
    std::string ServerArrays() {
        auto q = Query("SELECT ID, NAME, NUMS, GRID FROM FBARR ORDER BY ID");
        q->Open();
        std::string out;
        for (; !q->Eof(); q->Next()) {
            out += (out.empty() ? "" : ",") + q->FieldByName("ID")->AsString() + q->FieldByName("NAME")->AsString();
            for (const char* name : {"NUMS", "GRID"}) {
                TField* f = q->FieldByName(name);
                out += f->IsNull() ? " -" : f->Value().AsBytes() == (name[0] == 'N' ? Nums : Grid) ? " same" : " other";
            }
        }
        return out;
    }

    const TBytes Nums = FirebirdArrays::Ints({7, 8, 9, -1});
    const TBytes Grid = FirebirdArrays::Texts({"a", "bb", "ccc", "dddd", "eeeee", ""});
};

INSTANTIATE_TEST_SUITE_P(Firebird, FirebirdArrayProviderTest, ::testing::ValuesIn(Dbx::Testing::FirebirdOnly()),
                         BackendName);

TEST_P(FirebirdArrayProviderTest, ArraysReadOnlyOtherColumnsApply) {
    for (TUpdateMode mode : {upWhereAll, upWhereChanged, upWhereKeyOnly}) {
        SCOPED_TRACE(mode);
        Provider->SetUpdateMode(mode);
        Client->Open();
        ASSERT_EQ(Client->RecordCount(), 2);
        TField* nums = Client->FieldByName("NUMS");
        EXPECT_EQ(nums->DataType(), ftArray);
        EXPECT_TRUE(nums->ReadOnly());
        EXPECT_EQ(nums->Value().AsBytes(), Nums);
        EXPECT_EQ(Client->FieldByName("GRID")->Value().AsBytes(), Grid);
        EXPECT_EQ(Client->FieldByName("NAME")->AsString(), "one");

        Client->Edit();
        EXPECT_THROW(nums->SetValue(Variant(TBytes{1, 2, 3, 4})), EDatabaseError);
        Client->FieldByName("NAME")->SetAsString("uno");
        Client->Post();
        EXPECT_EQ(nums->Value().AsBytes(), Nums);
        Client->Next();
        EXPECT_TRUE(nums->IsNull());
        EXPECT_TRUE(Client->FieldByName("GRID")->IsNull());
        Client->Edit();
        Client->FieldByName("NAME")->SetAsString("dos");
        Client->Post();
        Client->AppendRecord({3, "tres"});
        // Even a value forced past the field's own guard is never written:
        // the generated insert leaves read-only columns to the server.
        nums->SetReadOnly(false);
        Client->Append();
        Client->FieldByName("ID")->SetAsInteger(4);
        Client->FieldByName("NAME")->SetAsString("cuatro");
        nums->SetValue(Variant(Nums));
        Client->Post();
        nums->SetReadOnly(true);

        EXPECT_EQ(Client->ApplyUpdates(0), 0);
        EXPECT_EQ(Client->ChangeCount(), 0);
        EXPECT_EQ(ServerArrays(), "1uno same same,2dos - -,3tres - -,4cuatro - -");
        Client->Close();
        // Back to where the round began.
        Conn->ExecuteDirect("DELETE FROM FBARR WHERE ID > 2");
        Conn->ExecuteDirect("UPDATE FBARR SET NAME = CASE ID WHEN 1 THEN 'one' ELSE 'two' END");
    }
}

}  // namespace
}  // namespace Zavolant::DataSnap
