#pragma once
// What the live-editing and cached-update tests share: the smallest editable
// dataset of the library (its table named by the test), and a fixture on
// each server with a second connection to the same database, so that a test
// can change a row between the dataset's read and its post.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "DbTablesFixture.h"

namespace Zavolant::Testing {

// Editable in both modes, as a table is; its statements' texts are public.
class TEditDataSet : public TZAVODBDataSet {
public:
    explicit TEditDataSet(Rtl::TComponent* AOwner = nullptr) : TZAVODBDataSet(AOwner) { SetReadOnly(false); }
    ~TEditDataSet() override {
        Destroying();
        Close();
    }
    std::string Table;
    using TZAVODBDataSet::GetLiveDeleteSQL;
    using TZAVODBDataSet::GetLiveInsertSQL;
    using TZAVODBDataSet::GetLiveModifySQL;

protected:
    std::string GetTableName() override { return Table; }
    void UpdateReadOnly() override { SetReadOnly(false); }
};

inline std::unique_ptr<TEditDataSet> MakeEditDataSet(const std::string& DatabaseName, const std::string& Table,
                                                     bool Cached = false) {
    auto ds = std::make_unique<TEditDataSet>();
    ds->SetName("Edit" + Table);
    ds->Table = Table;
    ds->SetDatabaseName(DatabaseName);
    ds->SetCachedUpdates(Cached);
    ds->SQL()->SetText("select * from " + Table + " order by ID");
    return ds;
}

// The rows of a query on the database component's connection: rows split by
// "|", values by ",", a null as "-".
inline std::string Dump(TZAVODatabase& Database, const std::string& Sql) {
    std::unique_ptr<Db::TDataSet> rows;
    Database.SQLConnection()->Execute(Sql, nullptr, &rows);
    std::string out;
    for (; !rows->Eof(); rows->Next()) {
        if (!out.empty()) out += "|";
        for (int i = 0; i < rows->Fields()->Count(); ++i) {
            Db::TField* f = rows->Fields()->Fields(i);
            if (i > 0) out += ",";
            out += f->IsNull() ? "-" : f->AsString();
        }
    }
    return out;
}

// The rows of an open dataset the same way, for the named fields.
inline std::string DumpFields(Db::TDataSet& DataSet, const std::vector<std::string>& Names) {
    std::string out;
    for (DataSet.First(); !DataSet.Eof(); DataSet.Next()) {
        if (!out.empty()) out += "|";
        for (std::size_t i = 0; i < Names.size(); ++i) {
            Db::TField* f = DataSet.FieldByName(Names[i]);
            if (i > 0) out += ",";
            out += f->IsNull() ? "-" : f->AsString();
        }
    }
    return out;
}

// Alias "Srv" (component Db) and alias "Other" (component Other, its own
// connection) on the driver's scratch database.
class EditServerTest : public ScratchTablesTest {
protected:
    void SetUp() override {
        UseServerConnections(ScratchAliasSection("Srv", Driver()) + ScratchAliasSection("Other", Driver()));
        Db = OpenDatabase("Srv");
        Other = OpenDatabase("Other");
    }
    void TearDown() override {
        DropTables();
        Other.reset();
        ScratchTablesTest::TearDown();
    }

    // Name quoted as the server quotes names.
    std::string Q(const std::string& Name) const {
        return Db->SQLConnection()->DriverConnection()->QuoteIdentifier(Name);
    }

    // Definition of an integer key column ID that the server fills itself.
    const std::string& AutoKey() const { return GetParam().AutoKey; }

    std::unique_ptr<TZAVODatabase> Other;
};

}  // namespace Zavolant::Testing
