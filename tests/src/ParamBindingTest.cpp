// How parameter values reach the server, through every way the library runs
// a statement: the database component's Execute, a query's ExecSQL and Open,
// the internal SQL dataset itself and a stored procedure. Texts with "?"
// markers bind the list by place; a list short of values, a parameter given
// no value and a text that mixes "?" with ":name" are refused before the
// server sees anything. A stored procedure takes its values by name. Each
// value written is read back on a connection of the driver's own, apart from
// the library.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "DbTablesFixture.h"
#include "db/Params.h"
#include "rtl/DateTime.h"

using namespace Zavolant;
using namespace Zavolant::Testing;
using Rtl::Variant;

namespace {

const char* const Table = "ZV_PB";
const char* const Columns =
    "ID INTEGER NOT NULL PRIMARY KEY, QTY INTEGER, NAME VARCHAR(20), AMOUNT DECIMAL(10,2), DUE DATE, NOTE VARCHAR(20)";
const char* const PutProc = "ZV_PB_PUT";

// One kind of value: the column that holds it, the parameter type it is sent
// as, the value, and another value for the column as SQL.
struct Kind {
    const char* Name;
    const char* Column;
    Db::TFieldType Type;
    Variant Value;
    const char* Other;
};

const std::vector<Kind>& Kinds() {
    static const std::vector<Kind> kinds{
        {"integer", "QTY", Db::ftInteger, Variant(42), "1"},
        {"string", "NAME", Db::ftString, Variant(std::string("it's ? :x")), "'other'"},
        {"BCD", "AMOUNT", Db::ftFMTBcd, Variant(Rtl::TBcd::FromString("12345.67")), "1"},
        {"date", "DUE", Db::ftDate, Variant(Rtl::EncodeDate(2024, 2, 29)), "NULL"},
        {"null", "NOTE", Db::ftString, Variant::Null(), "'other'"},
    };
    return kinds;
}

// The kind's value as a parameter named Name.
void AddValue(Db::TParams& List, const std::string& Name, const Kind& K) {
    List.CreateParam(K.Type, Name, Db::ptInput)->SetValue(K.Value);
}

void AddInteger(Db::TParams& List, const std::string& Name, int Value) {
    List.CreateParam(Db::ftInteger, Name, Db::ptInput)->SetAsInteger(Value);
}

// A value read back as the kind's value compares: a null as null, a date as
// its day, the rest as text.
std::string Shown(const Variant& V, const Kind& K) {
    if (V.IsNull()) return "null";
    if (K.Type != Db::ftDate) return V.AsString();
    int year = 0, month = 0, day = 0;
    Rtl::DecodeDate(V.AsDateTime(), year, month, day);
    return std::to_string(year) + "-" + std::to_string(month) + "-" + std::to_string(day);
}

// The ways a statement with parameters runs; each runs Sql with Values on
// database component "Srv" and returns the rows it affected (a query that
// opens: the ID of its first row, 0 for none).
struct EntryPoint {
    const char* Name;
    bool Opens;
    std::function<int(TZAVODatabase&, const std::string&, const Db::TParams&)> Run;
};

int FirstId(Db::TDataSet& DataSet) { return DataSet.Eof() ? 0 : DataSet.FieldByName("ID")->AsInteger(); }

// A query on "Srv", and the internal SQL dataset on the database's
// connection, each with Sql and Values.
std::unique_ptr<TZAVOQuery> MakeQuery(const std::string& Sql, const Db::TParams& Values) {
    auto q = std::make_unique<TZAVOQuery>(nullptr);
    q->SetName("Q");
    q->SetDatabaseName("Srv");
    q->SQL()->SetText(Sql);
    q->Params()->Assign(Values);
    return q;
}
std::unique_ptr<TZAVOInternalSQLDataSet> MakeInternal(TZAVODatabase& Db, const std::string& Sql,
                                                      const Db::TParams& Values) {
    auto ds = std::make_unique<TZAVOInternalSQLDataSet>(nullptr);
    ds->SetName("Internal");
    ds->SetSQLConnection(Db.SQLConnection());
    ds->SetCommandText(Sql);
    ds->Params()->Assign(Values);
    return ds;
}

const std::vector<EntryPoint>& EntryPoints() {
    using P = const Db::TParams&;
    static const std::vector<EntryPoint> points{
        {"TZAVODatabase::Execute", false,
         [](TZAVODatabase& Db, const std::string& Sql, P Values) { return Db.Execute(Sql, &Values); }},
        {"TZAVOQuery::ExecSQL", false,
         [](TZAVODatabase&, const std::string& Sql, P Values) { return MakeQuery(Sql, Values)->ExecSQL(); }},
        {"TZAVOQuery::Open", true,
         [](TZAVODatabase&, const std::string& Sql, P Values) {
             auto q = MakeQuery(Sql, Values);
             q->Open();
             return FirstId(*q);
         }},
        {"TZAVOInternalSQLDataSet::ExecSQL", false,
         [](TZAVODatabase& Db, const std::string& Sql, P Values) { return MakeInternal(Db, Sql, Values)->ExecSQL(); }},
        {"TZAVOInternalSQLDataSet::Open", true,
         [](TZAVODatabase& Db, const std::string& Sql, P Values) {
             auto ds = MakeInternal(Db, Sql, Values);
             ds->Open();
             return FirstId(*ds);
         }},
    };
    return points;
}

class ParamBindingTest : public ScratchTablesTest {
protected:
    void SetUp() override {
        ScratchTablesTest::SetUp();
        ExecEach(*Db, {std::string("DROP PROCEDURE ") + PutProc});
        CreateTable(Table, Columns);
        Own = Dbx::FindDriver(Driver())->Connect(ScratchDatabases()[Driver()]->Params());
    }
    void TearDown() override {
        Own.reset();
        if (Db) ExecEach(*Db, {std::string("DROP PROCEDURE ") + PutProc});
        ScratchTablesTest::TearDown();
    }

