// SQL datasets over each driver: field definitions and values, parameters,
// prepared statements, forward-only reading, schema lists in both metadata
// interfaces, stored procedures and the provider-support members.
#include "SqlBackends.h"
#include "db/Field.h"

namespace Zavolant::Dbx::Testing {
namespace {

using Rtl::Variant;

// Exercises the SQL dataset classes against each backend from Backends(): each test runs once per
// backend, and GetParam() supplies what differs between them, such as type names, error codes and
// whether procedures exist. A test creates its zv_ tables through the fixture's connection Conn,
// then drives a query made by Query, or a dataset attached to a connection by hand, and compares
// fields, counts, states and error messages. The schema tests open further connections, because
// the metadata interface is chosen by a connection parameter. Rows are read forward only, so a
// test that reads a result twice closes and opens it again in between.
class SQLDataSetTest : public SqlTest {
protected:
    // One row (ID 1..3, NAME 'n1'..'n3', VAL 10*ID).
    void CreateRows() {
        // Other tests lean on the primary key: OpenErrors provokes a duplicate by inserting ID 1
        // again, and ProviderSupport expects ID back as the key field.
        CreateTable("zv_rows", "ID INT NOT NULL PRIMARY KEY, NAME VARCHAR(40), VAL INT");
        for (int i = 1; i <= 3; ++i)
            Conn->ExecuteDirect("INSERT INTO zv_rows VALUES (" + std::to_string(i) + ", 'n" + std::to_string(i) +
                                "', " + std::to_string(10 * i) + ")");
    }
    // Opens the dataset, reads it to the end and leaves it open there, so the caller must close it
    // before giving it a new command or reading it again. Values come back as text, so a number
    // column is compared with "1", not 1.
    std::vector<std::string> Column(Db::TDataSet& DataSet, const std::string& Name) {
        std::vector<std::string> out;
        for (DataSet.Open(); !DataSet.Eof(); DataSet.Next()) out.push_back(DataSet.FieldByName(Name)->AsString());
        return out;
    }
};

INSTANTIATE_TEST_SUITE_P(Drivers, SQLDataSetTest, ::testing::ValuesIn(Backends()), BackendName);

TEST_P(SQLDataSetTest, FieldDefsFollowTheColumns) {
    const auto& b = GetParam();
    // Only the types whose names differ between servers come from the backend; the rest are
    // spelled the same for all of them. The count of 11 and the expected list below must change
    // together with this column list.
    CreateTable("zv_types", "I32 INT NOT NULL, I16 SMALLINT, I64 BIGINT, DBL " + b.DoubleType +
                                ", NUM DECIMAL(18,4), STR VARCHAR(40), FIX CHAR(5), DT DATE, TS " + b.TimeStampType +
                                ", MEMO " + b.MemoType + ", BL " + b.BlobType);
    auto q = Query("SELECT * FROM zv_types");
    q->Open();
    const struct {
        const char* Name;
        Db::TFieldType Type;
        // Zero leaves the size unchecked. For STR and FIX it is the declared length; for NUM it is
        // the scale, so DECIMAL(18,4) gives 4 here and its 18 is checked as the precision further
        // down.
        int Size;
    } expected[] = {{"I32", Db::ftInteger, 0},  {"I16", Db::ftSmallint, 0}, {"I64", Db::ftLargeint, 0},
                    {"DBL", Db::ftFloat, 0},    {"NUM", Db::ftFMTBcd, 4},   {"STR", Db::ftString, 40},
                    {"FIX", Db::ftFixedChar, 5}, {"DT", Db::ftDate, 0},     {"TS", Db::ftTimeStamp, 0},
                    {"MEMO", Db::ftMemo, 0},    {"BL", Db::ftBlob, 0}};
    ASSERT_EQ(q->FieldDefs()->Count(), 11);
    for (const auto& e : expected) {
        Db::TFieldDef* def = q->FieldDefs()->Find(Stored(e.Name));
        EXPECT_EQ(def->DataType(), e.Type) << e.Name;
        if (e.Size) {
            EXPECT_EQ(def->Size(), e.Size) << e.Name;
        }
    }
    EXPECT_EQ(q->FieldDefs()->Find(Stored("NUM"))->Precision(), 18);
    // Required follows NOT NULL: I32 is the one column declared so, and I16 stands for the
    // nullable ones.
    EXPECT_TRUE(q->FieldDefs()->Find(Stored("I32"))->Required());
    EXPECT_FALSE(q->FieldDefs()->Find(Stored("I16"))->Required());
    // The table has no rows, so the field definitions must come from the statement's description
    // alone, and the dataset stands at the end right after Open.
    EXPECT_TRUE(q->Eof());
}

TEST_P(SQLDataSetTest, TypedParametersRoundTrip) {
    const auto& b = GetParam();
    CreateTable("zv_vals", "ID INT NOT NULL PRIMARY KEY, I64 BIGINT, NUM DECIMAL(18,4), STR VARCHAR(40), DT DATE, TS " +
                               b.TimeStampType + ", BL " + b.BlobType);
    // The insert names no columns, so the markers must keep the order in which the table declares
    // them.
    auto ins = Query("INSERT INTO zv_vals VALUES (:ID, :I64, :NUM, :STR, :DT, :TS, :BL)");
    ASSERT_EQ(ins->ParamCount(), 7);
    // The values sit at edges where a conversion would show a loss: a leap day, a time just before
    // midnight with 123 milliseconds, the largest 64-bit integer, a negative decimal using all
    // four places, text with quotes and non-ASCII letters, and bytes that include 0 and 255.
    const Rtl::TDateTime day = Rtl::EncodeDate(2024, 2, 29);
    const Rtl::TDateTime stamp = Rtl::EncodeDateTime(2024, 2, 29, 23, 59, 58, 123);
    const Rtl::TBytes blob{0, 1, 2, 255};
    ins->ParamByName("ID")->SetAsInteger(1);
    ins->ParamByName("I64")->SetAsLargeInt(INT64_MAX);
    ins->ParamByName("NUM")->SetAsFMTBCD(Rtl::TBcd::FromString("-12345.6789"));
    ins->ParamByName("STR")->SetAsString("ünï 'q'");
    ins->ParamByName("DT")->SetAsDate(day);
    ins->ParamByName("TS")->SetAsDateTime(stamp);
    ins->ParamByName("BL")->SetAsBlob(blob);
    EXPECT_EQ(ins->ExecSQL(), 1);
    ins->ParamByName("ID")->SetAsInteger(2);
    // ID keeps its new value 2 while the other six are cleared, so the second run of the same
    // query object stores a null for each of the types just sent with a value.
    for (const char* name : {"I64", "NUM", "STR", "DT", "TS", "BL"}) ins->ParamByName(name)->Clear();
    EXPECT_EQ(ins->ExecSQL(), 1);

    auto q = Query("SELECT * FROM zv_vals WHERE ID = :ID");
    q->ParamByName("ID")->SetAsInteger(1);
    q->Open();
    EXPECT_EQ(q->FieldByName(Stored("I64"))->AsLargeInt(), INT64_MAX);
    EXPECT_EQ(q->FieldByName(Stored("NUM"))->AsString(), "-12345.6789");
    EXPECT_EQ(q->FieldByName(Stored("STR"))->AsString(), "ünï 'q'");
    EXPECT_EQ(q->FieldByName(Stored("DT"))->AsDateTime().Value, day.Value);
    // Both sides are turned into SQL timestamps first, so the comparison is made on date and time
    // parts and not on the raw TDateTime value, as it is for the plain date above.
    EXPECT_EQ(Rtl::DateTimeToSQLTimeStamp(q->FieldByName(Stored("TS"))->AsDateTime()),
              Rtl::DateTimeToSQLTimeStamp(stamp));
    EXPECT_EQ(q->FieldByName(Stored("BL"))->AsBytes(), blob);
    q->Close();
    // The new value counts from the next Open, so the query is closed first; the second run then
    // reads the row of nulls.
    q->ParamByName("ID")->SetAsInteger(2);
    q->Open();
    for (const char* name : {"I64", "NUM", "STR", "DT", "TS", "BL"})
        EXPECT_TRUE(q->FieldByName(Stored(name))->IsNull()) << name;
}

TEST_P(SQLDataSetTest, ExecSQLCountsMatchedRows) {
    CreateRows();
    const struct {
        std::string Sql;
        int Rows;
    } cases[] = {{"UPDATE zv_rows SET VAL = 10 WHERE ID = 1", 1},  // same value: one matched row
                 {"UPDATE zv_rows SET VAL = VAL + 1", 3},
                 {"DELETE FROM zv_rows WHERE ID = 99", 0},
                 {"DELETE FROM zv_rows WHERE ID > 1", 2}};
    // The cases run in this order on one table and build on each other. The last one deletes IDs 2
    // and 3, which leaves only ID 1; that is why the update after the loop, run with
    // ExecSQL(true), is expected to affect one row and not three.
    for (const auto& c : cases) {
        auto q = Query(c.Sql);
        EXPECT_EQ(q->ExecSQL(), c.Rows) << c.Sql;
        // RowsAffected must agree with what ExecSQL returned, also when no row matched and both
        // are 0.
        EXPECT_EQ(q->RowsAffected(), c.Rows) << c.Sql;
    }
    auto direct = Query("UPDATE zv_rows SET VAL = 0");
    EXPECT_EQ(direct->ExecSQL(true), 1);
}

TEST_P(SQLDataSetTest, ParametersFollowTheText) {
    CreateRows();
    // The two markers differ only in case and make one parameter, whose value must reach both
    // places. With 2 the conditions are ID = 2 and VAL = 20, which pick the same row, n2.
    auto q = Query("SELECT NAME FROM zv_rows WHERE ID = :ID OR VAL = :id * 10");
    ASSERT_EQ(q->ParamCount(), 1) << "names are matched ignoring case";
    q->ParamByName("ID")->SetAsInteger(2);
    EXPECT_EQ(Column(*q, Stored("NAME")), std::vector<std::string>{"n2"});
    q->Close();
    // A new text keeps the values of the parameters whose names stay.
    q->SQL()->SetText("SELECT NAME FROM zv_rows WHERE ID >= :ID AND VAL <= :MAXVAL ORDER BY ID");
    ASSERT_EQ(q->ParamCount(), 2);
    EXPECT_EQ(q->ParamByName("ID")->AsInteger(), 2);
    // A parameter that was never given a value must stop Open instead of going to the server as a
    // null. The message starts with the dataset's name, here Q.
    try {
        q->Open();
        FAIL() << "no value for MAXVAL";
    } catch (const Db::EDatabaseError& e) {
        EXPECT_EQ(e.Message(), "Q: No value for parameter 'MAXVAL'");
    }
    q->ParamByName("MAXVAL")->SetAsInteger(30);
    // ID is still 2 from the earlier text, so the query asks for ID >= 2 and VAL <= 30: n2 with 20
    // and n3 with 30.
    EXPECT_EQ(Column(*q, Stored("NAME")), (std::vector<std::string>{"n2", "n3"}));
    q->Close();

    // Without ParamCheck the text goes as it stands and Params bind in order.
    TSQLDataSet ds(nullptr);
    ds.SetSQLConnection(Conn.get());
    ds.SetParamCheck(false);
    ds.SetCommandText("SELECT NAME FROM zv_rows WHERE ID = ?");
    EXPECT_EQ(ds.ParamCount(), 0);
    // Nothing was parsed, so the parameter has to be created by hand. Its name X appears nowhere
    // in the text; only its position ties it to the question mark.
    ds.Params()->CreateParam(Db::ftInteger, "X", Db::ptInput)->SetAsInteger(3);
    EXPECT_EQ(Column(ds, Stored("NAME")), std::vector<std::string>{"n3"});
}

// On a server that reads a backslash in a text as an escape, a marker inside
// such a text is no parameter, and the one after it is: the text is parsed
// by the server's rule, also when the text was given before connecting.
TEST_P(SQLDataSetTest, ParametersFollowTheServersTextRule) {
    CreateRows();
    // By the backslash rule 'it\'s :x' is one text; by the standard rule
    // 'it\' is, and what follows it is SQL again.
    const bool escapes = Conn->DriverConnection()->BackslashEscapes();
    // Each text is chosen so that the wrong rule would misread it. By the standard rule the first
    // would end at the backslash and expose :x; by the backslash rule the second would run on past
    // its closing quote and swallow :y.
    const std::string text = escapes ? "'it\\'s :x'" : "'it\\'";
    const std::string value = escapes ? "it's :x" : "it\\";
    for (bool connectedFirst : {true, false}) {
        SCOPED_TRACE(connectedFirst);
        // In the second pass the text is set while the connection is down, and the Open below has
        // to bring it up again. The server's rule was read above, while Conn was still connected.
        if (!connectedFirst) Conn->Close();
        TSQLQuery q(nullptr);
        q.SetSQLConnection(Conn.get());
        q.SQL()->SetText("SELECT " + text + " AS T, ID FROM zv_rows WHERE ID = :y");
        ASSERT_EQ(q.ParamCount(), 1);  // the driver's rule is known before connecting
        // The count alone would not be enough. Read by the standard rule, 'it\'s :x' also gives
        // one parameter, but it is x: the quote after it opens a new text that hides :y.
        EXPECT_EQ(q.Params()->Items(0)->Name(), "y");
        q.ParamByName("y")->SetAsInteger(2);
        q.Open();
        // Trailing blanks are dropped before comparing, so a server that returns the literal
        // padded to a fixed length passes too.
        EXPECT_EQ(Rtl::TrimRight(q.Fields()->Fields(0)->AsString()), value);
        EXPECT_EQ(q.Fields()->Fields(1)->AsInteger(), 2);
    }
}

TEST_P(SQLDataSetTest, StatementsArePreparedOnceAndReused) {
    CreateRows();
    auto q = Query("UPDATE zv_rows SET VAL = :V WHERE ID = :ID");
    EXPECT_FALSE(q->Prepared());
    // Preparing needs no parameter values; they are set before each run in the loop, and running
    // the statement must not release it.
    q->SetPrepared(true);
    EXPECT_TRUE(q->Prepared());
    for (int i = 1; i <= 3; ++i) {
        q->ParamByName("V")->SetAsInteger(100 + i);
        q->ParamByName("ID")->SetAsInteger(i);
        EXPECT_EQ(q->ExecSQL(), 1);
        EXPECT_TRUE(q->Prepared());
    }
    q->SQL()->SetText("DELETE FROM zv_rows WHERE ID = :ID");
    EXPECT_FALSE(q->Prepared()) << "a new text releases the statement";
    // The delete is prepared and released but never run, so the three rows are still there for the
    // sum below.
    q->SetPrepared(true);
    q->SetPrepared(false);
    EXPECT_FALSE(q->Prepared());

    auto check = Query("SELECT SUM(VAL) FROM zv_rows");
    check->Open();
    // The loop stored 101, 102 and 103, which add up to 306; a statement that kept its first
    // values would give another sum.
    EXPECT_EQ(check->Fields()->Fields(0)->AsInteger(), 306);
    check->Close();
    check->Open();  // the prepared select serves again
    EXPECT_TRUE(check->Prepared());
    EXPECT_EQ(check->Fields()->Fields(0)->AsInteger(), 306);
}

TEST_P(SQLDataSetTest, ReadsForwardOnly) {
    CreateRows();
    auto q = Query("SELECT ID, NAME FROM zv_rows ORDER BY ID");
    q->Open();
    EXPECT_FALSE(q->IsSequenced());
    EXPECT_TRUE(q->IsUniDirectional());
    q->First();  // still on the first record: allowed
    EXPECT_EQ(q->FieldByName(Stored("ID"))->AsInteger(), 1);
    const std::string error = "Q: Operation not allowed on a unidirectional dataset";
    // Each of these would need a row already passed, or a jump to the end, which a forward-only
    // cursor can't give. They must raise and leave the dataset open where it is.
    const std::function<void()> refused[] = {[&] { q->Prior(); }, [&] { q->Last(); }, [&] { q->MoveBy(-1); }};
    for (const auto& op : refused) {
        try {
            op();
            // ADD_FAILURE lets the loop go on to the remaining calls, where FAIL would return from
            // the test at the first one.
            ADD_FAILURE() << "allowed";
        } catch (const Db::EDatabaseError& e) {
            EXPECT_EQ(e.Message(), error);
        }
    }
    // Two steps reach n3 only if the refused calls above left the dataset on the first record.
    q->Next();
    q->Next();
    EXPECT_EQ(q->FieldByName(Stored("NAME"))->AsString(), "n3");
    q->Next();
    EXPECT_TRUE(q->Eof());
    EXPECT_TRUE(q->FieldByName(Stored("NAME"))->IsNull()) << "no row past the last one";
    q->First();  // runs the statement again
    EXPECT_EQ(q->FieldByName(Stored("ID"))->AsInteger(), 1);
    // Moving on to ID 2 shows that First brought back a whole new pass over the rows and not just
    // the first one.
    q->Next();
    EXPECT_EQ(q->FieldByName(Stored("ID"))->AsInteger(), 2);
    q->Close();
    q->Open();
    EXPECT_EQ(q->FieldByName(Stored("ID"))->AsInteger(), 1) << "reopening reads from the start";
}

TEST_P(SQLDataSetTest, OpenErrors) {
    CreateRows();
    TSQLQuery none(nullptr);
    none.SetName("None");
    none.SQL()->SetText("SELECT * FROM zv_rows");
    try {
        none.Open();
        FAIL();
    } catch (const Db::EDatabaseError& e) {
        EXPECT_EQ(e.Message(), std::string("None: ") + SMissingSQLConnection);
    }
    // IDs start at 1, so this update matches nothing. Even if the server runs it before Open finds
    // that there is no cursor, the rows stay as CreateRows left them.
    auto update = Query("UPDATE zv_rows SET VAL = 1 WHERE ID = 0");
    try {
        update->Open();
        FAIL();
    } catch (const Db::EDatabaseError& e) {
        EXPECT_EQ(e.Message(), std::string("Q: ") + SNoCursor);
    }
    EXPECT_FALSE(update->Active());
    // The server's error reaches the caller as the driver raised it.
    auto missing = Query("SELECT * FROM zv_no_such_table");
    EXPECT_THROW(missing->Open(), EDriverError);
    auto duplicate = Query("INSERT INTO zv_rows (ID) VALUES (:ID)");
    // CreateRows already stored ID 1, so the primary key refuses this row. The code and the piece
    // of message expected for it differ by server and come from the backend.
    duplicate->ParamByName("ID")->SetAsInteger(1);
    try {
        duplicate->ExecSQL();
        FAIL();
    } catch (const EDriverError& e) {
        EXPECT_EQ(e.ErrorCode(), GetParam().DuplicateKeyCode) << e.Message();
        EXPECT_NE(e.Message().find(GetParam().DuplicateKeyText), std::string::npos) << e.Message();
    }
    auto open = Query("SELECT * FROM zv_rows");
    open->Open();
    EXPECT_THROW(open->ExecSQL(), Db::EDatabaseError) << "not while the cursor is open";
}

TEST_P(SQLDataSetTest, TableCommandsAndOpeningBringsTheConnectionUp) {
    CreateRows();
    // The connection is closed after the rows are made, so the Open below has to connect by
    // itself.
    Conn->Close();
    TSQLDataSet ds(nullptr);
    ds.SetSQLConnection(Conn.get());
    ds.SetCommandType(ctTable);
    ds.SetCommandText("zv_rows");
    ds.Open();
    EXPECT_TRUE(Conn->Connected());
    EXPECT_EQ(ds.FieldCount(), 3);
    EXPECT_EQ(ds.PSGetTableName(), "zv_rows");
    ds.Close();

    // The command is a table name, never a statement to splice.
    for (const char* text : {"zv_rows;", "zv_rows; delete from zv_rows", "zv_rows where 1 = 0"}) {
        // Put straight into a select, the second text could empty the table and the third would
        // open with no rows. Both have to be refused, and the count after the loop shows that the
        // rows are still there.
        ds.SetCommandText(text);
        EXPECT_THROW(ds.Open(), Db::EDatabaseError) << text;
        EXPECT_FALSE(ds.Active());
    }
    auto count = Query("SELECT COUNT(*) FROM zv_rows");
    count->Open();
    EXPECT_GT(count->Fields()->Fields(0)->AsInteger(), 0);
}

// --- schema lists

TEST_P(SQLDataSetTest, SchemaListsInBothMetadataInterfaces) {
    CreateTable("zv_sch", "ID INT NOT NULL PRIMARY KEY, NAME VARCHAR(30), AMOUNT DECIMAL(10,2)");
    // Together with the primary key this makes exactly two indexes on the table, one row each in
    // the index list, which the counts of primary and other below rely on.
    Conn->ExecuteDirect("CREATE INDEX zv_sch_name ON zv_sch (NAME)");
    // Each entry holds the complete column lists of one interface, in order, followed by the names
    // under which that interface gives the facts the loop checks. The same code can then read
    // both.
    const struct {
        std::string Version;
        std::vector<std::string> TableColumns, ColumnColumns, IndexColumns;
        std::string TableName, ColumnName, Position, Nullable, IndexName, Kind;
    } interfaces[] = {
        {"3.0",
         {"RECNO", "CATALOG_NAME", "SCHEMA_NAME", "TABLE_NAME", "TABLE_TYPE"},
         {"RECNO", "CATALOG_NAME", "SCHEMA_NAME", "TABLE_NAME", "COLUMN_NAME", "COLUMN_POSITION", "COLUMN_TYPE",
          "COLUMN_DATATYPE", "COLUMN_TYPENAME", "COLUMN_SUBTYPE", "COLUMN_PRECISION", "COLUMN_SCALE", "COLUMN_LENGTH",
          "COLUMN_NULLABLE"},
         {"RECNO", "CATALOG_NAME", "SCHEMA_NAME", "TABLE_NAME", "INDEX_NAME", "COLUMN_NAME", "COLUMN_POSITION",
          "PKEY_NAME", "INDEX_TYPE", "SORT_ORDER", "FILTER"},
         "TABLE_NAME", "COLUMN_NAME", "COLUMN_POSITION", "COLUMN_NULLABLE", "INDEX_NAME", "INDEX_TYPE"},
        {"4.0",
         {"CatalogName", "SchemaName", "TableName", "TableType"},
         {"CatalogName", "SchemaName", "TableName", "ColumnName", "TypeName", "Precision", "Scale", "Ordinal",
          "DefaultValue", "IsNullable", "IsAutoIncrement", "MaxInline", "DbxDataType", "IsFixedLength", "IsUnicode",
          "IsLong", "IsUnsigned"},
         {"CatalogName", "SchemaName", "TableName", "IndexName", "ConstraintName", "IsPrimary", "IsUnique",
          "IsAscending", "ColumnName", "Ordinal"},
         "TableName", "ColumnName", "Ordinal", "IsNullable", "IndexName", "IsPrimary"},
    };
    for (const auto& i : interfaces) {
        SCOPED_TRACE(i.Version);
        // The version is a connection parameter, so each pass opens its own connection and can't
        // use Conn. It is declared before ds, so ds is destroyed first, while its connection still
        // exists.
        auto conn = MakeConnection("MetaDataVersion=" + i.Version);
        TSQLDataSet ds(nullptr);
        ds.SetSQLConnection(conn.get());
        auto fieldNames = [&] {
            Rtl::TStringList names;
            ds.GetFieldNames(names);
            return names.ToVector();
        };

        // The pattern has to single out zv_sch, so another test table whose name starts with
        // zv_sc, left in the database, would break the exact comparison below.
        ds.SetSchemaInfo(stTables, "", Stored("zv_sc%"));
        ds.Open();
        EXPECT_EQ(fieldNames(), i.TableColumns);
        EXPECT_EQ(Column(ds, i.TableName), std::vector<std::string>{Stored("zv_sch")});
        ds.Close();
        ds.SetSchemaInfo(stTables, "", "x' OR '1'='1");
        EXPECT_TRUE(Column(ds, i.TableName).empty()) << "the pattern is a value, not SQL";
        ds.Close();

        ds.SetSchemaInfo(stColumns, Stored("zv_sch"), "");
        ds.Open();
        EXPECT_EQ(fieldNames(), i.ColumnColumns);
        EXPECT_EQ(Column(ds, i.ColumnName), (std::vector<std::string>{Stored("ID"), Stored("NAME"), Stored("AMOUNT")}));
        ds.Close();
        EXPECT_EQ(Column(ds, i.Position), (std::vector<std::string>{"1", "2", "3"}));
        ds.Close();
        // Column left the list at its end, so it is opened anew to look at single rows: first ID,
        // then NAME, which may be null.
        ds.Open();
        EXPECT_EQ(ds.FieldByName(i.Nullable)->AsInteger(), 0) << "ID admits no null";
        ds.Next();
        EXPECT_EQ(ds.FieldByName(i.Nullable)->AsInteger(), 1);
        ds.Close();

        ds.SetSchemaInfo(stIndexes, Stored("zv_sch"), "");
        ds.Open();
        EXPECT_EQ(fieldNames(), i.IndexColumns);
        int primary = 0, other = 0;
        for (; !ds.Eof(); ds.Next()) {
            const int kind = ds.FieldByName(i.Kind)->AsInteger();
            // IsPrimary is a plain 0 or 1, while INDEX_TYPE is a set of bits in which 4 marks the
            // primary key. A value of 6 would count as primary and 2 would not, so the bit is
            // tested and not the whole number.
            const bool isPrimary = i.Version == "4.0" ? kind == 1 : (kind & 4) != 0;
            if (isPrimary) {
                ++primary;
                // Rows are sorted into the two counters as they come, so the test doesn't depend
                // on which index the server lists first.
                EXPECT_EQ(ds.FieldByName(i.ColumnName)->AsString(), Stored("ID"));
            } else {
                ++other;
                EXPECT_EQ(ds.FieldByName(i.IndexName)->AsString(), Stored("zv_sch_name"));
            }
        }
        EXPECT_EQ(primary, 1);
        EXPECT_EQ(other, 1);
        ds.Close();

        ds.SetSchemaInfo(stUserNames, "", "");
        ds.Open();
        // The user list opens in both interfaces but holds no rows.
        EXPECT_TRUE(ds.Eof());
    }
}

// The kinds not read above: their columns in each interface, and their rows.
TEST_P(SQLDataSetTest, OtherSchemaKindsInBothMetadataInterfaces) {
    const auto& b = GetParam();
    if (b.Procedures) {
        // A run that broke off before the drop at the end may have left the procedure behind, and
        // creating it again would then fail.
        Drop("PROCEDURE zv_half");
        if (b.Driver == "Firebird")
            Conn->ExecuteDirect("CREATE PROCEDURE zv_half (A INTEGER) RETURNS (B INTEGER) AS BEGIN B = A / 2; END");
        else
            Conn->ExecuteDirect("CREATE PROCEDURE zv_half (IN A INTEGER, OUT B INTEGER) BEGIN SET B = A / 2; END");
    }
    const std::string proc = Stored("zv_half");
    // Each kind must open with its full column list even where the backend has no procedures.
    // There the expected values are empty, so the procedure lists must have no rows.
    const struct {
        TSchemaType Kind;
        std::string Object, Pattern;
        std::vector<std::string> Older, Newer;
        // A column and the values expected in it (older, newer); none to skip.
        std::string OlderColumn, NewerColumn;
        // An empty list beside a named column demands that there be no rows; only an empty column
        // name skips the check. For zv_half, with input A and output B, PARAM_TYPE gives 1 and 2
        // where ParameterMode gives IN and OUT.
        std::vector<std::string> OlderValues, NewerValues;
    } kinds[] = {
        {stSysTables, "", "", {"RECNO", "CATALOG_NAME", "SCHEMA_NAME", "TABLE_NAME", "TABLE_TYPE"},
         {"CatalogName", "SchemaName", "TableName", "TableType"}, "", "", {}, {}},
        {stProcedures, "", proc,
         {"RECNO", "CATALOG_NAME", "SCHEMA_NAME", "PROC_NAME", "PROC_TYPE", "IN_PARAMS", "OUT_PARAMS"},
         {"CatalogName", "SchemaName", "ProcedureName", "ProcedureType"}, "PROC_NAME", "ProcedureName",
         b.Procedures ? std::vector<std::string>{proc} : std::vector<std::string>{},
         b.Procedures ? std::vector<std::string>{proc} : std::vector<std::string>{}},
        {stProcedureParams, proc, "",
         {"RECNO", "CATALOG_NAME", "SCHEMA_NAME", "PROC_NAME", "PARAM_NAME", "PARAM_TYPE", "PARAM_DATATYPE",
          "PARAM_SUBTYPE", "PARAM_TYPENAME", "PARAM_PRECISION", "PARAM_SCALE", "PARAM_LENGTH", "PARAM_NULLABLE",
          "PARAM_POSITION"},
         {"CatalogName", "SchemaName", "ProcedureName", "ParameterName", "ParameterMode", "TypeName", "Precision",
          "Scale", "Ordinal", "IsNullable", "DbxDataType"},
         "PARAM_TYPE", "ParameterMode",
         b.Procedures ? std::vector<std::string>{"1", "2"} : std::vector<std::string>{},
         b.Procedures ? std::vector<std::string>{"IN", "OUT"} : std::vector<std::string>{}},
        {stPackages, "", "", {"RECNO", "CATALOG_NAME", "SCHEMA_NAME", "PACKAGE_NAME"},
         {"CatalogName", "SchemaName", "PackageName"}, "PACKAGE_NAME", "PackageName", {}, {}},
        {stUserNames, "", "", {"RECNO", "CATALOG_NAME", "SCHEMA_NAME", "USER_NAME"}, {"UserName"}, "USER_NAME",
         "UserName", {}, {}},
    };
    for (const std::string version : {"3.0", "4.0"}) {
        const bool newer = version == "4.0";
        auto conn = MakeConnection("MetaDataVersion=" + version);
        TSQLDataSet ds(nullptr);
        ds.SetSQLConnection(conn.get());
        for (const auto& k : kinds) {
            SCOPED_TRACE(version + " kind " + std::to_string(k.Kind));
            ds.SetSchemaInfo(k.Kind, k.Object, k.Pattern);
            ds.Open();
            Rtl::TStringList names;
            ds.GetFieldNames(names);
            EXPECT_EQ(names.ToVector(), newer ? k.Newer : k.Older);
            ds.Close();
            const std::string column = newer ? k.NewerColumn : k.OlderColumn;
            if (!column.empty()) {
                EXPECT_EQ(Column(ds, column), newer ? k.NewerValues : k.OlderValues);
                ds.Close();
            }
        }
        // System tables are listed, as system tables.
        ds.SetSchemaInfo(stSysTables, "", "");
        ds.Open();
        ASSERT_FALSE(ds.Eof());
        // The older interface gives the table type as a number, 4 for a system table, and the
        // newer one gives it in words.
        EXPECT_EQ(ds.FieldByName(newer ? "TableType" : "TABLE_TYPE")->AsString(), newer ? "SYSTEM TABLE" : "4");
        ds.Close();
    }
    if (b.Procedures) Drop("PROCEDURE zv_half");
}

// The system tables are the server's own, also where the schema named is the
// connection's own (as the tools name it), and each name opens as a table.
TEST_P(SQLDataSetTest, SystemTablesAreTheServersOwnAndTheirNamesOpen) {
    const auto& b = GetParam();
    CreateTable("zv_mine", "ID INT");
    auto conn = MakeConnection("MetaDataVersion=3.0");
    TSQLDataSet list(nullptr);
    list.SetSQLConnection(conn.get());
    list.SetSchemaInfo(stSysTables, "", "");
    list.SetSchemaName(Dialect().DefaultSchemaName(Databases()[b.Driver]->Params()));
    std::vector<std::string> firstOfSchema;  // the first name of each schema
    // No schema is expected to be called "-", so the first row counts as a change even where the
    // schema name is empty.
    std::string schema = "-";
    std::vector<std::string> names;
    for (list.Open(); !list.Eof(); list.Next()) {
        const std::string name = list.FieldByName("TABLE_NAME")->AsString();
        names.push_back(name);
        EXPECT_EQ(list.FieldByName("TABLE_TYPE")->AsInteger(), 4) << name << " is a system table";
        // Pos gives 0 when the text is not found. The name is lowered first because a server may
        // keep it in capitals.
        EXPECT_EQ(Rtl::Pos("zv_mine", Rtl::LowerCase(name)), 0) << name << " is the user's";
        // A schema is noticed by its change from the row before, so the rows of one schema must
        // come together. If they were mixed, a schema would be entered more than once and the
        // count of 4 expected on MySQL would fail.
        if (list.FieldByName("SCHEMA_NAME")->AsString() != schema) {
            schema = list.FieldByName("SCHEMA_NAME")->AsString();
            firstOfSchema.push_back(name);
        }
    }
    list.Close();
    ASSERT_FALSE(names.empty());
    if (b.Driver == "MySQL") {
        for (const char* expected : {"information_schema.TABLES", "mysql.db", "performance_schema.threads",
                                     "sys.sys_config"})
            EXPECT_NE(std::find(names.begin(), names.end(), expected), names.end()) << expected;
        EXPECT_EQ(firstOfSchema.size(), 4u);
    }
    for (const std::string& name : firstOfSchema) {
        SCOPED_TRACE(name);
        TSQLDataSet table(nullptr);
        table.SetSQLConnection(conn.get());
        table.SetCommandType(ctTable);
        // The listed name goes in unchanged. On MySQL it carries its schema, as in mysql.db, so a
        // table command has to accept a qualified name as well as a plain one.
        table.SetCommandText(name);
        EXPECT_NO_THROW(table.Open());
    }
}

// --- stored procedures

TEST_P(SQLDataSetTest, StoredProcedures) {
    TSQLStoredProc proc(nullptr);
    proc.SetName("Proc");
    proc.SetSQLConnection(Conn.get());
    // Without procedures in the backend, ExecProc must raise an error that names the component and
    // the driver; the rest of the test does not apply there.
    if (!GetParam().Procedures) {
        proc.SetStoredProcName("zv_twice");
        try {
            proc.ExecProc();
            FAIL();
        } catch (const Db::EDatabaseError& e) {
            EXPECT_EQ(e.Message(), "Proc: " + Rtl::Format(SNoStoredProcedures, {GetParam().Driver}));
        }
        return;
    }
    Drop("PROCEDURE zv_twice");
    if (GetParam().Driver == "Firebird")
        Conn->ExecuteDirect("CREATE PROCEDURE zv_twice (A INTEGER) RETURNS (B INTEGER) AS BEGIN B = A * 2; END");
    else
        Conn->ExecuteDirect("CREATE PROCEDURE zv_twice (IN A INTEGER, OUT B INTEGER) BEGIN SET B = A * 2; END");
    // The connection is already set, so giving the name is enough for the parameters to be
    // described: no code here creates them.
    proc.SetStoredProcName(Stored("zv_twice"));
    ASSERT_EQ(proc.ParamCount(), 2) << "described from the server";
    EXPECT_EQ(proc.Params()->Items(0)->ParamType(), Db::ptInput);
    EXPECT_EQ(proc.Params()->Items(1)->ParamType(), Db::ptOutput);
    EXPECT_EQ(proc.Params()->Items(1)->DataType(), Db::ftInteger);
    // The same component runs twice, giving 42 and then -8, so the output parameter must be
    // refreshed by each call and not keep its first result.
    for (int a : {21, -4}) {
        proc.Params()->Items(0)->SetAsInteger(a);
        proc.ExecProc();
        EXPECT_EQ(proc.Params()->Items(1)->AsInteger(), 2 * a);
    }
    // The component lets go of the connection before the procedure it used is dropped.
    proc.SetSQLConnection(nullptr);
    Drop("PROCEDURE zv_twice");
}

// --- generated keys and provider support

TEST_P(SQLDataSetTest, SelectIdentityReadsTheGeneratedKey) {
    if (!Conn->DriverConnection()->SupportsLastGeneratedKey()) {
        // Where the driver can't report a generated key, opening this query must raise an error
        // and not return some other value.
        EXPECT_THROW(Query("select @@IDENTITY")->Open(), Db::EDatabaseError);
        return;
    }
    CreateTable("zv_auto", GetParam().AutoKey + ", NAME VARCHAR(10)");
    for (const char* name : {"a", "b"}) {
        // ReturningClause adds what the dialect needs in the insert itself for the key to be
        // reported; the parameter is set as usual.
        auto insert = Query("INSERT INTO zv_auto (NAME) VALUES (:NAME)" + Dialect().ReturningClause("ID"));
        insert->ParamByName("NAME")->SetAsString(name);
        insert->ExecSQL();
    }
    auto q = Query("select @@IDENTITY");
    q->Open();
    // Two inserts into a new table generate 1 and 2, and the key of the last one is expected.
    // Inserts and query all go through the fixture's connection.
    EXPECT_EQ(q->Fields()->Fields(0)->AsInteger(), 2);
}

TEST_P(SQLDataSetTest, ProviderSupport) {
    CreateRows();
    auto q = Query("SELECT * FROM zv_rows WHERE VAL > 0");
    EXPECT_TRUE(q->PSIsSQLBased());
    EXPECT_EQ(q->PSGetTableName(), "zv_rows");
    EXPECT_EQ(q->PSGetKeyFields(), Stored("ID"));
    // The key fields come from metadata, so with metadata turned off the answer must be empty,
    // although the table still has its key.
    q->SetGetMetadata(false);
    EXPECT_EQ(q->PSGetKeyFields(), "");
    EXPECT_EQ(q->PSGetQuoteChar(), std::string(1, Dialect().QuoteChar()));

    Db::TParams params;
    // The statements below use question marks, so the order of creation decides: NAME fills the
    // first mark and ID the second.
    params.CreateParam(Db::ftString, "NAME", Db::ptInput)->SetAsString("x");
    params.CreateParam(Db::ftInteger, "ID", Db::ptInput)->SetAsInteger(2);
    EXPECT_FALSE(q->PSInTransaction());
    q->PSStartTransaction();
    EXPECT_TRUE(q->PSInTransaction());
    EXPECT_EQ(q->PSExecuteStatement("UPDATE zv_rows SET NAME = ? WHERE ID = ?", &params), 1);
    // False rolls the update back and true, further down, commits it. The same select after each
    // shows n2 first and then x.
    q->PSEndTransaction(false);
    EXPECT_FALSE(q->PSInTransaction());

    std::unique_ptr<Db::TDataSet> rows;
    Db::TParams key;
    key.CreateParam(Db::ftInteger, "ID", Db::ptInput)->SetAsInteger(2);
    // The result comes back as a new dataset owned by rows, which the caller keeps or releases.
    q->PSExecuteStatement("SELECT NAME FROM zv_rows WHERE ID = ?", &key, &rows);
    ASSERT_TRUE(rows);
    EXPECT_EQ(rows->Fields()->Fields(0)->AsString(), "n2") << "the update was rolled back";

    q->PSStartTransaction();
    q->PSExecuteStatement("UPDATE zv_rows SET NAME = ? WHERE ID = ?", &params);
    q->PSEndTransaction(true);
    // The earlier result is released before the pointer is handed over again for the next select.
    rows.reset();
    q->PSExecuteStatement("SELECT NAME FROM zv_rows WHERE ID = ?", &key, &rows);
    EXPECT_EQ(rows->Fields()->Fields(0)->AsString(), "x");
}

TEST_P(SQLDataSetTest, DestroyingADataSetUnregistersIt) {
    {
        // The query is never opened, so it doesn't matter that the table isn't there: being
        // attached to the connection is enough to be counted. Leaving the block destroys it, and
        // both counts must fall to 0.
        auto q = Query("SELECT 1 FROM zv_none");
        EXPECT_EQ(Conn->SQLDataSetCount(), 1);
    }
    EXPECT_EQ(Conn->SQLDataSetCount(), 0);
    EXPECT_EQ(Conn->DataSetCount(), 0);
}

}  // namespace
}  // namespace Zavolant::Dbx::Testing
