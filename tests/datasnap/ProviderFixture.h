#pragma once
// The chain the provider tests share, on each driver: a table of the scratch
// database with columns ID (key), NAME and AMOUNT, a SQL dataset on it, a
// provider over that dataset and a client dataset reading through it.
#include <memory>
#include <string>

#include "datasnap/DBClient.h"
#include "dbx/SqlBackends.h"

namespace Zavolant::DataSnap::Testing {

// SourceT is the SQL dataset class under the provider. A test's SetUp runs
// SqlTest::SetUp and SetUpChain, then gives the source its command (and key
// flags, where it wants them).
template <class SourceT>
class ProviderFixture : public Dbx::Testing::SqlTest {
protected:
    // Columns: the table's definition; empty for ID, NAME and AMOUNT.
    void SetUpChain(const std::string& Table, const std::string& Columns = "") {
        FTable = Table;
        CreateTable(Table, Columns.empty()
                               ? "ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(20), AMOUNT " + GetParam().DoubleType
                               : Columns);
        Source = std::make_unique<SourceT>(nullptr);
        Source->SetSQLConnection(Conn.get());
        Provider = std::make_unique<TDataSetProvider>(nullptr);
        Provider->SetName("Provider1");
        Provider->SetDataSet(Source.get());
        Client = std::make_unique<TClientDataSet>(nullptr);
        Client->SetName("Client");
        Client->SetProvider(Provider.get());
    }
    void TearDown() override {
        Client.reset();
        Provider.reset();
        Source.reset();
        SqlTest::TearDown();
    }

    // Key flags set where the library sets them: in the source's AfterOpen.
    static void MarkIdAsKey(Db::TDataSet* D) {
        if (Db::TField* id = D->FindField("ID")) id->SetProviderFlags({Db::pfInUpdate, Db::pfInWhere, Db::pfInKey});
    }

    void Insert(int Id, const std::string& Name) {
        auto q = Query("insert into " + FTable + " (ID, NAME, AMOUNT) values (:ID, :NAME, :AMOUNT)");
        q->ParamByName("ID")->SetAsInteger(Id);
        q->ParamByName("NAME")->SetAsString(Name);
        q->ParamByName("AMOUNT")->SetAsFloat(Id * 1.5);
        q->ExecSQL();
    }

    // The table as "id name" pairs, in key order.
    std::string ServerRows() {
        auto q = Query("select ID, NAME from " + FTable + " order by ID");
        q->Open();
        std::string out;
        for (; !q->Eof(); q->Next())
            out += (out.empty() ? "" : ",") + q->Fields()->Fields(0)->AsString() + q->Fields()->Fields(1)->AsString();
        return out;
    }
    // The client's records the same way, in its order.
    std::string ClientRows() {
        std::string out;
        for (Client->First(); !Client->Eof(); Client->Next())
            out += (out.empty() ? "" : ",") + Client->FieldByName("ID")->AsString() +
                   Client->FieldByName("NAME")->AsString();
        return out;
    }

    std::string FTable;
    std::unique_ptr<SourceT> Source;
    std::unique_ptr<TDataSetProvider> Provider;
    std::unique_ptr<TClientDataSet> Client;
};

}  // namespace Zavolant::DataSnap::Testing