    bool Firebird() const { return GetParam().SelectableProcedures; }

    // A row written on the driver's own connection: ID and the kind's value.
    void Seed(int Id, const Kind& K) {
        auto insert = Own->Prepare(std::string("INSERT INTO ") + Table + " (ID, " + K.Column + ") VALUES (?, ?)");
        insert->Bind(0, Variant(Id));
        insert->Bind(1, K.Value, Dbx::ColumnTypeOfField(K.Type));
        insert->Execute();
    }
    // The value of Column in row Id, read on the driver's own connection.
    std::string ReadBack(int Id, const Kind& K) {
        auto select = Own->Prepare(std::string("SELECT ") + K.Column + " FROM " + Table + " WHERE ID = ?");
        select->Bind(0, Variant(Id));
        select->Execute();
        if (!select->Fetch()) return "no row";
        return Shown(select->Value(0), K);
    }
    int Rows() {
        auto count = Own->Prepare(std::string("SELECT COUNT(*) FROM ") + Table);
        count->Execute();
        count->Fetch();
        return count->Value(0).AsInteger();
    }

    std::unique_ptr<Dbx::TDriverConnection> Own;
};

// Every entry point with every kind of value: an insert and an update write
// it, a query finds the row by it.
TEST_P(ParamBindingTest, QuestionMarksBindTheListInOrder) {
    int id = 100;
    for (const EntryPoint& entry : EntryPoints()) {
        for (const Kind& k : Kinds()) {
            SCOPED_TRACE(std::string(entry.Name) + ", " + k.Name);
            const std::string column = k.Column;
            Db::TParams values;
            if (entry.Opens) {
                Seed(++id, k);
                // A null equals nothing: the null is given, and the row found by ID.
                const std::string match =
                    k.Value.IsNull() ? "(" + column + " = ? OR " + column + " IS NULL)" : column + " = ?";
                AddInteger(values, "ID", id);
                AddValue(values, column, k);
                EXPECT_EQ(entry.Run(*Db, std::string("SELECT ID FROM ") + Table + " WHERE ID = ? AND " + match, values),
                          id);
                continue;
            }
            // Inserted: the list's names play no part, the first "?" takes the first value.
            AddValue(values, "B", k);
            AddInteger(values, "A", ++id);
            EXPECT_EQ(entry.Run(*Db, std::string("INSERT INTO ") + Table + " (" + column + ", ID) VALUES (?, ?)", values),
                      1);
            EXPECT_EQ(ReadBack(id, k), Shown(k.Value, k));

            // Updated in a row that held another value.
            Own->ExecuteDirect(std::string("INSERT INTO ") + Table + " (ID, " + column + ") VALUES (" +
                               std::to_string(++id) + ", " + k.Other + ")");
            Db::TParams update;
            AddValue(update, column, k);
            AddInteger(update, "ID", id);
            EXPECT_EQ(entry.Run(*Db, std::string("UPDATE ") + Table + " SET " + column + " = ? WHERE ID = ?", update),
                      1);
            EXPECT_EQ(ReadBack(id, k), Shown(k.Value, k));
        }
    }
}

// Reopened or run again with other values, a query binds them by place
// again, also when its parameters have no names.
TEST_P(ParamBindingTest, AQueryUsedAgainTakesItsNewValuesByPlace) {
    const Kind& k = Kinds()[1];
    Seed(1, k);
    Seed(2, k);
    auto q = MakeQuery(std::string("SELECT ID FROM ") + Table + " WHERE ID = ? AND NAME = ?", Db::TParams());
    EXPECT_EQ(q->ParamCount(), 0) << "no parameter is made for a \"?\"";
    AddInteger(*q->Params(), "", 1);
    AddValue(*q->Params(), "", k);
    for (int id : {1, 2, 3}) {
        q->Params()->Items(0)->SetAsInteger(id);
        q->Open();
        EXPECT_EQ(FirstId(*q), id == 3 ? 0 : id);
        q->Close();
    }
    // Without values now: none of the earlier ones is bound again.
    q->Params()->Clear();
    EXPECT_EQ(ErrorOf([&] { q->Open(); }), "_InternalDataSet: No value for parameter 1");

    // Run, the list keeps its values for the next run.
    auto insert = MakeQuery(std::string("INSERT INTO ") + Table + " (ID, NAME) VALUES (?, ?)", Db::TParams());
    AddInteger(*insert->Params(), "", 10);
    AddValue(*insert->Params(), "", k);
    for (int id : {10, 11}) {
        insert->Params()->Items(0)->SetAsInteger(id);
        EXPECT_EQ(insert->ExecSQL(), 1);
        EXPECT_EQ(insert->Params()->Items(0)->AsString(), std::to_string(id));
        EXPECT_EQ(insert->Params()->Items(1)->AsString(), k.Value.AsString());
        EXPECT_EQ(ReadBack(id, k), Shown(k.Value, k));
    }
}

// A list short of values, a parameter given none and a text mixing both kinds
// of marker: a clear error from each entry point, and nothing written.
TEST_P(ParamBindingTest, MissingValuesAndMixedMarkersAreRefused) {
    const std::string insert = std::string("INSERT INTO ") + Table + " (ID, NAME) VALUES ";
    struct Case {
        const char* Name;
        std::string Sql;
        int Values;        // values given, from the first parameter
        int Unset;         // parameters made but given no value
        std::string Error;  // the end of the message
    };
    const Case cases[] = {
        {"one value short", insert + "(?, ?)", 1, 0, "No value for parameter 2"},
        {"none at all", insert + "(?, ?)", 0, 0, "No value for parameter 1"},
        {"a parameter without value", insert + "(?, ?)", 1, 1, "No value for parameter 2"},
        {"mixed markers", insert + "(?, :NAME)", 2, 0,
         "Positional (?) and named (:name) parameter markers cannot be mixed"},
        {"mixed, named first", insert + "(:ID, ?)", 2, 0,
         "Positional (?) and named (:name) parameter markers cannot be mixed"},
    };
    for (const EntryPoint& entry : EntryPoints()) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(entry.Name) + ", " + c.Name);
            Db::TParams values;
            const char* const names[] = {"ID", "NAME"};
            for (int i = 0; i < c.Values; ++i) AddInteger(values, names[i], 7);
            for (int i = 0; i < c.Unset; ++i) values.CreateParam(Db::ftString, names[c.Values + i], Db::ptInput);
            const std::string error = ErrorOf([&] { entry.Run(*Db, c.Sql, values); });
            EXPECT_TRUE(error.ends_with(c.Error)) << error;
        }
    }
    EXPECT_EQ(Rows(), 0);
}

// A procedure that stores one row, each value in its column.
class ProcParamBindingTest : public ParamBindingTest {
protected:
    void SetUp() override {
        ParamBindingTest::SetUp();
        if (Firebird())
            Exec(*Db, std::string("CREATE PROCEDURE ") + PutProc +
                          " (P_ID INTEGER, P_QTY INTEGER, P_NAME VARCHAR(20), P_AMOUNT DECIMAL(10,2), P_DUE DATE, "
                          "P_NOTE VARCHAR(20)) AS BEGIN INSERT INTO " + Table +
                          " VALUES (:P_ID, :P_QTY, :P_NAME, :P_AMOUNT, :P_DUE, :P_NOTE); END");
        else
            Exec(*Db, std::string("CREATE PROCEDURE ") + PutProc +
                          " (IN P_ID INTEGER, IN P_QTY INTEGER, IN P_NAME VARCHAR(20), IN P_AMOUNT DECIMAL(10,2), "
                          "IN P_DUE DATE, IN P_NOTE VARCHAR(20)) BEGIN INSERT INTO " + Table +
                          " VALUES (P_ID, P_QTY, P_NAME, P_AMOUNT, P_DUE, P_NOTE); END");
    }
};

// The stored procedure with every kind of value: the caller names two of its
// parameters, in an order of its own; the others go as null.
TEST_P(ProcParamBindingTest, EveryKindOfValueReachesTheProcedureByName) {
    int id = 200;
    for (const Kind& k : Kinds()) {
        SCOPED_TRACE(k.Name);
        TZAVOStoredProc proc(nullptr);
        proc.SetName("Proc");
        proc.SetDatabaseName("Srv");
        proc.SetStoredProcName(Rtl::LowerCase(PutProc));
        proc.Params()->Clear();
        AddValue(*proc.Params(), std::string("P_") + k.Column, k);
        AddInteger(*proc.Params(), "P_ID", ++id);
        proc.ExecProc();
        EXPECT_EQ(ReadBack(id, k), Shown(k.Value, k));
    }
}

INSTANTIATE_TEST_SUITE_P(Drivers, ParamBindingTest, ::testing::ValuesIn(Backends()), BackendName);
INSTANTIATE_TEST_SUITE_P(Drivers, ProcParamBindingTest, ::testing::ValuesIn(BackendsWith(&Backend::Procedures)),
                         BackendName);

}  // namespace
